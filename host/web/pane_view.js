// Drawing a pane as the dialog laid it out: each label, popup and checkbox
// at the bounds the pane gave it, in the pane's own width and height; and
// the reasons behind every disabled control and item, on hover and in the
// side panel.

import { popupButton } from "./popup_menu.js";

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

// The key of a disabled thing in the side panel.
function reasonKey(control, index) {
  return index ? `${control.id}#${index}` : control.id;
}

let tooltip = null;

function withFix(reason) {
  return reason.fix ? `${reason.text}; ${reason.fix}` : reason.text;
}

// The first reason and its fix. A control greyed for want of choices says
// why its first greyed item is, as pdehost does when it refuses a choice.
function tooltipText(reasons, control) {
  const first = reasons[0];
  let text = withFix(first);
  if (first.source === "choices" && control) {
    const item = (control.items || []).find((entry) => !entry.enabled && entry.reasons.length);
    if (item) text = `${first.text}; "${item.text}": ${withFix(item.reasons[0])}`;
  }
  const more = reasons.length - 1;
  return more > 0 ? `${text} (and ${more} more in the panel)` : text;
}

function showTooltip(anchor, reasons, control = null) {
  hideTooltip();
  if (!reasons || reasons.length === 0) return;
  tooltip = document.createElement("div");
  tooltip.className = "tooltip";
  tooltip.setAttribute("role", "tooltip");
  tooltip.textContent = tooltipText(reasons, control);
  const box = anchor.getBoundingClientRect();
  tooltip.style.left = `${box.left + window.scrollX + 12}px`;
  tooltip.style.top = `${box.bottom + window.scrollY + 4}px`;
  document.body.append(tooltip);
}

export function hideTooltip() {
  if (tooltip) tooltip.remove();
  tooltip = null;
}

// Marks the side panel's entry for key (null: none) and brings it in view.
function pointAt(list, key) {
  for (const entry of list.querySelectorAll(".why-entry.pointed")) entry.classList.remove("pointed");
  if (!key) return;
  const entry = list.querySelector(`.why-entry[data-key="${CSS.escape(key)}"]`);
  if (entry) {
    entry.classList.add("pointed");
    entry.scrollIntoView({ block: "nearest" });
  }
}

// Hovering a disabled thing shows its first reason by it and its entry in
// the side panel.
function explainOnHover(element, control, key, whyList) {
  element.addEventListener("mouseenter", () => {
    showTooltip(element, control.reasons, control);
    pointAt(whyList, key);
  });
  element.addEventListener("mouseleave", () => {
    hideTooltip();
    pointAt(whyList, null);
  });
}

// Draws the pane into container. onChoose(control, item) is called with
// the control and the item as `set LABEL=ITEM` takes them.
export function drawPane(container, pane, whyList, onChoose) {
  hideTooltip();
  container.replaceChildren();
  container.style.width = `${pane.width}px`;
  container.style.height = `${pane.height}px`;
  container.dataset.pane = pane.title;
  for (const control of pane.controls) {
    if (control.kind === "popup") {
      if (control.labelBounds) {
        const label = document.createElement("div");
        label.className = "label" + (control.enabled ? "" : " disabled");
        label.dataset.labelFor = control.id;
        label.textContent = `${control.label}:`;
        place(label, control.labelBounds);
        container.append(label);
      }
      const popup = popupButton({
        id: control.id,
        label: control.label,
        items: control.items,
        chosen: control.value,
        enabled: control.enabled,
        onChoose: (index) => onChoose(control, control.items[index - 1].text),
        onPoint: (index, entry) => {
          const item = index ? control.items[index - 1] : null;
          if (item && !item.enabled) {
            showTooltip(entry, item.reasons);
            pointAt(whyList, reasonKey(control, index));
          } else {
            hideTooltip();
            pointAt(whyList, null);
          }
        },
      });
      place(popup, control.bounds);
      popup.dataset.keyword = control.keyword || "";
      if (!control.enabled) explainOnHover(popup, control, reasonKey(control), whyList);
      container.append(popup);
    } else {
      const box = document.createElement("div");
      box.className = "checkbox" + (control.enabled ? "" : " disabled");
      box.dataset.id = control.id;
      box.dataset.keyword = control.keyword || "";
      box.setAttribute("role", "checkbox");
      box.setAttribute("aria-checked", String(control.value === 1));
      box.setAttribute("aria-disabled", String(!control.enabled));
      box.tabIndex = 0;
      const mark = document.createElement("span");
      mark.className = "box";
      const text = document.createElement("span");
      text.textContent = control.label;
      box.append(mark, text);
      place(box, control.bounds);
      const toggle = () => {
        if (control.enabled) onChoose(control, control.value === 1 ? "off" : "on");
      };
      box.addEventListener("click", toggle);
      box.addEventListener("keydown", (event) => {
        if (event.key === " " || event.key === "Enter") {
          event.preventDefault();
          toggle();
        }
      });
      if (!control.enabled) explainOnHover(box, control, reasonKey(control), whyList);
      container.append(box);
    }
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
    rule.textContent = `rule: ${reason.rule}`;
    block.append(rule);
  }
  if (reason.from) {
    const from = document.createElement("div");
    from.className = "why-from";
    from.textContent = `from: ${reason.from}`;
    block.append(from);
  }
  if (reason.fix) {
    const fix = document.createElement("div");
    fix.className = "why-fix";
    fix.textContent = `fix: ${reason.fix}`;
    block.append(fix);
  }
  return block;
}

// Every disabled control and item of the pane, each with all its reasons
// and what lifts them.
export function drawReasons(list, pane) {
  list.replaceChildren();
  const add = (control, item, index, reasons) => {
    const entry = document.createElement("li");
    entry.className = "why-entry";
    entry.dataset.key = reasonKey(control, index);
    const what = document.createElement("div");
    what.className = "why-what";
    what.textContent = whatIs(control, item);
    entry.append(what);
    if (reasons.length === 0) entry.append(reasonBlock({ text: "the pane gave no reason" }));
    for (const reason of reasons) entry.append(reasonBlock(reason));
    list.append(entry);
  };
  for (const control of pane.controls) {
    if (!control.enabled) add(control, null, 0, control.reasons);
    (control.items || []).forEach((item, position) => {
      if (!item.enabled) add(control, item, position + 1, item.reasons);
    });
  }
  if (!list.children.length) {
    const none = document.createElement("li");
    none.className = "why-entry";
    none.textContent = "Nothing in this pane is disabled.";
    list.append(none);
  }
}
