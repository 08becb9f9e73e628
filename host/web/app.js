// The print dialog's page: opens a dialog for this browser session (or
// takes up the one it had before a reload), sends every click to pdehost,
// and draws the dialog again from each answer.

import { ApiError, DialogApi } from "./dialog_api.js";
import { drawPane, drawReasons, hideTooltip } from "./pane_view.js";
import { closeMenu, popupButton } from "./popup_menu.js";

const kSessionKey = "r4400-dialog";
// Often enough that an open page keeps its dialog from being closed as idle.
const kHeartbeatMs = 60 * 1000;

const $ = (id) => document.getElementById(id);

let api = null;
let state = null;

function say(text, isError = false) {
  const message = $("message");
  message.textContent = text;
  message.classList.toggle("error", isError);
}

function render(next) {
  state = next;
  closeMenu();
  hideTooltip();
  renderPaneMenu();
  renderPresets();
  if (state.pane) {
    drawPane($("pane"), state.pane, $("why-list"), choose);
    drawReasons($("why-list"), state.pane);
  }
  renderSettings();
  renderWarnings();
  renderSummary();
  renderPrinted();
  // At a queue, Print sends the document chosen; without one it saves the
  // settings alone.
  $("document-choice").hidden = !state.queue;
  $("dialog").setAttribute("aria-busy", "false");
  $("dialog").dataset.current = state.current || "";
}

function renderPaneMenu() {
  const usable = state.panes;
  const chosen = usable.findIndex((pane) => pane.name === state.current) + 1;
  const menu = popupButton({
    id: "pane-menu",
    label: "Pane",
    items: usable.map((pane) => ({ text: pane.title, enabled: pane.usable })),
    chosen,
    enabled: true,
    onChoose: (index) => act(() => api.showPane(usable[index - 1].name)),
  });
  $("pane-menu").replaceChildren(menu);
}

function renderPresets() {
  const names = state.presets;
  const items = [{ text: "Standard", enabled: false }, ...names.map((name) => ({ text: name, enabled: true }))];
  const chosen = state.preset && names.includes(state.preset) ? names.indexOf(state.preset) + 2 : 1;
  const menu = popupButton({
    id: "preset-menu",
    label: "Presets",
    items,
    chosen,
    enabled: names.length > 0,
    onChoose: (index) => {
      const name = names[index - 2];
      act(() => api.loadPreset(name), `Preset "${name}" loaded.`);
    },
  });
  $("preset-menu").replaceChildren(menu);
  $("preset-delete").disabled = !(state.preset && names.includes(state.preset));
}

function fact(list, term, value) {
  const dt = document.createElement("dt");
  dt.textContent = term;
  const dd = document.createElement("dd");
  dd.textContent = value;
  list.append(dt, dd);
}

function renderSettings() {
  const list = $("settings-list");
  list.replaceChildren();
  const s = state.settings;
  const unset = "not set";
  fact(list, "Paper", s.paper ?? "the PPD's default");
  if (s.scaleToPaper) fact(list, "Scale to paper", s.scaleToPaper);
  fact(list, "Two-sided", s.duplex ?? unset);
  fact(list, "Collate", s.collate === null ? unset : s.collate ? "on" : "off");
  fact(list, "Paper feed", s.feed ?? unset);
  if (s.installed.length === 0) fact(list, "Installed", "the PPD names no equipment");
  for (const unit of s.installed) {
    const option = unit.text && unit.text !== unit.option ? `${unit.option} (${unit.text})` : unit.option;
    fact(list, unit.keyword, unit.chosen ? `${option}, as given` : `${option}, the PPD's default`);
  }
  fact(list, "Print saves to", state.saveTo ?? "nowhere (no --settings FILE --save)");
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
  $("printed-ppd").textContent = Object.entries(printed.ppd)
    .map(([keyword, option]) => `${keyword}=${option}`)
    .join("\n");
  $("printed-lp").textContent = printed.lp.join(" ");
  $("printed-saved").textContent = printed.saved
    ? `Print settings saved to ${printed.saved}`
    : "Print settings not saved (pdehost was started without --settings FILE --save).";
  $("download").href = api.settingsAddress();
  $("printed-job").hidden = !printed.job;
  $("printed-job").textContent = printed.job ? `Sent to ${state.queue} as job ${printed.job}.` : "";
}

// Runs one request; a refusal is said and changes nothing on the page, a
// dialog closed as idle is opened anew.
async function act(request, done = "") {
  try {
    render(await request());
    say(done);
  } catch (error) {
    if (error instanceof ApiError && error.status === 404 && /no such dialog/.test(error.message)) {
      say("This dialog was closed after a time without use; a new one was opened.", true);
      await start(true);
      return;
    }
    say(error.message, true);
  }
}

function choose(control, item) {
  act(() => api.choose(control.id, item));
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
    const opened = await DialogApi.open();
    api = opened.api;
    sessionStorage.setItem(kSessionKey, api.name);
    render(opened.state);
  } catch (error) {
    say(error.message, true);
  }
}

$("print").addEventListener("click", () => {
  const file = state && state.queue ? $("document").files[0] : undefined;
  if (file) act(() => api.printDocument(file), `Printed ${file.name}.`);
  else act(() => api.print(), "Printed.");
});
$("preset-save").addEventListener("click", () => {
  const name = $("preset-name").value.trim();
  act(() => api.savePreset(name), `Saved as preset "${name}".`);
});
$("preset-delete").addEventListener("click", () => {
  const name = state && state.preset;
  if (name) act(() => api.deletePreset(name), `Preset "${name}" deleted.`);
});
setInterval(() => {
  if (api) api.state().catch(() => {});
}, kHeartbeatMs);

start();
