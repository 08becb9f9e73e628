// The page's own words in the dialog's language. Every state the server
// sends carries them ("words": sentences by key, {name} for what is filled
// in), from the same tables as pdehost's sentences; the page as written
// in index.html is English until the first state arrives.

let words = {};

// Takes the words of a state; those of the last state stand until another.
export function useWords(table) {
  if (table) words = table;
}

// The sentence of key with its placeholders filled from values; the key
// itself while no state has named it.
export function word(key, values = {}) {
  const text = words[key] ?? key;
  return text.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}

// Puts the words into the page's fixed elements: data-word for the text,
// data-word-placeholder and data-word-label for a field's placeholder and
// accessible name.
export function wordPage(root) {
  for (const element of root.querySelectorAll("[data-word]")) element.textContent = word(element.dataset.word);
  for (const element of root.querySelectorAll("[data-word-placeholder]"))
    element.placeholder = word(element.dataset.wordPlaceholder);
  for (const element of root.querySelectorAll("[data-word-label]"))
    element.setAttribute("aria-label", word(element.dataset.wordLabel));
}
