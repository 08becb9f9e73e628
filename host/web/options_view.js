// The dialog's own options beside the pane: each drawn from the list the
// server sends (its label, the choices the PPD offers, the value in force
// and where that comes from), grouped as the server groups them, so that
// an option the server adds shows without a change here.

import { popupButton } from "./popup_menu.js";
import { word } from "./page_words.js";

// Where an option's value comes from, and the server's groups, in the
// page's words.
const kSourceWords = {
  page: "page.source-page",
  given: "page.source-given",
  saved: "page.source-saved",
  default: "page.source-default",
  unset: "page.source-unset",
};
const kGroupWords = { Dialog: "page.print-options", "Installed Options": "page.installed-options" };
// The dialog's own options by id, and the collation's two values: the
// server names them in English, the PPD's texts are its own.
const kOptionWords = {
  paper: "page.option-paper",
  duplex: "page.option-duplex",
  collate: "page.option-collate",
  feed: "page.option-feed",
};
const kCollationWords = { on: "page.on", off: "page.off" };

function labelOf(option) {
  return kOptionWords[option.id] ? word(kOptionWords[option.id]) : option.label;
}

function choiceText(option, choice) {
  return option.id === "collate" && kCollationWords[choice.value] ? word(kCollationWords[choice.value]) : choice.text;
}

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
      heading.textContent = kGroupWords[group] ? word(kGroupWords[group]) : group;
      list = document.createElement("div");
      list.className = "options";
      container.append(heading, list);
    }
    const key = optionKey(option);
    const label = document.createElement("span");
    label.className = "option-label";
    label.id = `label-${key}`;
    label.textContent = labelOf(option);
    const chosen = option.choices.findIndex((choice) => choice.value === option.value) + 1;
    const slot = document.createElement("span");
    slot.className = "option-slot";
    const button = popupButton({
      id: key,
      label: labelOf(option),
      items: option.choices.map((choice) => ({ text: choiceText(option, choice), enabled: true })),
      chosen,
      placeholder: word("page.not-set"),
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
        ? word("page.source-unset-default", { default: option.defaultText })
        : kSourceWords[option.source]
          ? word(kSourceWords[option.source])
          : option.source;
    button.setAttribute("aria-describedby", source.id);
    slot.append(button, source);
    list.append(label, slot);
  }
}
