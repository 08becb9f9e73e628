// A popup button as the dialog has it: it shows the chosen item, and a
// click opens a menu of every item under it, the disabled ones greyed.
// Only one menu is open at a time; a click elsewhere or Escape closes it.
// A redraw of the page does not close it: the menu opens again on the
// button drawn in the old one's place, on the same item.

let openMenu = null;
// The opener of each button's menu, for a redraw to open it again.
const openers = new WeakMap();

export function closeMenu() {
  if (!openMenu) return;
  const { menu, button } = openMenu;
  openMenu = null;
  menu.remove();
  button.setAttribute("aria-expanded", "false");
  button.removeAttribute("aria-activedescendant");
}

// Which menu is open, and on which item: {id, index}, or null. The page
// takes it before it draws itself again, and gives it to reopenMenu after.
export function openMenuAt() {
  if (!openMenu) return null;
  const active = openMenu.menu.querySelector(".menu-item.active");
  return { id: openMenu.button.dataset.id, index: active ? Number(active.dataset.index) : null };
}

// Opens again the menu that at names, on the button now drawn with its id
// and on the same item, as long as the button can still open it; whoever
// was choosing from it goes on where they were. False when it cannot.
export function reopenMenu(at) {
  if (!at) return false;
  const button = document.querySelector(`button.popup[data-id="${CSS.escape(at.id)}"]`);
  const open = button ? openers.get(button) : null;
  if (!open || !button.isConnected) return false;
  return open(at.index);
}

// Where the pointer is. A menu that opens under a pointer at rest is not
// pointed at: the browser tells of the items coming under it as if it had
// moved, at the same place.
let pointerAt = "";
document.addEventListener(
  "mousemove",
  (event) => {
    pointerAt = `${event.clientX},${event.clientY}`;
  },
  true,
);

document.addEventListener("mousedown", (event) => {
  if (openMenu && !openMenu.menu.contains(event.target) && !openMenu.button.contains(event.target))
    closeMenu();
});
window.addEventListener("resize", closeMenu);

// items: [{text, enabled}], chosen: the 1-based item shown (placeholder
// when none is). onChoose(index) gets the 1-based item picked, the focus
// back on the button; onPoint(index or null, entry, "pointer" or
// "keyboard") hears which item the pointer or the arrow keys are on, so
// that its reasons can be shown; describe(index), when given, names the
// element that describes an item (its aria-describedby), or null.
export function popupButton({ id, label, items, chosen, placeholder = "", enabled, onChoose, onPoint, describe }) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "popup" + (enabled ? "" : " disabled");
  button.dataset.id = id;
  button.disabled = false; // a disabled control still says why on hover
  button.setAttribute("aria-haspopup", "listbox");
  button.setAttribute("aria-expanded", "false");
  button.setAttribute("aria-disabled", String(!enabled));
  const text = document.createElement("span");
  text.className = "popup-text";
  text.textContent = chosen >= 1 && chosen <= items.length ? items[chosen - 1].text : placeholder;
  button.append(text);
  // The button may be narrower than its label and item: the full words are
  // its accessible name and its title.
  const name = label ? `${label}: ${text.textContent}` : text.textContent;
  button.setAttribute("aria-label", name);
  button.title = name;

  // Opens the menu on the item at index, else on the chosen one; false
  // when the button is disabled.
  const open = (index = null) => {
    if (!enabled) return false;
    closeMenu();
    const menu = document.createElement("ul");
    menu.className = "menu";
    menu.setAttribute("role", "listbox");
    menu.dataset.for = id;
    items.forEach((item, position) => {
      const index = position + 1;
      const entry = document.createElement("li");
      entry.className = "menu-item" + (item.enabled ? "" : " disabled");
      entry.setAttribute("role", "option");
      entry.setAttribute("aria-selected", String(index === chosen));
      entry.setAttribute("aria-disabled", String(!item.enabled));
      entry.dataset.index = String(index);
      entry.id = `menu-${id}-${index}`;
      entry.textContent = item.text;
      const description = describe ? describe(index) : null;
      if (description) entry.setAttribute("aria-describedby", description);
      entry.addEventListener("click", () => {
        if (!item.enabled) return;
        closeMenu();
        button.focus();
        onChoose(index);
      });
      menu.append(entry);
    });
    const still = pointerAt;
    let hovered = null;
    menu.addEventListener("mousemove", (event) => {
      if (`${event.clientX},${event.clientY}` === still) return;
      const entry = event.target.closest(".menu-item");
      if (!entry || entry === hovered) return;
      hovered = entry;
      setActive(menu, entry);
      if (onPoint) onPoint(Number(entry.dataset.index), entry, "pointer");
    });
    menu.addEventListener("mouseleave", () => {
      hovered = null;
      if (onPoint) onPoint(null, null, "pointer");
    });
    const box = button.getBoundingClientRect();
    menu.style.left = `${box.left + window.scrollX}px`;
    menu.style.top = `${box.bottom + window.scrollY + 2}px`;
    menu.style.minWidth = `${box.width}px`;
    document.body.append(menu);
    openMenu = { menu, button };
    button.setAttribute("aria-expanded", "true");
    const kept = index ? menu.querySelector(`[data-index="${index}"]`) : null;
    const first = kept || menu.querySelector('[aria-selected="true"]');
    if (first) {
      setActive(menu, first);
      first.scrollIntoView({ block: "nearest" });
    }
    return true;
  };
  openers.set(button, open);

  button.addEventListener("click", () => {
    if (!enabled) return;
    if (openMenu && openMenu.button === button) closeMenu();
    else open();
  });
  button.addEventListener("keydown", (event) => {
    if (!enabled) return;
    const menu = openMenu && openMenu.button === button ? openMenu.menu : null;
    if (!menu) {
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        open();
      }
      return;
    }
    // The arrows stop on disabled items too, so that the keyboard hears
    // why each is disabled; only an enabled one can be chosen.
    const entries = [...menu.querySelectorAll(".menu-item")];
    const active = menu.querySelector(".menu-item.active");
    let at = entries.indexOf(active);
    if (event.key === "Escape") {
      event.preventDefault();
      closeMenu();
      if (onPoint) onPoint(null, null, "keyboard");
    } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      at = event.key === "ArrowDown" ? Math.min(entries.length - 1, at + 1) : Math.max(0, at - 1);
      if (entries[at]) {
        setActive(menu, entries[at]);
        entries[at].scrollIntoView({ block: "nearest" });
        if (onPoint) onPoint(Number(entries[at].dataset.index), entries[at], "keyboard");
      }
    } else if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      if (active && !active.classList.contains("disabled")) {
        closeMenu();
        onChoose(Number(active.dataset.index));
      }
    }
  });
  return button;
}

function setActive(menu, entry) {
  for (const other of menu.querySelectorAll(".menu-item.active")) other.classList.remove("active");
  entry.classList.add("active");
  const button = openMenu ? openMenu.button : null;
  if (button) button.setAttribute("aria-activedescendant", entry.id);
}
