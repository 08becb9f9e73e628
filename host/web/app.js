// The print dialog's page: opens a dialog for this browser session (or
// takes up the one it had before a reload), sends every click to pdehost,
// and draws the dialog again from each answer.

import { ApiError, DialogApi } from "./dialog_api.js";
import { drawFeatures, featureControls, featureKey } from "./features_view.js";
import { drawOptions, optionKey } from "./options_view.js";
import { descriptionId, drawDescriptions, drawPane, drawReasons, hideTooltip } from "./pane_view.js";
import { closeMenu, openMenuAt, popupButton, reopenMenu } from "./popup_menu.js";
import { useWords, word, wordPage } from "./page_words.js";

const kSessionKey = "r4400-dialog";
// The language chosen in this tab, over the one the browser asks for.
const kLanguageKey = "r4400-language";
// Often enough that an open page keeps its dialog from being closed as idle.
const kHeartbeatMs = 60 * 1000;

const $ = (id) => document.getElementById(id);

let api = null;
let state = null;
// The last refusal, until the next answer: {key, message, reasons}.
let refusal = null;
// What the reasons panel explains: the control the pointer went onto since
// the focus last moved, else the one in focus.
let pointed = null;
let focused = null;

function say(text, isError = false) {
  const message = $("message");
  message.textContent = text;
  message.classList.toggle("error", isError);
}

// The control an element belongs to, by its data-id.
function controlKey(element) {
  const control = element && element.closest ? element.closest("[data-id]") : null;
  return control ? control.dataset.id : null;
}

// Draws the whole page from the dialog's state. The control that had the
// focus has it again, so that a choice made with the keyboard leaves it
// where it was, and a menu that was open is open again on the same item:
// an answer that comes while the user is choosing from another popup
// leaves them choosing.
function render(next, refused = null) {
  const hadFocus = controlKey(document.activeElement);
  const hadMenu = openMenuAt();
  state = next;
  refusal = refused;
  useWords(state.words);
  wordPage(document);
  closeMenu();
  hideTooltip();
  renderPaneMenu();
  renderLanguages();
  renderPresets();
  if (state.pane) drawPane($("pane"), state.pane, choose, point);
  drawDescriptions($("descriptions"), state.pane);
  renderOptions();
  renderFeatures();
  renderWarnings();
  renderSummary();
  renderPrinted();
  // At a queue, Print sends the document chosen; without one it saves the
  // settings alone.
  $("document-choice").hidden = !state.queue;
  if (hadFocus) {
    const again = document.querySelector(`[data-id="${CSS.escape(hadFocus)}"]`);
    if (again) again.focus();
  }
  reopenMenu(hadMenu);
  renderReasons();
  $("dialog").setAttribute("aria-busy", String(pending > 0));
  $("dialog").dataset.current = state.current || "";
}

function renderReasons() {
  if (!state) return;
  const key = pointed ?? focused;
  $("why-panel").dataset.key = key ?? "";
  drawReasons($("why-list"), reasonsView(key), key, refusal);
}

// What the reasons panel looks in: the Printer Features for one of them,
// else the pane.
function reasonsView(key) {
  if (!key || !key.startsWith("feature:") || !state.features) return state.pane;
  return { title: state.features.title, controls: featureControls(state.features) };
}

// Where the pointer was last, and where it was when the focus last moved.
let mouseAt = null;
let mouseAtFocus = null;

function point(key, via = "pointer") {
  // A control drawn anew under a pointer at rest is not pointed at: the
  // pointer counts once it moved since the focus did.
  const resting = mouseAt && mouseAtFocus && mouseAt[0] === mouseAtFocus[0] && mouseAt[1] === mouseAtFocus[1];
  if (via === "pointer" && resting) return;
  pointed = key;
  renderReasons();
}

function renderPaneMenu() {
  const usable = state.panes;
  const chosen = usable.findIndex((pane) => pane.name === state.current) + 1;
  const menu = popupButton({
    id: "pane-menu",
    label: word("page.pane"),
    items: usable.map((pane) => ({ text: pane.title, enabled: pane.usable })),
    chosen,
    enabled: true,
    onChoose: (index) => act(() => api.showPane(usable[index - 1].name)),
  });
  $("pane-menu").replaceChildren(menu);
}

// Each language in its own words ("français", "日本語"), as menus of
// languages name them.
function languageName(code) {
  try {
    return new Intl.DisplayNames([code.replace("_", "-")], { type: "language" }).of(code.replace("_", "-")) || code;
  } catch {
    return code;
  }
}

function renderLanguages() {
  const menu = $("language");
  menu.replaceChildren(
    ...state.languages.map((code) => {
      const option = document.createElement("option");
      option.value = code;
      option.lang = code.replace("_", "-");
      option.textContent = languageName(code);
      return option;
    }),
  );
  menu.value = state.language;
  document.documentElement.lang = state.language.replace("_", "-");
}

function renderPresets() {
  const names = state.presets;
  const items = [{ text: word("page.standard"), enabled: false }, ...names.map((name) => ({ text: name, enabled: true }))];
  const chosen = state.preset && names.includes(state.preset) ? names.indexOf(state.preset) + 2 : 1;
  const menu = popupButton({
    id: "preset-menu",
    label: word("page.presets"),
    items,
    chosen,
    enabled: names.length > 0,
    onChoose: (index) => {
      const name = names[index - 2];
      act(() => api.loadPreset(name), word("page.done-preset-loaded", { name }));
    },
  });
  $("preset-menu").replaceChildren(menu);
  $("preset-delete").disabled = !(state.preset && names.includes(state.preset));
}

function renderOptions() {
  drawOptions($("options"), state.options, (option, value) => setOption(option, value), point);
  const facts = [];
  if (state.scaleToPaper) facts.push(word("page.scaled", { paper: state.scaleToPaper }));
  facts.push(state.saveTo ? word("page.saves-to", { path: state.saveTo }) : word("page.saves-nowhere"));
  $("options-facts").textContent = facts.join(" ");
  // A refused option says why to whoever reaches it, as a disabled control does.
  if (refusal && refusal.key.startsWith("option:")) {
    const button = document.querySelector(`[data-id="${CSS.escape(refusal.key)}"]`);
    const words = document.createElement("span");
    words.id = descriptionId(refusal.key);
    words.textContent = word("page.refused", { message: refusal.message });
    $("descriptions").append(words);
    if (button) button.setAttribute("aria-describedby", `${words.id} ${button.getAttribute("aria-describedby")}`);
  }
}

function renderFeatures() {
  $("features-panel").hidden = !state.features;
  // The view's title in the dialog's language, as the server names it.
  if (state.features) $("features-heading").textContent = state.features.title;
  drawFeatures($("features"), $("descriptions"), state.features, chooseFeature, point);
  // A refused feature says why to whoever reaches it, as a refused option does.
  if (refusal && refusal.key.startsWith("feature:")) {
    const button = document.querySelector(`[data-id="${CSS.escape(refusal.key)}"]`);
    const words = document.createElement("span");
    words.id = descriptionId(refusal.key);
    words.textContent = word("page.refused", { message: refusal.message });
    $("descriptions").append(words);
    if (button) button.setAttribute("aria-describedby", words.id);
  }
}

function renderWarnings() {
  const changes = state.changes;
  const failures = state.failures;
  $("warnings").hidden = changes.length === 0 && failures.length === 0;
  const list = $("warning-list");
  list.replaceChildren();
  for (const change of changes) {
    const entry = document.createElement("li");
    entry.textContent = `${change.pane}: ${change.keyword} ${change.from} \u2192 ${change.to}: ${change.why}`;
    list.append(entry);
  }
  for (const failure of failures) {
    const entry = document.createElement("li");
    entry.textContent = failure;
    list.append(entry);
  }
}

function renderSummary() {
  const box = $("summary");
  box.replaceChildren();
  for (const pane of state.summary) {
    const title = document.createElement("h3");
    title.textContent = pane.pane;
    const table = document.createElement("table");
    for (const item of pane.items) {
      const row = table.insertRow();
      row.insertCell().textContent = item.title;
      row.insertCell().textContent = item.value;
    }
    box.append(title, table);
  }
}

function renderPrinted() {
  const printed = state.printed;
  $("printed").hidden = !printed;
  if (!printed) return;
  // What was printed stays to be read, marked as no longer the dialog's job.
  $("printed").classList.toggle("stale", !printed.current);
  $("printed-heading").textContent = word(printed.current ? "page.printed" : "page.printed-stale");
  $("printed-ppd").textContent = Object.entries(printed.ppd)
    .map(([keyword, option]) => `${keyword}=${option}`)
    .join("\n");
  $("printed-lp").textContent = printed.lp.join(" ");
  $("printed-saved").textContent = printed.saved
    ? word("page.saved-to", { path: printed.saved })
    : word("page.not-saved");
  $("download").href = api.settingsAddress();
  $("printed-job").hidden = !printed.job;
  $("printed-job").textContent = printed.job ? word("page.sent", { queue: state.queue, job: printed.job }) : "";
}

// The requests made and not yet answered and drawn, and the end of the
// last one.
let pending = 0;
let lastRequest = Promise.resolve();

// Runs one request after those made before it: each answer is drawn before
// the next request leaves, so that an answer that comes late is never drawn
// over a later one, and each choice is made on the dialog as the one
// before it left it. The dialog is busy until the last is drawn.
function act(request, done = "", key = null) {
  pending += 1;
  $("dialog").setAttribute("aria-busy", "true");
  const run = lastRequest.then(() => perform(request, done, key));
  // A request that failed in a way perform did not foresee still lets the
  // next go.
  lastRequest = run.catch(() => {}).then(() => {
    pending -= 1;
    if (pending === 0 && state) $("dialog").setAttribute("aria-busy", "false");
  });
  return run;
}

// One request; a refusal is said, its reasons shown for the control it
// concerns (key), and changes nothing else on the page; a dialog closed as
// idle is opened anew.
async function perform(request, done, key) {
  try {
    render(await request());
    say(done);
  } catch (error) {
    if (error instanceof ApiError && error.code === "no-such-dialog") {
      say(word("page.reopened"), true);
      await start(true);
      return;
    }
    if (error instanceof ApiError && key && state) {
      render(state, { key, message: error.message, reasons: error.reasons });
    }
    say(error.message, true);
  }
}

function choose(control, item) {
  act(() => api.choose(control.id, item), "", control.id);
}

function chooseFeature(control, item) {
  act(() => api.chooseFeature(control.keyword, item.option), "", featureKey(control.keyword));
}

function setOption(option, value) {
  act(() => api.setOption(option.id, value), "", optionKey(option));
}

async function start(fresh = false) {
  const kept = fresh ? null : sessionStorage.getItem(kSessionKey);
  if (kept) {
    try {
      api = new DialogApi(kept);
      render(await api.state());
      return;
    } catch {
      // Closed while away: a new one below.
    }
  }
  try {
    let opened;
    try {
      opened = await DialogApi.open(sessionStorage.getItem(kLanguageKey));
    } catch (error) {
      // A language the panes no longer speak: the browser's, as at first.
      if (!(error instanceof ApiError && error.code === "bad-language")) throw error;
      sessionStorage.removeItem(kLanguageKey);
      opened = await DialogApi.open();
    }
    api = opened.api;
    sessionStorage.setItem(kSessionKey, api.name);
    render(opened.state);
  } catch (error) {
    say(error.message, true);
  }
}

$("language").addEventListener("change", (event) => {
  const language = event.target.value;
  act(async () => {
    const next = await api.setLanguage(language);
    sessionStorage.setItem(kLanguageKey, language);
    return next;
  });
});
$("print").addEventListener("click", () => {
  const file = state && state.queue ? $("document").files[0] : undefined;
  if (file) act(() => api.printDocument(file), word("page.done-printed-file", { file: file.name }));
  else act(() => api.print(), word("page.done-printed"));
});
$("preset-save").addEventListener("click", () => {
  const name = $("preset-name").value.trim();
  act(() => api.savePreset(name), word("page.done-preset-saved", { name }));
});
$("preset-delete").addEventListener("click", () => {
  const name = state && state.preset;
  if (name) act(() => api.deletePreset(name), word("page.done-preset-deleted", { name }));
});
// Whichever moved last, the focus or the pointer, is what the panel explains.
document.addEventListener("focusin", (event) => {
  focused = controlKey(event.target);
  pointed = null;
  mouseAtFocus = mouseAt;
  renderReasons();
});
// Heard before any control hears the pointer come onto it.
for (const kind of ["mouseover", "mousemove"]) {
  document.addEventListener(kind, (event) => {
    mouseAt = [event.clientX, event.clientY];
  }, true);
}
document.addEventListener("focusout", (event) => {
  if (!event.relatedTarget) {
    focused = null;
    renderReasons();
  }
});
setInterval(() => {
  if (api) api.state().catch(() => {});
}, kHeartbeatMs);

start();
