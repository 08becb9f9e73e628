// The dialog's own options beside the pane: each drawn from the list the
// server sends (its label, the choices the PPD offers, the value in force
// and where that comes from), grouped as the server groups them, so that
// an option the server adds shows without a change here.

import { popupButton } from "./popup_menu.js";

const kSourceWords = {
  page: "chosen here",
  given: "given to pdehost",
  saved: "from the saved settings",
  default: "the PPD's default",
  unset: "not set: the print server assumes the PPD's default",
};

// The key of an option's control, as the reasons panel and the focus know it.
export function optionKey(option) {
  return `option:${option.id}`;
}

// Draws options into container. onChoose(option, value) is called with a
// value of option.choices; onPoint(key or null) hears which option the
// pointer is on.
export function drawOptions(container, options, onChoose, onPoint) {
  container.replaceChildren();
  let list = null;
  let group = null;
  for (const option of options) {
    if (option.group !== group) {
      group = option.group;
      const heading = document.createElement("h3");
      heading.textContent = group === "Dialog" ? "Print options" : group;
      list = document.createElement("div");
      list.className = "options";
      container.append(heading, list);
    }
    const key = optionKey(option);
    const label = document.createElement("span");
    label.className = "option-label";
    label.id = `label-${key}`;
    label.textContent = option.label;
    const chosen = option.choices.findIndex((choice) => choice.value === option.value) + 1;
    const slot = document.createElement("span");
    slot.className = "option-slot";
    const button = popupButton({
      id: key,
      label: option.label,
      items: option.choices.map((choice) => ({ text: choice.text, enabled: true })),
      chosen,
      placeholder: "Not set",
      enabled: true,
      onChoose: (index) => onChoose(option, option.choices[index - 1].value),
    });
    button.dataset.keyword = option.keyword;
    button.addEventListener("mouseenter", () => onPoint(key));
    button.addEventListener("mouseleave", () => onPoint(null));
    const source = document.createElement("span");
    source.className = "option-source";
    source.id = `source-${key}`;
    source.textContent =
      option.source === "unset" && option.defaultText
        ? `not set: the print server assumes ${option.defaultText}, the PPD's default`
        : kSourceWords[option.source] ?? option.source;
    button.setAttribute("aria-describedby", source.id);
    slot.append(button, source);
    list.append(label, slot);
  }
}
