"""`pdehost serve` for the tests: starts it, reads the address it prints,
talks to it over real HTTP, and stops it as a person would (SIGINT or
SIGTERM), checking that it ended cleanly with nothing left alive."""

import http.client
import json
import os
import signal
import subprocess
import sys
import tempfile
import urllib.parse


def pdehost_from_argv():
    """The pdehost the test was given: --pdehost PATH on the command line;
    the rest of the arguments are left for unittest."""
    args = sys.argv[1:]
    if "--pdehost" not in args:
        sys.exit("usage: %s --pdehost PATH [unittest arguments]" % sys.argv[0])
    at = args.index("--pdehost")
    path = args[at + 1]
    del sys.argv[at + 1 : at + 3]
    return path


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def json(self):
        return json.loads(self.body)


class DialogServer:
    """One `pdehost serve` run, with its own presets folder and PPD cache."""

    def __init__(self, pdehost, *args, env=None, config_home=None):
        self.pdehost = pdehost
        self.scratch = tempfile.TemporaryDirectory(prefix="pdehost-serve-")
        self.config_home = config_home or os.path.join(self.scratch.name, "config")
        self.env = dict(os.environ)
        self.env["XDG_CONFIG_HOME"] = self.config_home
        self.env.setdefault("PPDLIB_CACHE_DIR", os.path.join(self.scratch.name, "cache"))
        if env:
            self.env.update(env)
        self.process = subprocess.Popen(
            [pdehost, "--check-leaks", *args, "serve"],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
            env=self.env,
        )
        self.url = self.process.stdout.readline().strip()
        if not self.url.startswith("http://"):
            self.process.kill()
            _, err = self.process.communicate()
            raise RuntimeError("pdehost serve printed no address: %r %s" % (self.url, err))
        parts = urllib.parse.urlsplit(self.url)
        self.host = parts.hostname
        self.port = parts.port
        self.prefix = parts.path.rstrip("/")  # "/<token>"
        self.token = self.prefix.lstrip("/")
        self.stopped = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.stopped is None:
            self.stop()
        self.scratch.cleanup()

    # Requests. Each opens its own connection, so that threads can share
    # the server.
    def request(self, method, path, body=None, headers=None, raw=None):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=60)
        sent = {"Host": "%s:%d" % (self.host, self.port)}
        if body is not None or raw is not None:
            sent["Content-Type"] = "application/json"
        sent.update(headers or {})
        data = raw if raw is not None else (json.dumps(body) if body is not None else None)
        try:
            connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            for name, value in sent.items():
                # A list is the same header sent once for each value.
                for each in value if isinstance(value, list) else [value]:
                    if each is not None:
                        connection.putheader(name, each)
            if data is not None:
                data = data.encode() if isinstance(data, str) else data
                connection.putheader("Content-Length", str(len(data)))
            connection.endheaders(data)
            response = connection.getresponse()
            return Answer(response.status, dict(response.getheaders()), response.read().decode())
        finally:
            connection.close()

    def api(self, method, path, body=None, **kwargs):
        return self.request(method, self.prefix + "/api" + path, body, **kwargs)

    def open_dialog(self):
        answer = self.api("POST", "/dialogs", {})
        assert answer.status == 201, (answer.status, answer.body)
        return answer.json()

    def on_dialog(self, name, what, body, expect=200):
        answer = self.api("POST", "/dialogs/%s/%s" % (name, what), body)
        assert answer.status == expect, (what, body, answer.status, answer.body)
        return answer.json()

    def state(self, name):
        answer = self.api("GET", "/dialogs/" + name)
        assert answer.status == 200, (answer.status, answer.body)
        return answer.json()

    def status(self):
        answer = self.api("GET", "/status")
        assert answer.status == 200, (answer.status, answer.body)
        return answer.json()

    def run_pdehost(self, *args):
        """pdehost on the command line, with this server's presets folder."""
        return subprocess.run(
            [self.pdehost, *args], capture_output=True, text=True, env=self.env, timeout=120
        )

    def stop(self, how=signal.SIGTERM):
        """Stops the server; its status and stderr. A clean stop is status
        0 with the leak check finding nothing alive."""
        self.process.send_signal(how)
        out, err = self.process.communicate(timeout=60)
        self.stopped = (self.process.returncode, err)
        return self.stopped

    def stop_cleanly(self, testcase, how=signal.SIGTERM):
        status, err = self.stop(how)
        testcase.assertEqual(status, 0, err)
        testcase.assertIn("leak check: no objects, windows or controls left alive", err)
        # The token is in the address printed, and nowhere else.
        testcase.assertNotIn(self.token, err)


def control(state, label):
    for entry in state["pane"]["controls"]:
        if entry["label"] == label:
            return entry
    raise KeyError("%s has no control %r" % (state["pane"]["title"], label))


def item(control_view, text):
    for entry in control_view["items"]:
        if entry["text"] == text:
            return entry
    raise KeyError("%s has no item %r" % (control_view["label"], text))
