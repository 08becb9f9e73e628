"""pdehost serve under clients that do not behave: bodies past the limit
however they are framed, clients that send slowly or not at all (with
and without the token), a stop while they hold their connections, and a
standard output that cannot be written.

Every wait has a deadline, far longer than a loaded machine needs; none
of the checks times the server beyond that."""

import json
import socket
import subprocess
import threading
import time
import unittest

from dialog_server import DialogServer, pdehost_from_argv

PDEHOST = pdehost_from_argv()

# Longer than any answer takes on a loaded machine, under the sanitizers too.
GENEROUS = 30
# How long the server gives a client to send its whole request.
REQUEST_DEADLINE = 10


def connect(server):
    return socket.create_connection((server.host, server.port), timeout=GENEROUS)


def head(server, method, path, *headers):
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: %s:%d" % (server.host, server.port)]
    return ("\r\n".join(lines + list(headers)) + "\r\n\r\n").encode()


def read_answer(sock):
    """What the server sends until it closes the connection."""
    data = b""
    try:
        while True:
            got = sock.recv(65536)
            if not got:
                break
            data += got
    except (ConnectionResetError, socket.timeout):
        pass
    return data


def status_of(answer):
    if not answer.startswith(b"HTTP/1.1 "):
        return None
    return int(answer.split(b" ", 2)[1])


def body_of(answer):
    return json.loads(answer.split(b"\r\n\r\n", 1)[1])


def chunked(*pieces):
    return b"".join(b"%x\r\n%s\r\n" % (len(p), p) for p in pieces) + b"0\r\n\r\n"


class Bodies(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = DialogServer(PDEHOST)
        cls.name = cls.server.open_dialog()["dialog"]

    @classmethod
    def tearDownClass(cls):
        status, err = cls.server.stop()
        cls.server.__exit__(None, None, None)
        assert status == 0, err

    def post(self, path, *headers):
        return head(self.server, "POST", self.server.prefix + "/api" + path,
                    "Content-Type: application/json", *headers)

    def test_a_chunked_body_is_joined_and_answered_as_any_other(self):
        with connect(self.server) as sock:
            sock.sendall(self.post("/dialogs/%s/pane" % self.name, "Transfer-Encoding: chunked"))
            sock.sendall(chunked(b'{"pane"', b': "se', b'tup"}'))
            answer = read_answer(sock)
        self.assertEqual(status_of(answer), 200, answer[:300])
        self.assertEqual(body_of(answer)["current"], "setup")

    def test_a_body_past_the_limit_is_refused_before_it_ends_however_it_is_sent(self):
        # The client sends twice the limit and then nothing more, without
        # ending the body: the refusal must not wait for the end.
        piece = b"x" * 16384
        cases = [
            ("many chunks", ["Transfer-Encoding: chunked"],
             b"".join(b"4000\r\n" + piece + b"\r\n" for _ in range(8))),
            ("one large chunk", ["Transfer-Encoding: chunked"], b"20000\r\n" + piece * 8),
            ("a chunk too large for the limit alone", ["Transfer-Encoding: chunked"],
             b"ffffff\r\n" + piece),
            ("Content-Length", ["Content-Length: %d" % (16 * 1024 * 1024)], piece * 8),
        ]
        for what, headers, body in cases:
            with self.subTest(what), connect(self.server) as sock:
                sock.sendall(self.post("/dialogs/%s/choose" % self.name, *headers))
                try:
                    sock.sendall(body)
                except OSError:
                    pass  # refused while sending
                answer = read_answer(sock)
                self.assertEqual(status_of(answer), 413, answer[:300])
                self.assertIn("too large", body_of(answer)["error"])
        self.assertEqual(self.server.state(self.name)["dialog"], self.name)


class SlowClient(threading.Thread):
    """Sends the start of a request a byte at a time, never the end, until
    the server answers or closes; records what it got and when."""

    def __init__(self, server, request, started):
        super().__init__(daemon=True)
        self.server, self.request, self.started = server, request, started
        self.answer = None
        self.closed_after = None

    def run(self):
        sock = connect(self.server)
        sock.settimeout(0.25)
        data = b""
        at = 0
        try:
            while time.monotonic() - self.started < GENEROUS * 2:
                if at < len(self.request):
                    sock.send(self.request[at : at + 1])
                    at += 1
                try:
                    got = sock.recv(4096)
                except socket.timeout:
                    continue
                if not got:
                    break
                data += got
        except OSError:
            pass
        self.closed_after = time.monotonic() - self.started
        self.answer = data
        sock.close()


class SlowClients(unittest.TestCase):
    def slow_clients(self, server, count, started):
        # With the token and without, a request line cut short, headers cut
        # short, a body that never comes, and nothing at all.
        token_path = server.prefix + "/api/status"
        requests = [
            head(server, "GET", token_path)[:-4],
            head(server, "GET", "/api/status")[:-4],
            head(server, "POST", server.prefix + "/api/dialogs", "Content-Type: application/json",
                 "Content-Length: 100") + b"{",
            b"GET " + token_path.encode(),
            b"",
        ]
        clients = [SlowClient(server, requests[i % len(requests)], started)
                   for i in range(count)]
        for client in clients:
            client.start()
        return clients

    def test_thirty_slow_clients_neither_starve_the_page_nor_hold_on(self):
        with DialogServer(PDEHOST) as server:
            started = time.monotonic()
            clients = self.slow_clients(server, 30, started)
            time.sleep(1)
            # The page's own requests are answered while they hold on.
            name = server.open_dialog()["dialog"]
            for pane in ["setup", "image-layout", "finishing"] * 3:
                self.assertEqual(server.on_dialog(name, "pane", {"pane": pane})["current"], pane)
            self.assertEqual(server.status()["dialogs"], 1)
            self.assertLess(time.monotonic() - started, REQUEST_DEADLINE,
                            "the page waited for the slow clients")
            for client in clients:
                client.join(GENEROUS * 2 + 5)
            for client in clients:
                self.assertEqual(status_of(client.answer), 408, client.answer[:300])
                self.assertIn("in time", body_of(client.answer)["error"])
                self.assertLess(client.closed_after, REQUEST_DEADLINE + GENEROUS)
            server.stop_cleanly(self)

    def test_sigterm_stops_the_server_at_once_whatever_the_connections_do(self):
        with DialogServer(PDEHOST) as server:
            started = time.monotonic()
            clients = self.slow_clients(server, 30, started)
            name = server.open_dialog()["dialog"]
            # And a client that asks for the page and never reads it.
            unread = connect(server)
            unread.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            for _ in range(50):
                unread.sendall(head(server, "GET", server.prefix + "/api/dialogs/" + name))
            time.sleep(1)
            asked = time.monotonic()
            status, err = server.stop()
            took = time.monotonic() - asked
            self.assertEqual(status, 0, err)
            self.assertIn("leak check: no objects, windows or controls left alive", err)
            # A second is the aim; the deadline only leaves room for a loaded machine.
            self.assertLess(took, 5, "the stop waited for the connections")
            unread.close()
            for client in clients:
                client.join(GENEROUS)


class Output(unittest.TestCase):
    def test_serve_on_a_standard_output_that_cannot_be_written_says_so_and_stops(self):
        with open("/dev/full", "w") as full:
            run = subprocess.run([PDEHOST, "serve"], stdout=full, stderr=subprocess.PIPE,
                                 text=True, timeout=GENEROUS)
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertIn("standard output", run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
