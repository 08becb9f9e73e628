"""pdehost serve through real HTTP: what it refuses (and that a refusal
changes nothing), many browser sessions at once, idle dialogs closed and
their objects released, Print and its settings file, and presets shared
with the command line."""

import os
import subprocess
import plistlib
import signal
import tempfile
import threading
import time
import unittest

from dialog_server import DialogServer, control, item, pdehost_from_argv

PDEHOST = pdehost_from_argv()


def chosen_text(state, label):
    popup = control(state, label)
    return popup["items"][popup["value"] - 1]["text"]


def installed_units(state):
    return {o["keyword"]: (o["value"], o["source"]) for o in state["options"]
            if o["group"] == "Installed Options"}


def option_value(state, option_id):
    return next(o for o in state["options"] if o["id"] == option_id)["value"]


class Refusals(unittest.TestCase):
    """Each request a 4xx with a message, the dialog as it was after it,
    and nothing written."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="pdehost-refusals-")
        cls.settings = os.path.join(cls.folder.name, "job.plist")
        cls.server = DialogServer(PDEHOST, "--collate", "on", "--settings", cls.settings, "--save")
        cls.name = cls.server.open_dialog()["dialog"]
        # Pre-punched paper in Setup takes away punching in Finishing.
        cls.server.on_dialog(cls.name, "pane", {"pane": "setup"})
        cls.server.on_dialog(cls.name, "choose", {"label": "Prepunched", "item": "on"})
        cls.server.on_dialog(cls.name, "pane", {"pane": "finishing"})

    @classmethod
    def tearDownClass(cls):
        status, err = cls.server.stop()
        cls.server.__exit__(None, None, None)
        cls.folder.cleanup()
        assert status == 0, err

    def test_each_refusal_is_a_clear_4xx_and_changes_nothing(self):
        s = self.server
        dialog = "/dialogs/" + self.name
        own_host = "%s:%d" % (s.host, s.port)
        cases = [
            # (what, method, path, body, headers, raw, status, words in the message)
            ("no token", "GET", "/api/status", None, {}, None, 403, "token"),
            ("wrong token", "GET", "/" + "0" * 32 + "/api/status", None, {}, None, 403, "token"),
            ("token cut short", "GET", s.prefix[:-1] + "/api/status", None, {}, None, 403, "token"),
            ("foreign Host", "GET", s.prefix + "/api/status", None,
             {"Host": "rebound.example:%d" % s.port}, None, 403, "rebound.example"),
            ("no Host", "GET", s.prefix + "/api/status", None, {"Host": None}, None, 403, "no host"),
            # Judged by neither, not by the first of them.
            ("two Host headers", "GET", s.prefix + "/api/status", None,
             {"Host": [own_host, "rebound.example:%d" % s.port]}, None, 403, "host"),
            ("foreign Origin", "POST", s.prefix + "/api" + dialog + "/choose",
             {"label": "Staple", "item": "1 Staple (Top Left)"},
             {"Origin": "http://attacker.example"}, None, 403, "another site"),
            ("cross-site fetch", "POST", s.prefix + "/api" + dialog + "/print", {},
             {"Sec-Fetch-Site": "cross-site"}, None, 403, "another site"),
            ("unknown dialog", "GET", s.prefix + "/api/dialogs/" + "f" * 32, None, {}, None, 404,
             "no such dialog"),
            ("unknown request", "GET", s.prefix + "/api/nothing", None, {}, None, 404, "no such"),
            ("not JSON", "POST", s.prefix + "/api" + dialog + "/choose", None, {}, "label=Staple",
             400, "not a JSON object"),
            ("JSON but not an object", "POST", s.prefix + "/api" + dialog + "/choose", ["Staple"],
             {}, None, 400, "not a JSON object"),
            ("a field missing", "POST", s.prefix + "/api" + dialog + "/choose",
             {"label": "Staple"}, {}, None, 400, '"item"'),
            ("a field of another type", "POST", s.prefix + "/api" + dialog + "/choose",
             {"label": "Staple", "item": 2}, {}, None, 400, '"item"'),
            ("sent as a form", "POST", s.prefix + "/api" + dialog + "/choose", None,
             {"Content-Type": "application/x-www-form-urlencoded"}, "label=Staple&item=2",
             415, "JSON"),
            ("too large", "POST", s.prefix + "/api" + dialog + "/choose", None, {},
             '{"label": "' + "x" * 70000 + '", "item": "1"}', 413, "too large"),
            ("unknown label", "POST", s.prefix + "/api" + dialog + "/choose",
             {"label": "Laminate", "item": "on"}, {}, None, 422, "no such control"),
            ("unknown item", "POST", s.prefix + "/api" + dialog + "/choose",
             {"label": "Staple", "item": "7 Staples"}, {}, None, 422, "no item"),
            ("disabled choice", "POST", s.prefix + "/api" + dialog + "/choose",
             {"label": "Punch", "item": "2 Holes"}, {}, None, 422, "Prepunched"),
            ("unknown pane", "POST", s.prefix + "/api" + dialog + "/pane", {"pane": "laminating"},
             {}, None, 422, "no such pane"),
            ("preset name with a slash", "POST", s.prefix + "/api" + dialog + "/presets/save",
             {"name": "../job"}, {}, None, 422, "may not"),
            ("preset name of dots", "POST", s.prefix + "/api" + dialog + "/presets/save",
             {"name": ".."}, {}, None, 422, "may not"),
            ("preset name with a direction override", "POST",
             s.prefix + "/api" + dialog + "/presets/save", {"name": "job\u202egpj"}, {}, None,
             422, "direction override (U+202E)"),
            ("preset name ending in a space", "POST", s.prefix + "/api" + dialog + "/presets/save",
             {"name": "job "}, {}, None, 422, "space"),
            ("empty preset name", "POST", s.prefix + "/api" + dialog + "/presets/save",
             {"name": ""}, {}, None, 422, "needs a name"),
            ("no such preset", "POST", s.prefix + "/api" + dialog + "/presets/load",
             {"name": "Nightly"}, {}, None, 404, "no such preset"),
            ("settings before Print", "GET", s.prefix + "/api" + dialog + "/settings.plist", None,
             {}, None, 409, "Print"),
        ]
        before = s.state(self.name)
        for what, method, path, body, headers, raw, status, words in cases:
            with self.subTest(what):
                answer = s.request(method, path, body, headers=headers, raw=raw)
                self.assertEqual(answer.status, status, answer.body)
                self.assertIn(words, answer.json()["error"])
                self.assertEqual(s.state(self.name), before)
        self.assertFalse(os.path.exists(self.settings))
        self.assertFalse(os.path.exists(os.path.join(s.config_home, "r4400")))

    def test_a_refused_choice_names_the_reason_and_the_fix(self):
        answer = self.server.api(
            "POST", "/dialogs/%s/choose" % self.name, {"label": "Punch", "item": "2 Holes"}
        )
        self.assertEqual(answer.status, 422)
        self.assertIn("choose Prepunched off in Setup", answer.json()["error"])

    def test_the_servers_own_names_are_taken_on_any_port(self):
        # Over ssh -L the browser names the port of its own end.
        for host in ["localhost:%d" % (self.server.port + 1), "LOCALHOST", "127.0.0.1:1",
                     "[::1]:8080"]:
            with self.subTest(host):
                answer = self.server.api("GET", "/status", headers={"Host": host})
                self.assertEqual(answer.status, 200, answer.body)
        same_origin = "http://localhost:1234"
        answer = self.server.api(
            "GET", "/dialogs/" + self.name, headers={"Host": "localhost:1234", "Origin": same_origin}
        )
        self.assertEqual(answer.status, 200, answer.body)


class ManySessions(unittest.TestCase):
    def test_fifty_sessions_at_once_each_get_their_own_answers(self):
        count = 50
        with DialogServer(PDEHOST, "--max-dialogs", "64") as server:
            first = server.open_dialog()
            setup = server.on_dialog(first["dialog"], "pane", {"pane": "setup"})
            media = [entry["text"] for entry in control(setup, "Media Type")["items"]
                     if entry["enabled"]]
            layout = server.on_dialog(first["dialog"], "pane", {"pane": "image-layout"})
            positions = [entry["text"] for entry in control(layout, "Print Position")["items"]
                         if entry["enabled"]]
            server.api("DELETE", "/dialogs/" + first["dialog"])
            failures = []
            names = [None] * count
            start = threading.Barrier(count)

            def session(index):
                try:
                    start.wait()
                    name = server.open_dialog()["dialog"]
                    names[index] = name
                    mine = (media[index % len(media)], positions[(index // 3) % len(positions)])
                    server.on_dialog(name, "pane", {"pane": "setup"})
                    server.on_dialog(name, "choose", {"label": "Media Type", "item": mine[0]})
                    server.on_dialog(name, "pane", {"pane": "image-layout"})
                    layout = server.on_dialog(name, "choose",
                                              {"label": "Print Position", "item": mine[1]})
                    back = server.on_dialog(name, "pane", {"pane": "setup"})
                    shown = (chosen_text(back, "Media Type"), chosen_text(layout, "Print Position"))
                    if shown != mine or back["dialog"] != name:
                        failures.append((index, mine, shown))
                except Exception as error:  # noqa: BLE001 - reported below
                    failures.append((index, repr(error)))

            threads = [threading.Thread(target=session, args=(i,)) for i in range(count)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(120)
            self.assertEqual(failures, [])
            self.assertEqual(len(set(names)), count)
            self.assertEqual(server.status()["dialogs"], count)
            # Each still holds its own choices afterwards.
            for index, name in enumerate(names):
                self.assertEqual(chosen_text(server.state(name), "Media Type"),
                                 media[index % len(media)])
            server.stop_cleanly(self)


class IdleDialogs(unittest.TestCase):
    def test_an_idle_dialog_is_closed_and_its_objects_released(self):
        with DialogServer(PDEHOST, "--max-dialogs", "2", "--idle-timeout", "1") as server:
            kept = server.open_dialog()["dialog"]
            idle = server.open_dialog()["dialog"]
            full = server.api("POST", "/dialogs", {})
            self.assertEqual(full.status, 503, full.body)
            self.assertIn("too many dialogs", full.json()["error"])
            self.assertGreater(server.status()["live"]["objects"], 0)
            # One is used as a page's heartbeat would; the other is left.
            deadline = time.monotonic() + 2.5
            while time.monotonic() < deadline:
                server.state(kept)
                time.sleep(0.3)
            self.assertEqual(server.api("GET", "/dialogs/" + idle).status, 404)
            self.assertEqual(server.status()["dialogs"], 1)
            time.sleep(2)
            status = server.status()
            self.assertEqual(status["dialogs"], 0)
            self.assertEqual(status["live"], {"objects": 0, "windows": 0, "controls": 0})
            answer = server.api("GET", "/dialogs/" + kept)
            self.assertEqual(answer.status, 404)
            self.assertIn("without use", answer.json()["error"])
            # The page opens a new dialog on this code, whatever the words.
            self.assertEqual(answer.json()["code"], "no-such-dialog")
            server.open_dialog()
            server.stop_cleanly(self, signal.SIGINT)


class Printing(unittest.TestCase):
    def test_print_saves_the_settings_file_as_the_command_line_does(self):
        scratch = tempfile.TemporaryDirectory(prefix="pdehost-print-")
        self.addCleanup(scratch.cleanup)
        folder = scratch.name
        settings = os.path.join(folder, "web.plist")
        cli = os.path.join(folder, "cli.plist")
        with DialogServer(PDEHOST, "--collate", "on", "--settings", settings, "--save") as server:
            name = server.open_dialog()["dialog"]
            server.on_dialog(name, "pane", {"pane": "setup"})
            server.on_dialog(name, "choose", {"label": "Media Type", "item": "Recycled"})
            server.on_dialog(name, "pane", {"pane": "finishing"})
            server.on_dialog(name, "choose", {"label": "Staple", "item": "2 Staples (Left)"})
            state = server.on_dialog(name, "print", {})
            self.assertEqual(state["printed"]["saved"], settings)
            self.assertEqual(state["printed"]["ppd"]["Staple"], "DualLeft")
            self.assertIn("collate=true", state["printed"]["lp"])
            download = server.api("GET", "/dialogs/%s/settings.plist" % name)
            self.assertEqual(download.status, 200)
            self.assertIn("attachment", download.headers["Content-Disposition"])
            ran = server.run_pdehost("--collate", "on", "--settings", cli, "--save", "pane",
                                     "setup", "set", "Media Type=Recycled", "pane", "finishing",
                                     "set", "Staple=2 Staples (Left)", "print")
            self.assertEqual(ran.returncode, 0, ran.stderr)
            with open(settings, "rb") as web, open(cli, "rb") as line:
                saved = web.read()
                self.assertEqual(saved, line.read())
            self.assertEqual(download.body.encode(), saved)
            server.stop_cleanly(self)

    def test_strict_print_saves_nothing_once_a_saved_choice_was_changed(self):
        scratch = tempfile.TemporaryDirectory(prefix="pdehost-strict-")
        self.addCleanup(scratch.cleanup)
        folder = scratch.name
        settings = os.path.join(folder, "job.plist")
        with open(settings, "wb") as out:
            plistlib.dump({"com.r4400.PrintSettings.PPDDict": {"Punch": "3Hole"}}, out)
        with open(settings, "rb") as given:
            before = given.read()
        with DialogServer(PDEHOST, "--strict", "--settings", settings, "--save") as server:
            name = server.open_dialog()["dialog"]
            state = server.state(name)
            self.assertEqual([(c["keyword"], c["from"]) for c in state["changes"]],
                             [("Punch", "3Hole")])
            answer = server.api("POST", "/dialogs/%s/print" % name, {})
            self.assertEqual(answer.status, 409, answer.body)
            with open(settings, "rb") as kept:
                self.assertEqual(kept.read(), before)
            server.stop_cleanly(self)


class DialogOptions(unittest.TestCase):
    """The dialog's own options changed from the page, as pdehost's
    --paper, --duplex, --collate, --feed and --installed give them."""

    def set_option(self, server, name, option, value, expect=200):
        return server.on_dialog(name, "option", {"option": option, "value": value}, expect)

    def test_an_option_changed_keeps_every_choice_and_leaves_the_print_out_of_date(self):
        with DialogServer(PDEHOST, "--collate", "on") as server:
            name = server.open_dialog()["dialog"]
            server.on_dialog(name, "choose", {"label": "Staple", "item": "2 Staples (Left)"})
            self.assertTrue(server.on_dialog(name, "print", {})["printed"]["current"])
            state = self.set_option(server, name, "duplex", "long-edge")
            self.assertEqual(state["current"], "finishing")
            self.assertEqual(chosen_text(state, "Staple"), "2 Staples (Left)")
            duplex = next(o for o in state["options"] if o["id"] == "duplex")
            self.assertEqual((duplex["value"], duplex["source"]), ("long-edge", "page"))
            self.assertFalse(state["printed"]["current"])
            printed = server.on_dialog(name, "print", {})["printed"]
            self.assertTrue(printed["current"])
            line = server.run_pdehost("--collate", "on", "--duplex", "long-edge",
                                      "-o", "Staple=DualLeft", "print", "--lp")
            self.assertEqual(line.returncode, 0, line.stderr)
            self.assertEqual(" ".join(printed["lp"]), line.stdout.strip())
            server.stop_cleanly(self)

    def test_each_option_says_where_its_value_comes_from(self):
        def sources(server):
            state = server.open_dialog()
            return {o["id"]: (o["value"], o["source"]) for o in state["options"]
                    if o["group"] == "Dialog"}

        with DialogServer(PDEHOST, "--duplex", "long-edge") as server:
            told = sources(server)
            self.assertEqual(told["duplex"], ("long-edge", "given"))
            self.assertEqual(told["collate"], ("off", "default"))
            self.assertEqual(told["paper"], ("A4", "default"))
            server.stop_cleanly(self)
        # What a settings file holds is the settings', not the PPD's.
        with tempfile.TemporaryDirectory(prefix="pdehost-sources-") as folder:
            saved = os.path.join(folder, "saved.plist")
            done = subprocess.run([PDEHOST, "--duplex", "short-edge", "--settings", saved,
                                   "--save", "print"], capture_output=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            with DialogServer(PDEHOST, "--settings", saved) as server:
                self.assertEqual(sources(server)["duplex"], ("short-edge", "saved"))
                server.stop_cleanly(self)

    def test_a_refused_option_changes_nothing_and_says_why(self):
        with DialogServer(PDEHOST, "--collate", "on") as server:
            name = server.open_dialog()["dialog"]
            server.on_dialog(name, "choose", {"label": "Staple", "item": "2 Staples (Left)"})
            before = server.state(name)
            cases = [
                # option, value, code, words of the error
                ("collate", "off", "refused", "Collate=False rules it out (R4400.ppd:2626)"),
                ("installed:Finisher", "None", "bad-option", "*NonUIConstraints: *Finisher None"),
                ("paper", "A0", "bad-option", "--paper A0: not offered (A3, A4"),
                ("speed", "fast", "bad-option", "the dialog has no option speed"),
            ]
            for option, value, code, words in cases:
                with self.subTest(option=option, value=value):
                    answer = server.api("POST", "/dialogs/%s/option" % name,
                                        {"option": option, "value": value})
                    self.assertEqual(answer.status, 422, answer.body[:300])
                    self.assertEqual(answer.json()["code"], code)
                    self.assertIn(words, answer.json()["error"])
                    self.assertEqual(server.state(name), before)
            # A choice taken away is named with the pane's reason, rule and fix.
            answer = server.api("POST", "/dialogs/%s/option" % name,
                                {"option": "collate", "value": "off"})
            [taken] = answer.json()["reasons"]
            self.assertEqual((taken["pane"], taken["keyword"], taken["from"]),
                             ("Finishing", "Staple", "DualLeft"))
            self.assertEqual(taken["reason"]["rule"], "*UIConstraints: *Collate False *Staple")
            self.assertIn("choose another Staple first", answer.json()["error"])
            server.stop_cleanly(self)


class Presets(unittest.TestCase):
    def test_presets_pass_between_the_page_and_the_command_line(self):
        with DialogServer(PDEHOST, "--collate", "on") as server:
            name = server.open_dialog()["dialog"]
            server.on_dialog(name, "pane", {"pane": "setup"})
            server.on_dialog(name, "choose", {"label": "Media Type", "item": "Recycled"})
            state = server.on_dialog(name, "presets/save", {"name": "Recycled job"})
            self.assertEqual(state["presets"], ["Recycled job"])
            self.assertTrue(os.path.isfile(
                os.path.join(server.config_home, "r4400", "presets", "Recycled job.plist")))

            listed = server.run_pdehost("presets")
            self.assertEqual((listed.returncode, listed.stdout), (0, "Recycled job\n"))
            shown = server.run_pdehost("--preset", "Recycled job", "pane", "setup", "show")
            self.assertEqual(shown.returncode, 0, shown.stderr)
            self.assertIn("Media Type: Recycled", shown.stdout)

            saved = server.run_pdehost("--preset", "Recycled job", "--collate", "on", "pane",
                                       "finishing", "set", "Staple=2 Staples (Left)", "print",
                                       "--save-preset", "Stapled")
            self.assertEqual(saved.returncode, 0, saved.stderr)
            self.assertIn('saved as preset "Stapled"', saved.stdout)

            # What the dialog printed before the preset is no longer its settings.
            server.on_dialog(name, "print", {})
            self.assertEqual(server.api("GET", "/dialogs/%s/settings.plist" % name).status, 200)
            state = server.on_dialog(name, "presets/load", {"name": "Stapled"})
            stale = server.api("GET", "/dialogs/%s/settings.plist" % name)
            self.assertEqual(stale.status, 409, stale.body)
            self.assertEqual(state["presets"], ["Recycled job", "Stapled"])
            self.assertEqual(state["preset"], "Stapled")
            self.assertEqual(state["current"], "setup")
            self.assertEqual(chosen_text(state, "Media Type"), "Recycled")
            finishing = server.on_dialog(name, "pane", {"pane": "finishing"})
            self.assertEqual(chosen_text(finishing, "Staple"), "2 Staples (Left)")

            state = server.on_dialog(name, "presets/delete", {"name": "Recycled job"})
            self.assertEqual(state["presets"], ["Stapled"])
            listed = server.run_pdehost("presets")
            self.assertEqual(listed.stdout, "Stapled\n")
            server.stop_cleanly(self)

    def test_a_preset_loaded_warns_of_the_choices_it_cannot_keep(self):
        with DialogServer(PDEHOST, "--installed", "HolePunchUnit=2_3Hole") as server:
            name = server.open_dialog()["dialog"]
            state = server.on_dialog(name, "choose", {"label": "Punch", "item": "3 Holes"})
            units = installed_units(state)
            self.assertEqual(units["HolePunchUnit"], ("2_3Hole", "given"))
            server.on_dialog(name, "presets/save", {"name": "Three holes"})
            server.stop_cleanly(self)
            # The press as delivered punches 2 or 4 holes.
            with DialogServer(PDEHOST, config_home=server.config_home) as delivered:
                other = delivered.open_dialog()["dialog"]
                state = delivered.on_dialog(other, "presets/load", {"name": "Three holes"})
                units = installed_units(state)
                # Every unit is listed, the ones not given as the PPD has them.
                self.assertEqual(units["HolePunchUnit"], ("2_4Hole", "default"))
                self.assertGreater(len(units), 1)
                self.assertEqual(
                    [(c["pane"], c["keyword"], c["from"], c["to"]) for c in state["changes"]],
                    [("Finishing", "Punch", "3Hole", "None")],
                )
                self.assertIn("HolePunchUnit=2_4Hole", state["changes"][0]["why"])
                delivered.stop_cleanly(self)

    def test_the_command_line_refuses_names_that_leave_the_folder(self):
        with DialogServer(PDEHOST) as server:
            # "\udcff" is the byte 0xFF on the command line: not UTF-8.
            for name in ["../escape", "a/b", "..", ".hidden", "", "a\udcffb", "job\u202egpj",
                         "no\u00a0break", " lead"]:
                with self.subTest(name):
                    saved = server.run_pdehost("print", "--save-preset", name)
                    self.assertEqual(saved.returncode, 2, saved.stderr)
                    self.assertIn("preset", saved.stderr)
                    # The refusal reads as the name was given, what cannot be seen shown.
                    if name == "a\udcffb":
                        self.assertIn('"a\\xFFb"', saved.stderr)
                    loaded = server.run_pdehost("--preset", name, "show")
                    self.assertEqual(loaded.returncode, 2, loaded.stderr)
            self.assertFalse(os.path.exists(os.path.join(server.config_home, "r4400")))
            self.assertFalse(os.path.exists(os.path.join(server.scratch.name, "escape.plist")))
            server.stop_cleanly(self)


class PageLanguage(unittest.TestCase):
    """Each dialog in its own language: the page's choice, else the
    browser's Accept-Language; keywords and options the same in all."""

    def open_in(self, server, accept=None, body=None, expect=201):
        headers = {"Accept-Language": accept} if accept is not None else {}
        answer = server.api("POST", "/dialogs", body if body is not None else {}, headers=headers)
        self.assertEqual(answer.status, expect, answer.body)
        return answer.json()

    def test_accept_language_picks_the_best_language_the_panes_speak(self):
        with DialogServer(PDEHOST) as server:
            for accept, language in [("de-CH, fr;q=0.8", "de"), ("fr-CA", "fr"),
                                     ("it, ja;q=0.5", "ja"), ("de;q=0, fr;q=0.1", "fr"),
                                     ("en-GB, de", "en"), ("*", "en"), ("it", "en"),
                                     ("", "en"), (None, "en")]:
                with self.subTest(accept=accept):
                    state = self.open_in(server, accept)
                    self.assertEqual(state["language"], language)
                    self.assertEqual(state["languages"], ["en", "de", "fr", "ja"])
                    server.api("DELETE", "/dialogs/" + state["dialog"])
            server.stop_cleanly(self)

    def test_each_dialog_keeps_its_language_and_the_page_choice_overrides(self):
        with DialogServer(PDEHOST, "--collate", "on") as server:
            german = self.open_in(server, "de")["dialog"]
            english = self.open_in(server)["dialog"]
            french = self.open_in(server, "de", {"language": "fr"})["dialog"]
            # Calls on one dialog leave the others in their own language.
            for _ in range(2):
                for name, title, label, none in [(german, "Endverarbeitung", "Heften", "Aus"),
                                                 (english, "Finishing", "Staple", "Off"),
                                                 (french, "Finition", "Agrafage", "Désactivé")]:
                    state = server.on_dialog(name, "pane", {"pane": "finishing"})
                    self.assertEqual(state["pane"]["title"], title)
                    staple = control(state, label)
                    self.assertEqual(staple["keyword"], "Staple")
                    self.assertEqual(item(staple, none)["option"], "None")
            finisher = next(o for o in server.state(french)["options"]
                            if o["id"] == "installed:Finisher")
            self.assertEqual(finisher["label"], "Finisseur")

            # A choice made in French stands in German, and the print stays current.
            server.on_dialog(french, "choose", {"label": "Agrafage", "item": "DualLeft"})
            printed = server.on_dialog(french, "print", {})
            state = server.on_dialog(french, "language", {"language": "de"})
            self.assertEqual((state["language"], state["pane"]["title"]), ("de", "Endverarbeitung"))
            self.assertEqual(control(state, "Heften")["value"],
                             control(printed, "Agrafage")["value"])
            self.assertTrue(state["printed"]["current"])

            refused = server.api("POST", "/dialogs/%s/language" % french, {"language": "it"})
            self.assertEqual(refused.status, 422, refused.body)
            self.assertEqual(refused.json()["code"], "bad-language")
            self.assertEqual(server.state(french)["language"], "de")
            self.open_in(server, None, {"language": "xx"}, expect=422)
            server.stop_cleanly(self)


if __name__ == "__main__":
    unittest.main(verbosity=2)
