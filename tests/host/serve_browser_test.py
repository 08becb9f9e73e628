"""The dialog's page in headless Chromium, as a person uses it: Setup,
Prepunched ticked; Finishing, where 2 Holes is disabled and the page says
it is for Prepunched in Setup; a staple chosen; Print. The settings saved
must be those pdehost on the command line saves for the same clicks. On
the way, every pane is checked to draw each control inside it at its
bounds, and a screenshot of each is saved.

Then the dialog's own options changed in the page, by mouse and keyboard:
the paper, two-sided printing and an installed unit give the job the
command line gives for the same options; a change that would take a
choice away is refused with its reason, which the keyboard reaches; and
the page fits a small screen and a narrow window.

Then the Printer Features beside the panes, on a PPD with rules between
them and a pane: grouped as the PPD groups them, a job hold chosen with
the keyboard, the pane's staple it rules out greyed with its reason, and
a feature the pane's staple rules out greyed and refused, its reason read
out.

Then answers that come late: a menu opened while one is on its way stays
open on the item the keyboard was on, and answers that come back newest
first leave the page showing every choice, as the dialog has them.

Exits 77 (skipped) only when Chromium cannot be started."""

import argparse
import os
import shutil
import sys
import tempfile
import time
import unittest

from dialog_server import DialogServer

parser = argparse.ArgumentParser()
parser.add_argument("--pdehost", required=True)
parser.add_argument("--screenshots", required=True, help="the folder for each pane's screenshot")
options, rest = parser.parse_known_args()
sys.argv[1:] = rest

SKIPPED = 77

try:
    from selenium import webdriver
    from selenium.common.exceptions import (
        StaleElementReferenceException,
        TimeoutException,
        WebDriverException,
    )
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError as error:
    sys.exit("serve_browser_test: python3-selenium is needed (make deps installs it): %s" % error)


def find_program(setting, names):
    """A browser may be installed elsewhere than Debian puts it: the
    setting names it, else the first of the names on PATH."""
    given = os.environ.get(setting)
    if given:
        return given
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    return None


def start_browser(profile):
    chromium = find_program("R4400_CHROMIUM", ["chromium", "chromium-browser", "google-chrome"])
    driver = find_program("R4400_CHROMEDRIVER", ["chromedriver"])
    if not chromium or not driver:
        return None, "no %s found (install chromium and chromium-driver, or set %s)" % (
            "chromium" if not chromium else "chromedriver",
            "R4400_CHROMIUM" if not chromium else "R4400_CHROMEDRIVER",
        )
    flags = webdriver.ChromeOptions()
    flags.binary_location = chromium
    for flag in [
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-breakpad",
        "--window-size=1280,1000",
        "--force-device-scale-factor=1",
        "--user-data-dir=" + os.path.join(profile, "profile"),
    ]:
        flags.add_argument(flag)
    # Chromium will not start as root with its sandbox; nobody else needs
    # it turned off.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.add_argument("--no-sandbox")
    try:
        # Chromium keeps crash reports and caches under the home folder
        # whatever its profile: the test gives it one of its own.
        home = dict(os.environ, HOME=profile, XDG_CONFIG_HOME=os.path.join(profile, "config"),
                    XDG_CACHE_HOME=os.path.join(profile, "cache"))
        service = Service(executable_path=driver, env=home)
        return webdriver.Chrome(service=service, options=flags), None
    except WebDriverException as error:
        return None, "chromium does not start: %s" % str(error).strip().splitlines()[0]


# Every control's box and its label's, relative to the pane, as drawn.
DRAWN_BOUNDS = """
const pane = document.getElementById("pane").getBoundingClientRect();
const box = (element) => {
  if (!element) return null;
  const r = element.getBoundingClientRect();
  return [r.top - pane.top, r.left - pane.left, r.bottom - pane.top, r.right - pane.left];
};
const drawn = {};
for (const element of document.querySelectorAll("#pane [data-id]")) {
  drawn[element.dataset.id] = {
    bounds: box(element),
    label: box(document.querySelector(`#pane [data-label-for="${element.dataset.id}"]`)),
  };
}
return {width: pane.width, height: pane.height, drawn};
"""


class PageTest(unittest.TestCase):
    """What the tests of the page share: the browser, and finding and
    waiting for what the page shows."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="pdehost-browser-")
        cls.browser = BROWSER

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def wait(self, condition, what, timeout=10):
        try:
            # The page draws the pane anew after each answer: an element
            # looked at just then is gone, and is looked up again.
            return WebDriverWait(
                self.browser,
                timeout,
                poll_frequency=0.05,
                ignored_exceptions=[StaleElementReferenceException],
            ).until(lambda _: condition())
        except TimeoutException:
            self.fail("the page did not show " + what)

    def idle(self):
        """Whether the page has drawn the answer to every request it made."""
        return self.browser.find_element(By.ID, "dialog").get_attribute("aria-busy") == "false"

    def current(self):
        return self.idle() and self.browser.find_element(By.ID, "dialog").get_attribute(
            "data-current")

    def go_to(self, pane_name, pane_title):
        self.browser.find_element(By.CSS_SELECTOR, '[data-id="pane-menu"]').click()
        menu = self.browser.find_element(By.CSS_SELECTOR, '.menu[data-for="pane-menu"]')
        menu.find_element(By.XPATH, './li[text()="%s"]' % pane_title).click()
        self.wait(lambda: self.current() == pane_name, "the %s pane" % pane_title)

    def control(self, control_id):
        return self.browser.find_element(By.CSS_SELECTOR, '#pane [data-id="%s"]' % control_id)

    def popup_text(self, control_id):
        return self.control(control_id).find_element(By.CLASS_NAME, "popup-text").text

    def focused_id(self):
        return self.browser.switch_to.active_element.get_attribute("data-id")

    def option(self, server, dialog, option_id):
        for option in server.state(dialog)["options"]:
            if option["id"] == option_id:
                return option
        self.fail("the dialog has no option " + option_id)

    def choose_by_keyboard(self, control_id, steps):
        """Opens the popup with the arrow key, moves `steps` items down
        (up when negative) and chooses with Enter."""
        button = self.browser.find_element(By.CSS_SELECTOR, '[data-id="%s"]' % control_id)
        button.send_keys(Keys.ARROW_DOWN)
        keys = [Keys.ARROW_DOWN if steps > 0 else Keys.ARROW_UP] * abs(steps) + [Keys.ENTER]
        ActionChains(self.browser).send_keys(*keys).perform()

    def side_popup_text(self, control_id):
        """The item shown by a popup beside the pane: a dialog option or a
        Printer Feature."""
        return self.browser.find_element(
            By.CSS_SELECTOR, '.side [data-id="%s"] .popup-text' % control_id).text


class DialogPage(PageTest):
    def check_drawn_at_bounds(self, server, dialog, pane_name):
        """Every control, and every label, drawn where the pane put it,
        inside the pane; then a screenshot of the pane."""
        state = server.state(dialog)
        self.assertEqual(state["current"], pane_name)
        pane = state["pane"]
        page = self.browser.execute_script(DRAWN_BOUNDS)
        self.assertEqual((page["width"], page["height"]), (pane["width"], pane["height"]))
        self.assertEqual(sorted(page["drawn"]), sorted(c["id"] for c in pane["controls"]))
        for control in pane["controls"]:
            drawn = page["drawn"][control["id"]]
            with self.subTest(pane=pane_name, control=control["label"]):
                self.assertEqual([round(v) for v in drawn["bounds"]], control["bounds"])
                top, left, bottom, right = drawn["bounds"]
                self.assertTrue(0 <= left and right <= pane["width"], drawn["bounds"])
                self.assertTrue(0 <= top and bottom <= pane["height"], drawn["bounds"])
                if control["kind"] == "popup" and control["labelBounds"]:
                    self.assertEqual([round(v) for v in drawn["label"]], control["labelBounds"])
        os.makedirs(options.screenshots, exist_ok=True)
        frame = self.browser.find_element(By.CSS_SELECTOR, ".pane-frame")
        self.assertTrue(frame.screenshot(os.path.join(options.screenshots, pane_name + ".png")))

    def test_prepunched_paper_disables_punching_and_print_saves_what_the_command_line_does(self):
        saved_by_page = os.path.join(self.scratch.name, "page.plist")
        saved_by_line = os.path.join(self.scratch.name, "line.plist")
        started = time.monotonic()
        with DialogServer(options.pdehost, "--collate", "on", "--settings", saved_by_page,
                          "--save") as server:
            self.browser.get(server.url)
            self.wait(lambda: self.current() == "finishing", "the Finishing pane")
            dialog = self.browser.execute_script("return sessionStorage.getItem('r4400-dialog')")
            self.check_drawn_at_bounds(server, dialog, "finishing")
            self.go_to("image-layout", "Image Layout")
            self.check_drawn_at_bounds(server, dialog, "image-layout")

            self.go_to("setup", "Setup")
            self.check_drawn_at_bounds(server, dialog, "setup")
            prepunched = self.control("qzst:104")
            self.assertEqual(prepunched.get_attribute("aria-checked"), "false")
            prepunched.click()
            self.wait(lambda: self.control("qzst:104").get_attribute("aria-checked") == "true",
                      "Prepunched ticked")

            self.go_to("finishing", "Finishing")
            punch = self.control("qzfn:316")
            self.assertEqual(punch.get_attribute("aria-disabled"), "true")
            # Pointing at the greyed popup says why by it, and the side
            # panel lists its items with their reasons, where each is set,
            # and the fix.
            ActionChains(self.browser).move_to_element(punch).perform()
            tooltip = self.wait(
                lambda: self.browser.find_elements(By.CLASS_NAME, "tooltip"), "a tooltip")[0]
            self.assertIn("Prepunched", tooltip.text)
            self.assertIn("Setup", tooltip.text)
            self.assertEqual(self.browser.find_element(By.ID, "why-panel").get_attribute("data-key"),
                             "qzfn:316")
            entry = self.browser.find_element(By.CSS_SELECTOR, '.why-entry[data-key="qzfn:316#2"]')
            self.assertEqual(entry.find_element(By.CLASS_NAME, "why-what").text, "Punch: 2 Holes")
            self.assertIn("Prepunched=True rules it out", entry.text)
            self.assertIn("from: Prepunched is on in the Setup pane", entry.text)
            self.assertIn("fix: choose Prepunched off in Setup", entry.text)
            body = self.browser.find_element(By.CSS_SELECTOR, ".dialog-body")
            self.assertTrue(body.screenshot(os.path.join(options.screenshots, "finishing-why.png")))

            # A staple: the menu shows the items the binding rules out,
            # greyed, and says why on hover.
            self.control("qzfn:314").click()
            menu = self.browser.find_element(By.CSS_SELECTOR, '.menu[data-for="qzfn:314"]')
            ruled_out = menu.find_element(By.XPATH, './li[text()="1 Staple (Top Right)"]')
            self.assertEqual(ruled_out.get_attribute("aria-disabled"), "true")
            ActionChains(self.browser).move_to_element(ruled_out).perform()
            tooltip = self.wait(
                lambda: self.browser.find_elements(By.CLASS_NAME, "tooltip"), "a tooltip")[0]
            self.assertIn("Binding=LeftBinding", tooltip.text)
            pointed = self.browser.find_element(By.CSS_SELECTOR, ".why-entry.pointed")
            self.assertIn("Binding=LeftBinding", pointed.text)
            ruled_out.click()
            self.assertEqual(self.popup_text("qzfn:314"), "Off")
            menu.find_element(By.XPATH, './li[text()="2 Staples (Left)"]').click()
            self.wait(lambda: self.popup_text("qzfn:314") == "2 Staples (Left)", "the staple")

            self.browser.find_element(By.ID, "print").click()
            self.wait(lambda: self.browser.find_element(By.ID, "printed").is_displayed(),
                      "what was printed")
            self.assertIn(saved_by_page, self.browser.find_element(By.ID, "printed-saved").text)
            self.assertIn("Staple=DualLeft", self.browser.find_element(By.ID, "printed-ppd").text)
            self.assertIn("-o collate=true", self.browser.find_element(By.ID, "printed-lp").text)

            line = server.run_pdehost(
                "--collate", "on", "--settings", saved_by_line, "--save",
                "pane", "image-layout", "pane", "setup", "set", "Prepunched=on",
                "pane", "finishing", "set", "Staple=2 Staples (Left)", "print")
            self.assertEqual(line.returncode, 0, line.stderr)
            with open(saved_by_page, "rb") as page, open(saved_by_line, "rb") as cli:
                self.assertEqual(page.read(), cli.read())
            server.stop_cleanly(self)
        print("the page's run took %.1f s" % (time.monotonic() - started), file=sys.stderr)

# Whether the page fits the window: its width against the window's, where
# Print is, and every label or item drawn narrower than its words whose
# control lacks them as its title and accessible name.
PAGE_FIT = """
const page = document.documentElement;
const print = document.getElementById("print").getBoundingClientRect();
const cut = [];
for (const text of document.querySelectorAll(
    ".label, .checkbox-text, .popup-text, .option-label, .row-label")) {
  if (text.scrollWidth <= text.clientWidth + 1 && text.scrollHeight <= text.clientHeight + 1) continue;
  const control = text.dataset.labelFor
    ? document.querySelector(`[data-id="${text.dataset.labelFor}"]`)
    : text.closest("[data-id]");
  const words = text.textContent.replace(/:$/, "");
  const named = control && (control.title || "").includes(words) &&
    (control.getAttribute("aria-label") || "").includes(words);
  if (!named) cut.push(text.textContent);
}
return {scrollWidth: page.scrollWidth, width: page.clientWidth, height: window.innerHeight,
        print: [print.top, print.left, print.bottom, print.right], cut};
"""

# The words an element's aria-describedby points at.
DESCRIPTION = """
const ids = (arguments[0].getAttribute("aria-describedby") || "").split(/\\s+/).filter(Boolean);
return ids.map((id) => document.getElementById(id)).filter(Boolean)
  .map((element) => element.textContent).join(" | ");
"""


class DialogOptionsInThePage(PageTest):
    def choose_by_mouse(self, control_id, text):
        self.browser.find_element(By.CSS_SELECTOR, '[data-id="%s"]' % control_id).click()
        menu = self.browser.find_element(By.CSS_SELECTOR, '.menu[data-for="%s"]' % control_id)
        menu.find_element(By.XPATH, './li[text()="%s"]' % text).click()

    def check_fits(self, width, height, name):
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        try:
            fit = self.browser.execute_script(PAGE_FIT)
            with self.subTest(window="%dx%d" % (width, height)):
                self.assertLessEqual(fit["scrollWidth"], fit["width"], "it scrolls sideways")
                top, left, bottom, right = fit["print"]
                self.assertTrue(0 <= top and bottom <= fit["height"] and right <= fit["width"],
                                "Print is out of sight: %s" % fit["print"])
                self.assertEqual(fit["cut"], [], "labels cut with no full words")
            os.makedirs(options.screenshots, exist_ok=True)
            self.assertTrue(self.browser.save_screenshot(
                os.path.join(options.screenshots, name + ".png")))
        finally:
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_options_change_as_on_the_command_line_and_refusals_are_read_with_the_keyboard(self):
        with DialogServer(options.pdehost, "--collate", "on") as server:
            self.browser.get(server.url)
            self.wait(lambda: self.current() == "finishing", "the Finishing pane")
            dialog = self.browser.execute_script("return sessionStorage.getItem('r4400-dialog')")
            paper = self.option(server, dialog, "paper")
            self.assertEqual((paper["value"], paper["source"]), ("A4", "default"))
            panel_width = self.browser.find_element(By.ID, "why-panel").size["width"]

            # The paper with the keyboard: the focus stays on its popup. The
            # dialog has the paper before the page has drawn its answer, so
            # the page's drawing is what is waited for.
            self.choose_by_keyboard("option:paper", 1)
            self.wait(lambda: "A5" in self.browser.find_element(
                By.CSS_SELECTOR, '[data-id="option:paper"]').get_attribute("aria-label")
                and self.focused_id() == "option:paper", "paper A5, the focus on it")
            paper = self.option(server, dialog, "paper")
            self.assertEqual((paper["value"], paper["source"]), ("A5", "page"))

            # Two-sided printing and an installed unit with the mouse; the
            # unit gone, Punch is disabled for it.
            self.choose_by_mouse("option:duplex", "Long-Edge Binding")
            self.wait(lambda: self.side_popup_text("option:duplex") == "Long-Edge Binding",
                      "long-edge two-sided printing")
            self.assertEqual(self.option(server, dialog, "duplex")["value"], "long-edge")
            self.choose_by_mouse("option:installed:HolePunchUnit", "Not Installed")
            self.wait(lambda: self.control("qzfn:316").get_attribute("aria-disabled") == "true",
                      "Punch disabled without a punch unit")
            self.choose_by_mouse("qzfn:314", "2 Staples (Left)")
            self.wait(lambda: self.popup_text("qzfn:314") == "2 Staples (Left)", "the staple")

            # Collation off would take the staple away: refused, with the
            # rule, and the dialog as it was.
            self.choose_by_keyboard("option:collate", 1)
            message = self.wait(lambda: "--collate off" in self.browser.find_element(
                By.ID, "message").text and self.browser.find_element(By.ID, "message"),
                "the refusal")
            self.assertIn("Collate=False rules it out", message.text)
            self.assertEqual(self.option(server, dialog, "collate")["value"], "on")
            self.assertEqual(self.focused_id(), "option:collate")
            panel = self.browser.find_element(By.ID, "why-list").text
            self.assertIn("Refused", panel)
            self.assertIn("rule: *UIConstraints: *Collate False *Staple", panel)
            collate = self.browser.switch_to.active_element
            self.assertIn("Collate=False rules it out",
                          self.browser.execute_script(DESCRIPTION, collate))
            # The panel keeps its width whatever it explains.
            self.assertEqual(self.browser.find_element(By.ID, "why-panel").size["width"],
                             panel_width)

            # The disabled Punch is reached with Tab, and its reason read
            # out and shown.
            self.control("qzfn:314").send_keys("")
            for _ in range(20):
                if self.focused_id() == "qzfn:316":
                    break
                ActionChains(self.browser).send_keys(Keys.TAB).perform()
            self.assertEqual(self.focused_id(), "qzfn:316")
            punch = self.browser.switch_to.active_element
            self.assertIn("HolePunchUnit=None rules it out",
                          self.browser.execute_script(DESCRIPTION, punch))
            self.wait(lambda: "HolePunchUnit=None rules it out" in self.browser.find_element(
                By.ID, "why-list").text, "Punch's reasons in the panel")

            # In an open menu the arrow keys stop on a disabled item too,
            # and the panel says why it is disabled.
            self.control("qzfn:314").send_keys(Keys.ARROW_DOWN)
            ActionChains(self.browser).send_keys(Keys.ARROW_UP).perform()
            pointed = self.wait(lambda: self.browser.find_elements(
                By.CSS_SELECTOR, "#why-list .why-entry.pointed"), "the item's reasons")[0]
            self.assertEqual(pointed.find_element(By.CLASS_NAME, "why-what").text,
                             "Staple: 1 Staple (Top Right)")
            self.assertIn("Binding=LeftBinding rules it out", pointed.text)
            active = self.control("qzfn:314").get_attribute("aria-activedescendant")
            self.assertEqual(self.browser.find_element(By.ID, active).get_attribute(
                "aria-disabled"), "true")
            ActionChains(self.browser).send_keys(Keys.ENTER, Keys.ESCAPE).perform()
            self.assertEqual(self.popup_text("qzfn:314"), "2 Staples (Left)")

            # Print gives the job the command line gives for the same
            # options and choice.
            self.browser.find_element(By.ID, "print").click()
            self.wait(lambda: self.browser.find_element(By.ID, "printed").is_displayed(),
                      "what was printed")
            line = server.run_pdehost(
                "--collate", "on", "--paper", "A5", "--duplex", "long-edge",
                "--installed", "HolePunchUnit=None", "pane", "finishing",
                "set", "Staple=2 Staples (Left)", "print", "--lp")
            self.assertEqual(line.returncode, 0, line.stderr)
            self.assertEqual(self.browser.find_element(By.ID, "printed-lp").text,
                             line.stdout.strip())
            self.assertNotIn("stale", self.browser.find_element(
                By.ID, "printed").get_attribute("class"))
            self.check_fits(1024, 768, "dialog-1024x768")
            self.check_fits(800, 600, "dialog-800")

            # Anything changed after Print leaves what was printed marked
            # out of date.
            self.choose_by_mouse("option:duplex", "Short-Edge Binding")
            self.wait(lambda: "stale" in self.browser.find_element(
                By.ID, "printed").get_attribute("class"), "the print marked out of date")
            self.assertIn("out of date", self.browser.find_element(By.ID, "printed-heading").text)
            server.stop_cleanly(self)


class PageInFrench(PageTest):
    def pane_title(self):
        return self.browser.find_element(By.CSS_SELECTOR, '[data-id="pane-menu"] .popup-text').text

    def test_the_language_chosen_shows_the_panes_and_the_ppd_in_it_for_the_tab(self):
        with DialogServer(options.pdehost, "--collate", "on") as server:
            self.browser.get(server.url)
            self.wait(lambda: self.current() == "finishing", "the Finishing pane")
            self.assertEqual(self.pane_title(), "Finishing")
            Select(self.browser.find_element(By.ID, "language")).select_by_value("fr")
            self.wait(lambda: self.pane_title() == "Finition", "the pane in French")
            self.assertEqual(self.browser.find_element(By.TAG_NAME, "html").get_attribute("lang"),
                             "fr")
            label = self.browser.find_element(By.CSS_SELECTOR, '#pane [data-label-for="qzfn:314"]')
            self.assertIn("Agrafage", label.text)

            # An item in the PPD's French is chosen as its option.
            self.control("qzfn:314").click()
            menu = self.browser.find_element(By.CSS_SELECTOR, '.menu[data-for="qzfn:314"]')
            menu.find_element(By.XPATH, './li[text()="2 agrafes (\u00e0 gauche)"]').click()
            self.wait(lambda: self.popup_text("qzfn:314") == "2 agrafes (\u00e0 gauche)",
                      "the staple chosen")
            dialog = self.browser.execute_script("return sessionStorage.getItem('r4400-dialog')")
            staple = next(c for c in server.state(dialog)["pane"]["controls"]
                          if c["keyword"] == "Staple")
            self.assertEqual(staple["items"][staple["value"] - 1]["option"], "DualLeft")

            # The page's own words are French too, and so are the reasons
            # of the side panel, their keywords and rules as the PPD has them.
            text = lambda element_id: self.browser.find_element(By.ID, element_id).text
            self.assertEqual(text("print"), "Imprimer")
            self.assertEqual(text("why-heading"), "Pourquoi est-ce d\u00e9sactiv\u00e9 ?")
            self.assertEqual(text("options-heading"), "Le dialogue")
            # The Printer Features under their French title, each by its
            # label in the PPD's French.
            self.assertEqual(text("features-heading"), "Fonctions de l'imprimante")
            self.assertIn("Mise en attente du travail", text("features"))
            self.assertEqual(self.browser.find_element(By.ID, "preset-save").text,
                             "Enregistrer comme pr\u00e9r\u00e9glage")
            self.assertIn("Options d'impression", text("options"))
            self.assertIn("Alimentation papier", text("options"))
            self.assertEqual(self.browser.find_element(
                By.CSS_SELECTOR, '[data-id="option:collate"] .popup-text').text, "Activ\u00e9")
            ActionChains(self.browser).move_to_element(self.control("qzfn:314")).perform()
            panel = self.wait(lambda: "origine :" in text("why-list") and text("why-list"),
                              "the staple's reasons in French")
            self.assertIn("Binding=LeftBinding l'exclut", panel)
            self.assertIn("r\u00e8gle : *UIConstraints: *Binding LeftBinding *Staple TopRight", panel)
            self.assertIn("origine : Reliure est Gauche dans le panneau Finition", panel)
            self.assertIn("solution : choisissez pour Reliure autre chose que Gauche dans Finition", panel)

            # The tab keeps its language: over a reload, and for a dialog
            # opened anew in it.
            self.browser.refresh()
            self.wait(lambda: self.current() == "finishing" and self.pane_title() == "Finition"
                      and self.browser.find_element(By.ID, "print").text == "Imprimer",
                      "the pane and the page in French after a reload")
            self.browser.execute_script("sessionStorage.removeItem('r4400-dialog')")
            self.browser.refresh()
            self.wait(lambda: self.current() == "finishing" and self.pane_title() == "Finition",
                      "a new dialog in French")
            self.assertNotEqual(
                self.browser.execute_script("return sessionStorage.getItem('r4400-dialog')"), dialog)
            server.stop_cleanly(self)


# The page's answers held back until the test lets them through, as a slow
# network or a busy server would keep them: fetch wrapped, every answer
# counted from the moment its request leaves.
HOLD_ANSWERS = """
const send = window.fetch;
window.answersOut = 0;
window.heldAnswers = [];
window.fetch = (...args) => {
  window.answersOut += 1;
  return send(...args).then((answer) => new Promise((resolve) => {
    window.answersOut -= 1;
    window.heldAnswers.push(() => resolve(answer));
  }));
};
"""

# Lets the newest answer held through, once every request that left has its
# answer back: answers come to the page newest first. How many are still
# out or held.
RELEASE_NEWEST = """
if (window.answersOut === 0 && window.heldAnswers.length > 0) window.heldAnswers.pop()();
return window.answersOut + window.heldAnswers.length;
"""


class SlowAnswersInThePage(PageTest):
    def held(self):
        return self.browser.execute_script("return window.heldAnswers.length")

    def test_a_late_answer_leaves_the_open_menu_open_and_answers_are_drawn_in_order(self):
        with DialogServer(options.pdehost) as server:
            self.browser.get(server.url)
            self.wait(lambda: self.current() == "finishing", "the Finishing pane")
            dialog = self.browser.execute_script("return sessionStorage.getItem('r4400-dialog')")
            self.browser.execute_script(HOLD_ANSWERS)

            # A5 is chosen; while its answer is on its way the two-sided
            # menu is opened with the keyboard and moved onto Long-Edge.
            self.choose_by_keyboard("option:paper", 1)
            self.wait(lambda: self.held() == 1, "the paper's answer come back")
            self.browser.find_element(By.CSS_SELECTOR, '[data-id="option:duplex"]').send_keys(
                Keys.ARROW_DOWN)
            ActionChains(self.browser).send_keys(Keys.ARROW_DOWN).perform()
            self.browser.execute_script(RELEASE_NEWEST)
            self.wait(lambda: self.idle() and self.side_popup_text("option:paper") == "A5",
                      "paper A5")
            # The answer drawn, the menu is open where it was, and Enter
            # takes the item the keyboard was on.
            self.assertEqual(self.focused_id(), "option:duplex")
            menus = self.browser.find_elements(By.CSS_SELECTOR, '.menu[data-for="option:duplex"]')
            self.assertEqual(len(menus), 1, "the two-sided menu closed under the keyboard")
            active = self.browser.switch_to.active_element.get_attribute("aria-activedescendant")
            self.assertEqual(self.browser.find_element(By.ID, active).text, "Long-Edge Binding")
            ActionChains(self.browser).send_keys(Keys.ENTER).perform()

            # Back to A4 before that answer comes: whatever order the
            # answers come in, the page ends showing both choices, as the
            # dialog has them.
            self.choose_by_keyboard("option:paper", -1)
            self.wait(lambda: self.browser.execute_script(RELEASE_NEWEST) == 0 and self.idle()
                      and self.side_popup_text("option:duplex") == "Long-Edge Binding"
                      and self.side_popup_text("option:paper") == "A4",
                      "long-edge two-sided printing on A4")
            self.assertEqual([self.option(server, dialog, key)["value"]
                              for key in ("paper", "duplex")], ["A4", "long-edge"])
            server.stop_cleanly(self)


FEATURE_RULES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                             "host", "feature_rules.ppd")


class PrinterFeaturesInThePage(PageTest):
    def feature(self, server, dialog, keyword):
        for group in server.state(dialog)["features"]["groups"]:
            for control in group["controls"]:
                if control["keyword"] == keyword:
                    return control["items"][control["value"] - 1]["option"]
        self.fail("the Printer Features have no " + keyword)

    def pointed_item(self, control_id, steps):
        """Opens the popup with the arrow key and moves `steps` items down:
        the entry the keyboard is on."""
        button = self.browser.find_element(By.CSS_SELECTOR, '[data-id="%s"]' % control_id)
        button.send_keys(Keys.ARROW_DOWN)
        ActionChains(self.browser).send_keys(*([Keys.ARROW_DOWN] * steps)).perform()
        active = button.get_attribute("aria-activedescendant")
        return self.browser.find_element(By.ID, active)

    def test_features_are_chosen_and_held_against_the_panes_both_ways(self):
        with DialogServer(options.pdehost, "--ppd", FEATURE_RULES) as server:
            self.browser.get(server.url)
            self.wait(lambda: self.current() == "finishing", "the Finishing pane")
            dialog = self.browser.execute_script("return sessionStorage.getItem('r4400-dialog')")
            self.assertEqual(
                [h.text for h in self.browser.find_elements(By.CSS_SELECTOR, "#features h3")],
                ["General", "Job Information"])

            # The proof copy with the keyboard; the focus stays on its popup.
            self.pointed_item("feature:JCLJobHold", 2)
            ActionChains(self.browser).send_keys(Keys.ENTER).perform()
            self.wait(lambda: self.side_popup_text("feature:JCLJobHold") == "Print One Proof Copy"
                      and self.focused_id() == "feature:JCLJobHold",
                      "the job hold at Proof, the focus on it")
            self.assertEqual(self.feature(server, dialog, "JCLJobHold"), "Proof")

            # Two staples are greyed in the pane for the proof, with the
            # feature's reason in the panel.
            entry = self.pointed_item("qzfn:314", 2)
            self.assertEqual(entry.text, "2 Staples (Left)")
            self.assertEqual(entry.get_attribute("aria-disabled"), "true")
            pointed = self.wait(lambda: self.browser.find_elements(
                By.CSS_SELECTOR, "#why-list .why-entry.pointed"), "the staple's reasons")[0]
            self.assertIn("JCLJobHold=Proof rules it out", pointed.text)
            self.assertIn(
                "from: Job Hold is Print One Proof Copy in the Printer Features pane", pointed.text)
            ActionChains(self.browser).send_keys(Keys.ENTER, Keys.ESCAPE).perform()
            self.assertEqual(self.browser.find_element(
                By.CSS_SELECTOR, '#pane [data-id="qzfn:314"] .popup-text').text, "Off")

            # One staple is taken; toner saving, which staples nothing, is
            # then greyed, its reason read out, and Enter chooses nothing.
            self.pointed_item("qzfn:314", 1)
            ActionChains(self.browser).send_keys(Keys.ENTER).perform()
            self.wait(lambda: self.browser.find_element(
                By.CSS_SELECTOR, '#pane [data-id="qzfn:314"] .popup-text').text ==
                "1 Staple (Top Left)", "one staple")
            entry = self.pointed_item("feature:EcoMode", 1)
            self.assertEqual(entry.text, "On")
            self.assertEqual(entry.get_attribute("aria-disabled"), "true")
            self.assertIn("Staple=TopLeft rules it out",
                          self.browser.execute_script(DESCRIPTION, entry))
            self.wait(lambda: "Staple=TopLeft rules it out" in self.browser.find_element(
                By.ID, "why-list").text, "toner saving's reason in the panel")
            ActionChains(self.browser).send_keys(Keys.ENTER, Keys.ESCAPE).perform()
            self.assertEqual(self.feature(server, dialog, "EcoMode"), "False")

            # Asked all the same, the dialog refuses it with the rule.
            refused = server.on_dialog(dialog, "feature", {"keyword": "EcoMode", "option": "True"},
                                       expect=422)
            self.assertIn("Staple=TopLeft rules it out", refused["error"])
            self.assertEqual([r["reason"]["keyword"] for r in refused["reasons"]], ["Staple"])

            # Print gives the job the command line gives for the same choices.
            self.browser.find_element(By.ID, "print").click()
            self.wait(lambda: self.browser.find_element(By.ID, "printed").is_displayed(),
                      "what was printed")
            line = server.run_pdehost(
                "--ppd", FEATURE_RULES, "-o", "JCLJobHold=Proof", "-o", "Staple=TopLeft",
                "print", "--lp")
            self.assertEqual(line.returncode, 0, line.stderr)
            self.assertEqual(self.browser.find_element(By.ID, "printed-lp").text,
                             line.stdout.strip())
            os.makedirs(options.screenshots, exist_ok=True)
            self.assertTrue(self.browser.save_screenshot(
                os.path.join(options.screenshots, "printer-features.png")))
            server.stop_cleanly(self)


if __name__ == "__main__":
    profile = tempfile.mkdtemp(prefix="pdehost-chromium-")
    BROWSER, why_not = start_browser(profile)
    if BROWSER is None:
        print("serve_browser_test: skipped: " + why_not, file=sys.stderr)
        shutil.rmtree(profile, ignore_errors=True)
        sys.exit(SKIPPED)
    try:
        result = unittest.main(verbosity=2, exit=False).result
    finally:
        BROWSER.quit()
        shutil.rmtree(profile, ignore_errors=True)
    sys.exit(0 if result.wasSuccessful() else 1)
