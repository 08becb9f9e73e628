"""A print server of the tests' own: Debian's cupsd in a private folder with
its own cupsd.conf and cups-files.conf, listening on a Unix socket there,
printing to files (FileDevice Yes). Clients reach it through the
environment `env` gives (CUPS_SERVER, and a home and client folder of its
own, so that the user's lpoptions and the machine's print server are never
touched). When cupsd cannot start, `PrintServer.start` raises
CannotStart with the reason."""

import os
import pwd
import grp
import shutil
import signal
import socket
import subprocess
import tempfile
import time

CUPSD = shutil.which("cupsd") or ("/usr/sbin/cupsd" if os.path.exists("/usr/sbin/cupsd") else None)


class CannotStart(Exception):
    pass


def _tool(name):
    path = shutil.which(name) or os.path.join("/usr/sbin", name)
    return path if os.path.exists(path) else None


class PrintServer:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="pdehost-cups-")
        # Filters run as the server's user (lp when started as root): they
        # must reach the folder and write the output beside it.
        os.chmod(self.folder, 0o755)
        for sub in ("cache", "log", "spool", "spool/tmp", "state", "ppd", "ssl", "client",
                    "home", "out"):
            os.makedirs(os.path.join(self.folder, sub), exist_ok=True)
        os.chmod(os.path.join(self.folder, "out"), 0o777)
        os.chmod(os.path.join(self.folder, "spool"), 0o777)
        os.chmod(os.path.join(self.folder, "spool/tmp"), 0o1777)
        self.socket = os.path.join(self.folder, "cups.sock")
        self.process = None

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def env(self, **extra):
        env = dict(os.environ)
        for name in ("PRINTER", "LPDEST", "CUPS_USER", "CUPS_ENCRYPTION"):
            env.pop(name, None)
        env.update(CUPS_SERVER=self.socket, CUPS_SERVERROOT=self.path("client"),
                   HOME=self.path("home"), XDG_CONFIG_HOME=self.path("home", ".config"))
        env.update(extra)
        return env

    def _write_config(self):
        if os.getuid() == 0:
            user, group, system = "lp", "lp", "root"
        else:
            user = pwd.getpwuid(os.getuid()).pw_name
            group = grp.getgrgid(os.getgid()).gr_name
            system = group
        with open(self.path("cups-files.conf"), "w") as f:
            f.write("\n".join([
                "CacheDir " + self.path("cache"),
                "DataDir /usr/share/cups",
                "DocumentRoot /usr/share/cups/doc-root",
                "ErrorLog " + self.path("log", "error_log"),
                "AccessLog " + self.path("log", "access_log"),
                "PageLog " + self.path("log", "page_log"),
                "RequestRoot " + self.path("spool"),
                "ServerBin /usr/lib/cups",
                "ServerRoot " + self.folder,
                "StateDir " + self.path("state"),
                "TempDir " + self.path("spool", "tmp"),
                "FileDevice Yes",
                "User " + user,
                "Group " + group,
                "SystemGroup " + system,
                ""]))
        with open(self.path("cupsd.conf"), "w") as f:
            f.write("\n".join([
                "Listen " + self.socket,
                "LogLevel warn",
                "Browsing No",
                "WebInterface No",
                "DefaultAuthType None",
                "<Location />", "  Order allow,deny", "  Allow all", "</Location>",
                "<Policy default>", "  <Limit All>", "    Order deny,allow", "  </Limit>",
                "</Policy>",
                ""]))
        # The clients' own configuration: nothing from the machine's.
        open(self.path("client", "client.conf"), "w").close()

    def start(self):
        for tool in (CUPSD, _tool("lpadmin"), _tool("lpoptions"), _tool("lp")):
            if tool is None:
                raise CannotStart("cupsd, lpadmin, lpoptions or lp is not installed "
                                  "(packages cups-daemon, cups-client)")
        if not os.path.exists("/usr/lib/cups/filter/pstops"):
            raise CannotStart("the server's PostScript filter is not installed (cups-core-drivers)")
        self._write_config()
        log = open(self.path("log", "cupsd.out"), "w")
        self.process = subprocess.Popen(
            [CUPSD, "-f", "-c", self.path("cupsd.conf"), "-s", self.path("cups-files.conf")],
            stdout=log, stderr=subprocess.STDOUT, env=self.env(), start_new_session=True)
        log.close()
        # Ready once the socket takes a connection; given up after many
        # tries or when cupsd ends first.
        for _ in range(600):
            if self.process.poll() is not None:
                break
            try:
                with socket.socket(socket.AF_UNIX) as s:
                    s.connect(self.socket)
                return self
            except OSError:
                time.sleep(0.05)
        reason = self.log_tail()
        self.stop()
        raise CannotStart("cupsd did not start: " + (reason or "no message"))

    def log_tail(self):
        text = ""
        for name in ("cupsd.out", "error_log"):
            try:
                with open(self.path("log", name), errors="replace") as f:
                    text += f.read()
            except OSError:
                pass
        return " | ".join(text.strip().splitlines()[-3:])

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.process = None

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def run(self, *args, check=True, input=None):
        """A client tool (lpadmin, lpoptions, lp, lpstat) against this server."""
        done = subprocess.run(list(args), env=self.env(), capture_output=True, text=True,
                              input=input)
        if check and done.returncode != 0:
            raise AssertionError("%s failed (%d): %s" % (" ".join(args), done.returncode,
                                                          done.stderr))
        return done

    def add_queue(self, name, ppd, *options):
        """A queue printing to out/NAME.prn; its equipment set with -o."""
        args = ["lpadmin", "-p", name, "-E", "-v", "file://" + self.output(name), "-P", ppd]
        for option in options:
            args += ["-o", option]
        self.run(*args)

    def output(self, queue):
        return self.path("out", queue + ".prn")

    def jobs(self, which="all"):
        """The ids of the server's jobs ("all", "completed" or "not-completed")."""
        done = self.run("lpstat", "-W", which, "-o", check=False)
        return [line.split()[0] for line in done.stdout.splitlines() if line.strip()]

    def wait_until_printed(self):
        """Waits until no job is pending or printing; many short waits,
        given up after a generous number of them."""
        for _ in range(1200):
            if not self.jobs("not-completed"):
                return
            time.sleep(0.05)
        raise AssertionError("jobs still pending: %s | %s" % (self.jobs("not-completed"),
                                                               self.log_tail()))
