"""pdehost at a queue of a real print server, started here (print_server.py):
the queue's PPD, equipment and saved options start the dialog; jobs sent
with print --submit come out of the server's filters with the same
printer code as print --emit writes; presets saved as the queue's
instances print the same job through lp; and a server that cannot be
reached, an unknown queue or a queue of another press each end the run
with one line and nothing sent."""

import json
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest

from dialog_server import DialogServer, pdehost_from_argv
from dialog_server import control as labelled
from print_server import CannotStart, PrintServer

PDEHOST = pdehost_from_argv()
HERE = os.path.dirname(os.path.abspath(__file__))
PRESS_PPD = os.path.join(HERE, "..", "..", "samples", "ppd", "R4400.ppd")

# One page of PostScript, as a document to print.
DOCUMENT = b"%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n"

SERVER = None


def feature_blocks(code):
    """Every %%BeginFeature block in order, each once (the server's filters
    repeat the page's own on every page)."""
    seen = []
    for block in re.findall(r"%%BeginFeature:[^\n]*\n.*?%%EndFeature\n", code, re.S):
        if block not in seen:
            seen.append(block)
    return seen


def jcl_header(code):
    """The job's JCL before the PostScript. The server names the job and its
    user in the JCL's first command (as its filters always do); they are
    read back to the PPD's own words."""
    end = code.find("%!")
    header = code[:end if end >= 0 else len(code)]
    if "[{" in header:
        header = header[:header.index("[{")]
    header = re.sub(r"@PJL\n@PJL JOB NAME = \"[^\"]*\" DISPLAY = \"[^\"]*\"\n", "@PJL JOB\n",
                    header)
    return re.sub(r"@PJL SET USERNAME = \"[^\"]*\"\n", "", header)


def pdehost(*args, env=None, input=None):
    return subprocess.run([PDEHOST, *args], env=env or SERVER.env(), capture_output=True,
                          input=input)


def views(done):
    return [json.loads(line) for line in done.stdout.decode().splitlines() if line.strip()]


def control(view, keyword):
    return next(c for c in view["controls"] if c["keyword"] == keyword)


def pane(done, title):
    return next(v for v in views(done) if v.get("pane") == title)


class QueueTestCase(unittest.TestCase):
    """A queue R4400 of the press with 2/3 holes and the folding unit."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="pdehost-queue-test-")
        cls.document = os.path.join(cls.folder.name, "doc.ps")
        with open(cls.document, "wb") as f:
            f.write(DOCUMENT)
        SERVER.add_queue("R4400", PRESS_PPD, "HolePunchUnit=2_3Hole", "PaperFolder=True")

    @classmethod
    def tearDownClass(cls):
        SERVER.run("lpadmin", "-x", "R4400", check=False)
        cls.folder.cleanup()

    def saved_options(self, *options):
        """Saved options for the queue, removed after the test."""
        args = ["lpoptions", "-p", "R4400"]
        for option in options:
            args += ["-o", option]
        SERVER.run(*args)
        self.addCleanup(lambda: os.remove(SERVER.path("home", ".cups", "lpoptions")))

    def printed(self):
        SERVER.wait_until_printed()
        with open(SERVER.output("R4400"), errors="replace") as f:
            return f.read()


class QueueStartsTheDialog(QueueTestCase):
    def test_equipment_and_saved_options_of_the_queue(self):
        self.saved_options("collate=true", "Staple=DualLeft", "Offset=True")
        done = pdehost("--printer", "R4400", "--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        finishing = pane(done, "Finishing")
        punch = control(finishing, "Punch")
        enabled = {i["option"] for i in punch["items"] if i["enabled"]}
        # 2/3 holes installed: 3 holes allowed, 4 not.
        self.assertIn("3Hole", enabled)
        self.assertNotIn("4Hole", enabled)
        staple = control(finishing, "Staple")
        self.assertEqual(staple["items"][staple["value"] - 1]["option"], "DualLeft")
        self.assertEqual(control(finishing, "Offset")["value"], 1)
        # The PPD is the queue's, under its own name.
        why = pdehost("-d", "R4400", "pane", "finishing", "why", "Punch=4 Holes")
        self.assertIn(b"R4400.ppd:", why.stdout)

    def test_the_queue_from_the_environment_and_installed_overriding(self):
        cases = [
            # (environment, arguments, 3 holes allowed, folds allowed)
            ({"PRINTER": "R4400"}, [], True, True),
            ({"LPDEST": "R4400"}, [], True, True),
            # As for lp: $LPDEST before $PRINTER, and PRINTER=lp means none.
            ({"PRINTER": "NoSuch", "LPDEST": "R4400"}, [], True, True),
            ({"PRINTER": "lp"}, [], False, False),
            ({}, ["-d", "R4400", "--installed", "HolePunchUnit=2_4Hole"], False, True),
            ({}, ["-d", "R4400", "--installed", "PaperFolder=False"], True, False),
            # --ppd is not the queue: the press's PPD as delivered.
            ({"PRINTER": "R4400"}, ["--ppd", PRESS_PPD], False, False),
        ]
        for env, args, three, folds in cases:
            with self.subTest(env=env, args=args):
                done = pdehost(*args, "--json", "pane", "finishing", "show",
                               env=SERVER.env(**env))
                self.assertEqual(done.returncode, 0, done.stderr)
                finishing = views(done)[0]
                punch = control(finishing, "Punch")
                allowed = any(i["option"] == "3Hole" and i["enabled"] for i in punch["items"])
                self.assertEqual(allowed, three)
                fold = control(finishing, "Fold")
                # The folder's own folds (a half fold needs no folder).
                self.assertEqual(
                    fold["enabled"] and any(i["option"] == "TriFoldIn" and i["enabled"]
                                            for i in fold["items"]), folds)

    def test_the_users_default_destination(self):
        SERVER.run("lpoptions", "-d", "R4400")
        self.addCleanup(lambda: os.remove(SERVER.path("home", ".cups", "lpoptions")))
        done = pdehost("--json", "pane", "finishing", "show")
        self.assertEqual(done.returncode, 0, done.stderr)
        punch = control(views(done)[0], "Punch")
        self.assertTrue(any(i["option"] == "3Hole" and i["enabled"] for i in punch["items"]))

    def test_saved_options_the_dialog_cannot_keep_are_warned_and_fail_strict(self):
        self.saved_options("Punch=4Hole", "HolePunchUnit=None", "collate=true", "Staple=DualLeft")
        done = pdehost("-d", "R4400", "pane", "finishing", "show")
        self.assertEqual(done.returncode, 0, done.stderr)
        err = done.stderr.decode()
        self.assertRegex(err, r"Punch 4Hole -> None: HolePunchUnit=2_3Hole rules it out")
        self.assertRegex(err, r"HolePunchUnit=None ignored: installed equipment")
        self.assertIn("Staple: 2 Staples (Left)", done.stdout.decode())
        before = SERVER.jobs()
        strict = pdehost("-d", "R4400", "--strict", "print", "--submit", self.document)
        self.assertEqual(strict.returncode, 4, strict.stderr)
        self.assertEqual(SERVER.jobs(), before, "a failed run sent a job")


class ServedFromTheQueue(QueueTestCase):
    def test_the_page_starts_from_the_queue(self):
        self.saved_options("collate=true", "Staple=DualLeft")
        env = SERVER.env()
        env.pop("XDG_CONFIG_HOME")
        with DialogServer(PDEHOST, "--printer", "R4400", env=env) as served:
            name = served.open_dialog()["dialog"]
            served.on_dialog(name, "pane", {"pane": "finishing"})
            state = served.state(name)
            staple = labelled(state, "Staple")
            self.assertEqual(staple["items"][staple["value"] - 1]["option"], "DualLeft")
            punch = labelled(state, "Punch")
            self.assertTrue(any(i["option"] == "3Hole" and i["enabled"] for i in punch["items"]))
            status, err = served.stop()
            self.assertEqual(status, 0, err)

    def test_print_sends_an_uploaded_document_and_refuses_what_is_none(self):
        env = SERVER.env()
        env.pop("XDG_CONFIG_HOME")
        pdf = b"%PDF-1.4\n%%EOF\n"
        with DialogServer(PDEHOST, "--printer", "R4400", env=env) as served:
            name = served.open_dialog()["dialog"]
            self.assertEqual(served.state(name)["queue"], "R4400")
            path = "/dialogs/%s/print/document" % name
            before = SERVER.jobs()
            cases = [
                # (what, Content-Type, body, status)
                ("not a document type", "text/plain", DOCUMENT, 415),
                ("PostScript that is not", "application/postscript", pdf, 415),
                ("PDF that is not", "application/pdf", DOCUMENT, 415),
                ("empty", "application/postscript", b"", 400),
                ("past the limit", "application/postscript", b"%!" + b" " * (33 << 20), 413),
            ]
            for what, kind, body, status in cases:
                with self.subTest(what):
                    answer = served.api("POST", path, raw=body, headers={"Content-Type": kind})
                    self.assertEqual(answer.status, status, answer.body)
                    self.assertEqual(SERVER.jobs(), before)
            served.on_dialog(name, "pane", {"pane": "finishing"})
            served.on_dialog(name, "choose", {"label": "Punch", "item": "3 Holes"})
            answer = served.api("POST", path, raw=DOCUMENT,
                                headers={"Content-Type": "application/postscript",
                                         "X-Document-Name": "proof.ps"})
            self.assertEqual(answer.status, 200, answer.body)
            job = answer.json()["printed"]["job"]
            self.assertRegex(job, r"^R4400-\d+$")
            self.assertIn(job, SERVER.jobs())
            self.assertIn("%%BeginFeature: *Punch 3Hole", self.printed())
            status, err = served.stop()
            self.assertEqual(status, 0, err)
        # Without a queue there is nothing to send to; Print saves as before.
        with DialogServer(PDEHOST, "--ppd", PRESS_PPD, env=env) as served:
            name = served.open_dialog()["dialog"]
            self.assertIsNone(served.state(name)["queue"])
            answer = served.api("POST", "/dialogs/%s/print/document" % name, raw=DOCUMENT,
                                headers={"Content-Type": "application/postscript"})
            self.assertEqual(answer.status, 409, answer.body)
            self.assertEqual(served.stop()[0], 0)


class Submit(QueueTestCase):
    def random_job(self, rng, steps):
        """-o choices that the panes allow, each picked among what the
        choices before it left enabled."""
        choices = []
        for _ in range(steps):
            done = pdehost("-d", "R4400", "--json", *choices)
            self.assertEqual(done.returncode, 0, done.stderr)
            offered = []
            for view in views(done):
                for c in view.get("controls", []):
                    if not c["enabled"] or not c["keyword"]:
                        continue
                    if c["kind"] == "checkbox":
                        offered.append("%s=%s" % (c["keyword"], "False" if c["value"] else "True"))
                    else:
                        offered += ["%s=%s" % (c["keyword"], i["option"])
                                    for n, i in enumerate(c["items"], 1)
                                    if i["enabled"] and n != c["value"]]
            choices += ["-o", rng.choice(offered)]
        return choices

    def test_random_allowed_jobs_print_the_code_print_emit_writes(self):
        seed = int(os.environ.get("R4400_TEST_SEED", "4400"))
        rng = random.Random(seed)
        emitted = os.path.join(self.folder.name, "job.ps")
        for n in range(8):
            choices = self.random_job(rng, 8)
            with self.subTest(seed=seed, job=n, choices=choices):
                done = pdehost("-d", "R4400", "--json", *choices, "print", "--emit", emitted,
                               "--submit", self.document)
                self.assertEqual(done.returncode, 0, done.stderr)
                job = views(done)[-1]["job"]
                self.assertRegex(job, r"^R4400-\d+$")
                with open(emitted, errors="replace") as f:
                    ours = f.read()
                theirs = self.printed()
                self.assertGreater(len(feature_blocks(ours)), 50)
                self.assertEqual(feature_blocks(theirs), feature_blocks(ours))
                self.assertEqual(jcl_header(theirs), jcl_header(ours))

    def test_copies_title_standard_input_and_lp_line(self):
        done = pdehost("-d", "R4400", "print", "--submit", "-", self.document, "-n", "2", "-t",
                       "Proof run", input=DOCUMENT)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stdout.decode(), r"^request id is R4400-\d+ \(2 file\(s\)\)\n$")
        code = self.printed()
        self.assertIn('@PJL JOB NAME = "Proof run"', code)
        self.assertRegex(code, r"NumCopies: 2|/#copies 2|NumCopies 2")

    def test_nothing_is_sent_for_a_refused_job_or_an_unreadable_document(self):
        before = SERVER.jobs()
        cases = [
            # (arguments, status)
            (["pane", "setup", "set", "Prepunched=on", "pane", "finishing", "set",
              "Punch=2 Holes", "print", "--submit", self.document], 3),
            (["print", "--submit", self.document, os.path.join(self.folder.name, "none.ps")], 2),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                done = pdehost("-d", "R4400", *args)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(SERVER.jobs(), before)


class PresetsAsInstances(QueueTestCase):
    def tearDown(self):
        SERVER.run("lpoptions", "-x", "R4400/Proof", check=False)

    def test_a_saved_preset_prints_the_same_job_through_lp(self):
        emitted = os.path.join(self.folder.name, "preset.ps")
        done = pdehost("-d", "R4400", "--collate", "on", "-o", "Punch=3Hole", "-o", "Staple=DualLeft", "print",
                       "--save-preset", "Proof", "--emit", emitted)
        self.assertEqual(done.returncode, 0, done.stderr)
        listed = pdehost("-d", "R4400", "presets")
        self.assertIn("R4400/Proof", listed.stdout.decode().splitlines())
        SERVER.run("lp", "-d", "R4400/Proof", self.document)
        with open(emitted, errors="replace") as f:
            ours = f.read()
        self.assertEqual(feature_blocks(self.printed()), feature_blocks(ours))
        # And the dialog starts from it again.
        again = pdehost("-d", "R4400", "--preset", "Proof", "--json", "pane", "finishing", "show")
        self.assertEqual(again.returncode, 0, again.stderr)
        punch = control(views(again)[0], "Punch")
        self.assertEqual(punch["items"][punch["value"] - 1]["option"], "3Hole")


class Refusals(QueueTestCase):
    def test_each_refusal_is_one_line_and_sends_nothing(self):
        other = os.path.join(self.folder.name, "other.ppd")
        with open(PRESS_PPD, "rb") as f:
            text = f.read()
        text = text.replace(b'*Manufacturer: "TORVAND"', b'*Manufacturer: "OTHERCO"')
        with open(other, "wb") as f:
            f.write(text)
        SERVER.add_queue("Other", other)
        self.addCleanup(lambda: SERVER.run("lpadmin", "-x", "Other", check=False))
        stopped = SERVER.path("stopped.sock")
        cases = [
            # (what, environment, queue, status, words of the line)
            ("unknown queue", {}, "NoSuch", 5, ["NoSuch", SERVER.socket, "no such queue"]),
            ("unknown instance", {}, "R4400/NoSuch", 5, ["R4400/NoSuch", "no instance"]),
            ("server not running", {"CUPS_SERVER": stopped}, "R4400", 5,
             [stopped, "cannot be reached"]),
            ("another press", {}, "Other", 2, ["Other", "OTHERCO"]),
        ]
        before = SERVER.jobs()
        for what, env, queue, status, words in cases:
            with self.subTest(what):
                done = pdehost("-d", queue, "print", "--submit", self.document,
                               env=SERVER.env(**env))
                self.assertEqual(done.returncode, status, done.stderr)
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                for word in words:
                    self.assertIn(word, lines[0])
                self.assertEqual(done.stdout, b"")
                self.assertEqual(SERVER.jobs(), before)


if __name__ == "__main__":
    SERVER = PrintServer()
    try:
        SERVER.start()
    except CannotStart as e:
        SERVER.remove()
        print("skipped: the print server cannot start: %s" % e)
        sys.exit(77)
    try:
        result = unittest.main(exit=False).result
    finally:
        SERVER.remove()
    sys.exit(0 if result.wasSuccessful() else 1)
