#!/usr/bin/env python3
"""Writes the resources of the three pane bundles: Info.plist, the nib and
Localizable.strings of bundles/Finishing, bundles/Setup and bundles/ImageLayout,
and for each language of bundles/translations its nib and Localizable.strings
in <Pane>/<language>.lproj.

The rows come from the panes' key definition (pde/config/pane_keys.def), the
same file the panes' tables are built from; each row there carries its
English label. A translation (bundles/translations/<language>.txt) gives
every pane's title and every row's label in that language; one that lacks a
key, or names a key no pane has, is refused. Run it after changing a row,
a translation or the layout and commit what it writes:

    python3 bundles/tools/make_pane_resources.py [--keys FILE] [--out FOLDER]
        [--translations FOLDER]

--keys reads another definition, --out writes the three bundle folders
under another folder, --translations reads the translations from another
folder (all for the tests).
"""
import argparse
import os
import plistlib
import sys

POPUP, CHECKBOX = 3, 4
CONTROLS = {"Popup": POPUP, "Checkbox": CHECKBOX}
PANE_MACROS = {"FINISHING_KEY": "Finishing", "SETUP_KEY": "Setup", "IMAGE_LAYOUT_KEY": "ImageLayout"}


def _strip_comments(text):
    """The text without // and /* */ comments and preprocessor lines;
    string literals are kept as they are."""
    out, i, n = [], 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            while i < n and (text[i] != "\n" or text[i - 1] == "\\"):
                i += 1
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        line_start = c == "\n"
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _arguments(text, start, where):
    """The arguments of the call whose '(' is at start, and the index past
    its ')'. Commas and parentheses inside string literals are text."""
    args, current, i = [], [], start + 1
    while i < len(text):
        c = text[i]
        if c == '"':
            j = i + 1
            while j < len(text) and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            current.append(text[i:j + 1])
            i = j + 1
            continue
        if c in ",)":
            args.append("".join(current).strip())
            current = []
            if c == ")":
                return args, i + 1
        else:
            current.append(c)
        i += 1
    raise ValueError("%s: a row that never closes" % where)


def read_key_definition(path):
    """{pane folder: [(keyword, control type, control ID, label ID, row
    advance, English label)]} in the definition's order."""
    with open(path, encoding="utf-8") as f:
        text = _strip_comments(f.read())
    panes = {folder: [] for folder in PANE_MACROS.values()}
    i = 0
    while i < len(text):
        if text[i].isalpha() or text[i] == "_":
            j = i
            while j < len(text) and (text[j].isalnum() or text[j] == "_"):
                j += 1
            name = text[i:j]
            k = j
            while k < len(text) and text[k] in " \t\n":
                k += 1
            if k < len(text) and text[k] == "(" and (name in PANE_MACROS or name == "DIALOG_KEY"):
                args, i = _arguments(text, k, path)
                if name == "DIALOG_KEY":
                    continue
                if len(args) != 6 or args[1] not in CONTROLS or not args[5].startswith('"'):
                    raise ValueError("%s: %s(%s): keyword, Popup or Checkbox, control ID, "
                                     "label ID, row advance, \"label\"" % (path, name, ", ".join(args)))
                keyword, control, ctrl_id, label_id, advance, label = args
                panes[PANE_MACROS[name]].append((keyword, CONTROLS[control], int(ctrl_id),
                                                 int(label_id), int(advance), label[1:-1]))
                continue
            i = j
        else:
            i += 1
    return panes


PDE_TYPE = "BDB091F4-E57F-11D3-B5CC-0050E4603277"

PANES = [
    # folder, title, signature, nib name, width, height, factory UUID
    ("Finishing", "Finishing", "qzfn", "FinishingPDE", 645, 653,
     "8B37A021-3E1C-449C-85A9-93170D5C93D1"),
    ("Setup", "Setup", "qzst", "SetupPDE", 600, 550,
     "92D2F48F-569B-48F4-8B95-9C40B3A6A1A2"),
    ("ImageLayout", "Image Layout", "qzim", "ImageLayoutPDE", 585, 595,
     "0D2BCC36-FF93-487F-98C1-A945F271FB83"),
]

# The layout: labels right-aligned in a column ending at 170, controls from
# 175; two checkboxes that share a line sit side by side.
LABEL_LEFT, LABEL_RIGHT = 20, 170
CONTROL_LEFT, CONTROL_RIGHT = 175, 425
PAIR_SPLIT, PAIR_GAP, PAIR_RIGHT = 375, 10, 575
POPUP_HEIGHT, LABEL_HEIGHT, CHECKBOX_HEIGHT, ROW_GAP = 20, 16, 18, 3
FIRST_TOP = 20


def read_translation(path):
    """{key: text} of a translation file: one "KEY = text" a line, "#"
    starting a comment line."""
    entries = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, equals, text = line.partition("=")
            key, text = key.strip(), text.strip()
            if not equals or not key or not text:
                raise ValueError("%s:%d: expected KEY = text" % (path, number))
            if key in entries:
                raise ValueError("%s:%d: %s given twice" % (path, number, key))
            entries[key] = text
    return entries


def translated_labels(path, tables):
    """{pane folder: (title, {keyword: label})} of one translation, checked
    against the rows: every key must be there, and no other."""
    entries = read_translation(path)
    wanted = set()
    for folder, *_ in PANES:
        wanted.add(folder + ".PDETitle")
        wanted.update(row[0] for row in tables[folder])
    missing = sorted(wanted - set(entries))
    unknown = sorted(set(entries) - wanted)
    if missing:
        raise ValueError("%s: no text for %s" % (path, ", ".join(missing)))
    if unknown:
        raise ValueError("%s: no pane has %s" % (path, ", ".join(unknown)))
    return {folder: (entries[folder + ".PDETitle"], {row[0]: entries[row[0]] for row in tables[folder]})
            for folder, *_ in PANES}


def labelled(table, labels):
    """The rows with their labels in another language."""
    return [row[:5] + (labels[row[0]],) for row in table]


def write_texts(target, nib, title, width, height, signature, table):
    """The nib and Localizable.strings of one localization."""
    os.makedirs(target, exist_ok=True)
    controls, bottom = layout(signature, table)
    for c in controls:
        assert c["bounds"][3] <= width, "%s %d is wider than the pane" % (target, c["id"])
    assert bottom <= height, "%s: the controls are taller than the pane" % target
    write_plist(os.path.join(target, nib + ".nib"), {"windows": {"Window": {
        "bounds": [0, 0, height, width],
        "title": title,
        "controls": controls,
    }}})
    strings = {"PDETitle": title}
    strings.update({row[0]: row[5] for row in table})
    write_plist(os.path.join(target, "Localizable.strings"), strings)


def layout(signature, table):
    controls = []
    top = FIRST_TOP
    sharing = False  # the previous row left its line open
    for keyword, kind, ctrl_id, label_id, advance, label in table:
        if kind == POPUP:
            assert not sharing, keyword + ": a popup cannot share a checkbox's line"
            controls.append({"kind": "statictext", "signature": signature, "id": label_id,
                             "bounds": [top + 2, LABEL_LEFT, top + 2 + LABEL_HEIGHT, LABEL_RIGHT],
                             "title": label + ":"})
            controls.append({"kind": "popup", "signature": signature, "id": ctrl_id,
                             "bounds": [top, CONTROL_LEFT, top + POPUP_HEIGHT, CONTROL_RIGHT],
                             "items": ["Option 1", "Option 2"]})
            height = POPUP_HEIGHT
        else:
            assert ctrl_id == label_id, keyword + ": a checkbox is its own label"
            if sharing:
                left, right = PAIR_SPLIT + PAIR_GAP, PAIR_RIGHT
            elif advance != 1:
                left, right = CONTROL_LEFT, PAIR_SPLIT
            else:
                left, right = CONTROL_LEFT, CONTROL_RIGHT
            controls.append({"kind": "checkbox", "signature": signature, "id": ctrl_id,
                             "bounds": [top, left, top + CHECKBOX_HEIGHT, right],
                             "title": label, "value": 0})
            height = CHECKBOX_HEIGHT
        sharing = advance != 1
        if not sharing:
            top += height + ROW_GAP
    return controls, top


def write_plist(path, value):
    with open(path, "wb") as out:
        plistlib.dump(value, out, fmt=plistlib.FMT_XML, sort_keys=False)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    bundles = os.path.dirname(here)
    parser = argparse.ArgumentParser(description="Writes the pane bundles' resources.")
    parser.add_argument("--keys", default=os.path.join(os.path.dirname(bundles), "pde", "config",
                                                       "pane_keys.def"))
    parser.add_argument("--out", default=bundles)
    parser.add_argument("--translations", default=os.path.join(bundles, "translations"))
    args = parser.parse_args(argv)
    tables = read_key_definition(args.keys)
    translations = {}
    if os.path.isdir(args.translations):
        for name in sorted(os.listdir(args.translations)):
            if name.endswith(".txt"):
                translations[name[:-4]] = translated_labels(
                    os.path.join(args.translations, name), tables)
    for folder, title, signature, nib, width, height, factory in PANES:
        table = tables[folder]
        target = os.path.join(args.out, folder)
        write_texts(target, nib, title, width, height, signature, table)
        for language, panes in translations.items():
            local_title, labels = panes[folder]
            write_texts(os.path.join(target, language + ".lproj"), nib, local_title, width, height,
                        signature, labelled(table, labels))
        write_plist(os.path.join(target, "Info.plist"), {
            "CFBundleDevelopmentRegion": "English",
            "CFBundleExecutable": folder,
            "CFBundleIdentifier": "com.torvand.print.pde.R4400." + folder,
            "CFBundleInfoDictionaryVersion": "6.0",
            "CFBundleName": title,
            "CFBundlePackageType": "BNDL",
            "CFBundleSignature": "????",
            "CFBundleShortVersionString": "1.0.0",
            "CFBundleVersion": "1.0.0",
            "CFPlugInDynamicRegistration": "NO",
            "CFPlugInFactories": {factory: "PDEPluginFactory"},
            "CFPlugInTypes": {PDE_TYPE: [factory]},
        })
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
