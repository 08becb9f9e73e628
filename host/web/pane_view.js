// Drawing a pane as the dialog laid it out: each label, popup and checkbox
// at the bounds the pane gave it, in the pane's own width and height; and
// the reasons behind every disabled control and item: by the pointer, in
// the side panel for the control in focus or under the pointer, and as
// each disabled control's description for whoever cannot see it greyed.

import { popupButton } from "./popup_menu.js";
import { word } from "./page_words.js";

// Bounds are [top, left, bottom, right] in the pane's coordinates.
function place(element, bounds) {
  const [top, left, bottom, right] = bounds;
  element.style.top = `${top}px`;
  element.style.left = `${left}px`;
  element.style.width = `${right - left}px`;
  element.style.height = `${bottom - top}px`;
}

// What the side panel and the tooltip call a control or one of its items.
function whatIs(control, item) {
  return item ? `${control.label}: ${item.text}` : control.label;
}

// The key of a disabled thing in the side panel; a control's own key is its id.
function reasonKey(control, index) {
  return index ? `${control.id}#${index}` : control.id;
}

// The id of the element that describes a control: its reasons in words.
export function descriptionId(key) {
  return `why-${key}`;
}

let tooltip = null;

function withFix(reason) {
  return reason.fix ? `${reason.text}; ${reason.fix}` : reason.text;
}

// The first reason and its fix. A control greyed for want of choices says
// why its first greyed item is, as pdehost does when it refuses a choice.
function firstReasonText(reasons, control) {
  const first = reasons[0];
  let text = withFix(first);
  if (first.source === "choices" && control) {
    const item = (control.items || []).find((entry) => !entry.enabled && entry.reasons.length);
    if (item) text = `${first.text}; "${item.text}": ${withFix(item.reasons[0])}`;
  }
  return text;
}

function tooltipText(reasons, control) {
  const more = reasons.length - 1;
  const text = firstReasonText(reasons, control);
  return more > 0 ? word("page.more-in-panel", { text, count: more }) : text;
}

function showTooltip(anchor, reasons, control = null) {
  hideTooltip();
  if (!reasons || reasons.length === 0) return;
  tooltip = document.createElement("div");
  tooltip.className = "tooltip";
  tooltip.setAttribute("role", "tooltip");
  tooltip.textContent = tooltipText(reasons, control);
  const box = anchor.getBoundingClientRect();
  // Kept inside the page's width: a tooltip is never a reason to scroll sideways.
  const left = Math.max(0, Math.min(box.left + 12, document.documentElement.clientWidth - 370));
  tooltip.style.left = `${left + window.scrollX}px`;
  tooltip.style.top = `${box.bottom + window.scrollY + 4}px`;
  document.body.append(tooltip);
}

export function hideTooltip() {
  if (tooltip) tooltip.remove();
  tooltip = null;
}

// Reports to onPoint which control the pointer is on and which has the
// focus: the side panel follows them.
function follow(element, control, onPoint) {
  element.addEventListener("mouseenter", () => {
    if (!control.enabled) showTooltip(element, control.reasons, control);
    onPoint(control.id, "pointer");
  });
  element.addEventListener("mouseleave", () => {
    hideTooltip();
    onPoint(null, "pointer");
  });
}

// Draws the pane into container. onChoose(control, item) is called with
// the control and the item as `set LABEL=ITEM` takes them; onPoint(key or
// null, "pointer" or "keyboard") hears what the pointer, or the arrow keys
// in an open menu, are on.
export function drawPane(container, pane, onChoose, onPoint) {
  hideTooltip();
  container.replaceChildren();
  container.style.width = `${pane.width}px`;
  container.style.height = `${pane.height}px`;
  container.dataset.pane = pane.title;
  for (const control of pane.controls) {
    let element;
    if (control.kind === "popup") {
      if (control.labelBounds) {
        const label = document.createElement("div");
        label.className = "label" + (control.enabled ? "" : " disabled");
        label.dataset.labelFor = control.id;
        label.textContent = `${control.label}:`;
        label.title = control.label;
        place(label, control.labelBounds);
        container.append(label);
      }
      element = popupButton({
        id: control.id,
        label: control.label,
        items: control.items,
        chosen: control.value,
        enabled: control.enabled,
        onChoose: (index) => onChoose(control, control.items[index - 1].text),
        onPoint: (index, entry, via) => {
          const item = index ? control.items[index - 1] : null;
          if (item && !item.enabled) {
            showTooltip(entry, item.reasons);
            onPoint(reasonKey(control, index), via);
          } else {
            hideTooltip();
            onPoint(index ? control.id : null, via);
          }
        },
      });
    } else {
      element = document.createElement("div");
      element.className = "checkbox" + (control.enabled ? "" : " disabled");
      element.dataset.id = control.id;
      element.setAttribute("role", "checkbox");
      element.setAttribute("aria-checked", String(control.value === 1));
      element.setAttribute("aria-disabled", String(!control.enabled));
      element.setAttribute("aria-label", control.label);
      element.title = control.label;
      element.tabIndex = 0;
      const mark = document.createElement("span");
      mark.className = "box";
      const text = document.createElement("span");
      text.className = "checkbox-text";
      text.textContent = control.label;
      element.append(mark, text);
      const toggle = () => {
        if (control.enabled) onChoose(control, control.value === 1 ? "off" : "on");
      };
      element.addEventListener("click", toggle);
      element.addEventListener("keydown", (event) => {
        if (event.key === " " || event.key === "Enter") {
          event.preventDefault();
          toggle();
        }
      });
    }
    place(element, control.bounds);
    element.dataset.keyword = control.keyword || "";
    if (!control.enabled) element.setAttribute("aria-describedby", descriptionId(control.id));
    follow(element, control, onPoint);
    container.append(element);
  }
}

// The words that describe each disabled control of the pane, one hidden
// element each, for the controls' aria-describedby.
export function drawDescriptions(container, pane) {
  container.replaceChildren();
  for (const control of pane ? pane.controls : []) {
    if (control.enabled) continue;
    const words = document.createElement("span");
    words.id = descriptionId(control.id);
    words.textContent = control.reasons.length
      ? word("page.disabled", { reason: firstReasonText(control.reasons, control) })
      : word("page.no-reason");
    container.append(words);
  }
}

function reasonBlock(reason) {
  const block = document.createElement("div");
  block.className = "why-reason";
  const text = document.createElement("div");
  text.textContent = reason.text;
  block.append(text);
  if (reason.rule) {
    const rule = document.createElement("div");
    rule.className = "why-rule";
    rule.textContent = `${word("page.rule")} ${reason.rule}`;
    block.append(rule);
  }
  if (reason.from) {
    const from = document.createElement("div");
    from.className = "why-from";
    from.textContent = `${word("page.from")} ${reason.from}`;
    block.append(from);
  }
  if (reason.fix) {
    const fix = document.createElement("div");
    fix.className = "why-fix";
    fix.textContent = `${word("page.fix")} ${reason.fix}`;
    block.append(fix);
  }
  return block;
}

function entry(key, what, reasons) {
  const item = document.createElement("li");
  item.className = "why-entry";
  item.dataset.key = key;
  const title = document.createElement("div");
  title.className = "why-what";
  title.textContent = what;
  item.append(title);
  if (reasons.length === 0) item.append(reasonBlock({ text: word("page.no-reason-given") }));
  for (const reason of reasons) item.append(reasonBlock(reason));
  return item;
}

// The reasons of one control of the pane: the control's own and those of
// each disabled item, the item pointed at (key "id#n") marked. A refusal
// of that control ({key, message, reasons}) comes first.
export function drawReasons(list, pane, key, refusal) {
  list.replaceChildren();
  const id = key ? key.split("#")[0] : null;
  if (refusal && refusal.key === id) {
    const refused = document.createElement("li");
    refused.className = "why-entry refused";
    refused.dataset.key = id;
    const title = document.createElement("div");
    title.className = "why-what";
    title.textContent = word("page.refused", { message: refusal.message });
    refused.append(title);
    for (const change of refusal.reasons)
      if (change.reason) refused.append(reasonBlock(change.reason));
    list.append(refused);
  }
  const control = pane && id ? pane.controls.find((c) => c.id === id) : null;
  if (control) {
    if (!control.enabled) list.append(entry(control.id, whatIs(control, null), control.reasons));
    (control.items || []).forEach((item, position) => {
      if (item.enabled) return;
      const added = entry(reasonKey(control, position + 1), whatIs(control, item), item.reasons);
      if (key === added.dataset.key) added.classList.add("pointed");
      list.append(added);
    });
  }
  if (list.children.length) return true;
  const none = document.createElement("li");
  none.className = "why-entry none";
  const disabled = pane ? pane.controls.filter((c) => !c.enabled).length : 0;
  none.textContent = control
    ? word("page.nothing-disabled", { label: control.label })
    : word("page.point-at", { count: disabled });
  list.append(none);
  return false;
}
