// The Printer Features beside the panes: the keywords of the PPD that no
// pane shows, grouped as the PPD groups them, one popup each. A choice
// that a rule rules out against the job is greyed, and its reason is its
// description for whoever cannot see it greyed, and the side panel's when
// the pointer or the arrow keys are on it.

import { word } from "./page_words.js";
import { popupButton } from "./popup_menu.js";

// The key of a feature's popup, as the reasons panel and the focus know it.
export function featureKey(keyword) {
  return `feature:${keyword}`;
}

// Every feature as a control of the reasons panel, keyed as it is drawn.
export function featureControls(features) {
  if (!features) return [];
  return features.groups.flatMap((group) =>
    group.controls.map((control) => ({ ...control, id: featureKey(control.keyword) })),
  );
}

function reasonWords(reason) {
  return reason.fix ? `${reason.text}; ${reason.fix}` : reason.text;
}

// Draws the features into container, and the words of each greyed choice
// into descriptions. onChoose(control, item) is called with the keyword's
// control and the item chosen; onPoint(key or null, via) hears which
// feature, or which greyed choice of it ("key#n"), is pointed at.
export function drawFeatures(container, descriptions, features, onChoose, onPoint) {
  container.replaceChildren();
  for (const group of features ? features.groups : []) {
    const heading = document.createElement("h3");
    heading.textContent = group.text;
    heading.dataset.group = group.name;
    const list = document.createElement("div");
    list.className = "options";
    for (const control of group.controls) {
      const key = featureKey(control.keyword);
      const describedBy = (index) => `why-${key}#${index}`;
      control.items.forEach((item, position) => {
        if (item.enabled) return;
        const words = document.createElement("span");
        words.id = describedBy(position + 1);
        words.textContent = item.reasons.length
          ? word("page.disabled", { reason: reasonWords(item.reasons[0]) })
          : word("page.no-feature-reason");
        descriptions.append(words);
      });
      const label = document.createElement("span");
      label.className = "option-label";
      label.textContent = control.label;
      const slot = document.createElement("span");
      slot.className = "option-slot";
      const button = popupButton({
        id: key,
        label: control.label,
        items: control.items,
        chosen: control.value,
        enabled: control.enabled,
        onChoose: (index) => onChoose(control, control.items[index - 1]),
        onPoint: (index, entry, via) => {
          const item = index ? control.items[index - 1] : null;
          onPoint(item && !item.enabled ? `${key}#${index}` : index ? key : null, via);
        },
        describe: (index) => (control.items[index - 1].enabled ? null : describedBy(index)),
      });
      button.dataset.keyword = control.keyword;
      button.addEventListener("mouseenter", () => onPoint(key, "pointer"));
      button.addEventListener("mouseleave", () => onPoint(null, "pointer"));
      slot.append(button);
      list.append(label, slot);
    }
    container.append(heading, list);
  }
}
