#!/usr/bin/env python3
"""Writes the resources of the three pane bundles: Info.plist, the nib and
Localizable.strings of bundles/Finishing, bundles/Setup and bundles/ImageLayout.

The key tables below mirror the panes' own (pde/config/key_tables.cpp); each
row adds its English label. Run it after changing a table or the layout and
commit what it writes:

    python3 bundles/tools/make_pane_resources.py
"""
import os
import plistlib
import sys

POPUP, CHECKBOX = 3, 4

# (keyword, control type, control ID, label ID, row advance, English label)
FINISHING = [
    ("QZCollate", CHECKBOX, 300, 300, 0, "Collate"),
    ("Offset", CHECKBOX, 301, 301, 1, "Offset"),
    ("Binding", POPUP, 303, 302, 1, "Binding"),
    ("OutputBin", POPUP, 305, 304, 1, "Output Tray"),
    ("ExFinisherMode", CHECKBOX, 353, 353, 0, "External Finisher"),
    ("Rotate180", CHECKBOX, 312, 312, 1, "Rotate 180 Degrees"),
    ("OutputFaceup", POPUP, 306, 354, 1, "Output Face Up"),
    ("Nto1", POPUP, 307, 355, 1, "N-up"),
    ("QZDuplex", POPUP, 309, 308, 1, "Duplex"),
    ("ColorSeparation", CHECKBOX, 310, 310, 0, "Color Separation"),
    ("PileMode", CHECKBOX, 311, 311, 1, "Pile Mode"),
    ("Staple", POPUP, 314, 313, 1, "Staple"),
    ("Punch", POPUP, 316, 315, 1, "Punch"),
    ("Fold", POPUP, 318, 317, 1, "Fold"),
    ("DateStamp", POPUP, 320, 319, 1, "Date Stamp"),
    ("DateStampFont", POPUP, 322, 321, 1, "Date Stamp Font"),
    ("DateStampPosition", POPUP, 324, 323, 1, "Date Stamp Position"),
    ("DateStampDateStyle", POPUP, 326, 325, 1, "Date Style"),
    ("DateStampTimeStyle", POPUP, 328, 327, 1, "Time Style"),
    ("DateStampColor", POPUP, 330, 329, 1, "Date Stamp Color"),
    ("CbJobInformation", POPUP, 332, 331, 1, "Color Bar Job Information"),
    ("CbJobInfoLines", POPUP, 334, 333, 1, "Job Information Lines"),
    ("CbSwRipDate", CHECKBOX, 335, 335, 0, "RIP Date"),
    ("CbSwJobName", CHECKBOX, 336, 336, 1, "Job Name"),
    ("CbSwUserName", CHECKBOX, 337, 337, 0, "User Name"),
    ("CbSwRomVersion", CHECKBOX, 338, 338, 1, "ROM Version"),
    ("CbSwPrinterName", CHECKBOX, 340, 340, 0, "Printer Name"),
    ("CbSwCalibrationDate", CHECKBOX, 339, 339, 1, "Calibration Date"),
    ("CbSwJobComment", CHECKBOX, 341, 341, 0, "Job Comment"),
    ("CbSwRgbConversion", CHECKBOX, 342, 342, 1, "RGB Conversion"),
    ("CbSwCmykConversion", CHECKBOX, 343, 343, 0, "CMYK Conversion"),
    ("CbSwToneCurve", CHECKBOX, 344, 344, 1, "Tone Curve"),
    ("CbSwSpotColor", CHECKBOX, 345, 345, 0, "Spot Color"),
    ("CbSwAlternativeColor", CHECKBOX, 346, 346, 1, "Alternative Color"),
    ("CbSwPureBlack", CHECKBOX, 347, 347, 0, "Pure Black"),
    ("CbSwScreen", CHECKBOX, 348, 348, 1, "Screen"),
    ("CbSwTonerSave", CHECKBOX, 349, 349, 0, "Toner Save"),
    ("CbSwBlackOverprint", CHECKBOX, 350, 350, 1, "Black Overprint"),
    ("CbSwColorPatchPrint", POPUP, 352, 351, 1, "Color Patch Print"),
]

SETUP = [
    ("MediaType", POPUP, 101, 100, 1, "Media Type"),
    ("QZMediaColor", POPUP, 103, 102, 1, "Media Color"),
    ("Prepunched", CHECKBOX, 104, 104, 1, "Prepunched"),
    ("QZMediaWeight", POPUP, 106, 105, 1, "Media Weight"),
    ("FeedDirection", POPUP, 108, 107, 1, "Feed Direction"),
    ("PrintMode", POPUP, 110, 109, 1, "Print Mode"),
    ("FrontCoverPage", POPUP, 112, 111, 1, "Front Cover"),
    ("FrontCoverTray", POPUP, 114, 113, 1, "Front Cover Tray"),
    ("BackCoverPage", POPUP, 117, 116, 1, "Back Cover"),
    ("BackCoverTray", POPUP, 119, 118, 1, "Back Cover Tray"),
    ("PIFrontCover", POPUP, 122, 121, 1, "Inserter Front Cover"),
    ("PIBackCover", POPUP, 124, 123, 1, "Inserter Back Cover"),
    ("PerfectBindMode", POPUP, 126, 125, 1, "Perfect Binding"),
    ("PerfectBindTray", POPUP, 129, 128, 1, "Perfect Binding Cover Tray"),
    ("PerfectBindCrease", POPUP, 138, 137, 1, "Perfect Binding Crease"),
    ("PerfectBindDuplex", CHECKBOX, 130, 130, 0, "Two-Sided Cover"),
    ("PerfectBindTrim", CHECKBOX, 131, 131, 1, "Trim"),
    ("SquareFold", CHECKBOX, 139, 139, 1, "Square Fold"),
    ("SquareFoldStrength", POPUP, 141, 140, 1, "Square Fold Strength"),
    ("Crease", CHECKBOX, 142, 142, 1, "Crease"),
    ("RingBindMode", CHECKBOX, 132, 132, 1, "Ring Binding"),
    ("RingBindFrontFace", POPUP, 134, 133, 1, "Ring Binding Front Face"),
    ("RingBindBackFace", POPUP, 136, 135, 1, "Ring Binding Back Face"),
]

IMAGE_LAYOUT = [
    ("PrintPosition", POPUP, 201, 200, 1, "Print Position"),
    ("Combination", POPUP, 203, 202, 1, "Combination"),
    ("MixedOriginalMode", CHECKBOX, 204, 204, 1, "Mixed Originals"),
    ("Resolution", POPUP, 206, 205, 1, "Resolution"),
    ("SelectColor", POPUP, 208, 207, 1, "Color Mode"),
    ("ImageScreen", POPUP, 210, 209, 1, "Image Screen"),
    ("TextScreen", POPUP, 212, 211, 1, "Text Screen"),
    ("OutlineSettings", POPUP, 214, 213, 1, "Outline Processing"),
    ("Thinning", CHECKBOX, 215, 215, 0, "Thinning"),
    ("Smoothing", CHECKBOX, 216, 216, 1, "Smoothing"),
    ("PreventingBlur", CHECKBOX, 217, 217, 0, "Prevent Blur"),
    ("OutlineEnhance", CHECKBOX, 218, 218, 1, "Outline Enhancement"),
    ("AutoTrapping", CHECKBOX, 219, 219, 1, "Auto Trapping"),
    ("SlimLineEmphasis", CHECKBOX, 220, 220, 0, "Thin Line Emphasis"),
    ("UseCIEColor", CHECKBOX, 221, 221, 1, "Use CIE Color"),
    ("TonerSave", POPUP, 224, 223, 1, "Toner Save"),
    ("ColorConfig", POPUP, 226, 225, 1, "Color Configuration"),
    ("TextRGBIntent", POPUP, 228, 227, 1, "Text RGB Intent"),
    ("GraphicsRGBIntent", POPUP, 230, 229, 1, "Graphics RGB Intent"),
    ("ImageRGBIntent", POPUP, 232, 231, 1, "Image RGB Intent"),
    ("MatchPaperColor", CHECKBOX, 233, 233, 0, "Match Paper Color"),
    ("SpotColor", CHECKBOX, 234, 234, 1, "Spot Color Matching"),
    ("DestinationProfile", POPUP, 236, 235, 1, "Destination Profile"),
    ("PureBlack", POPUP, 238, 237, 1, "Pure Black"),
    ("NeugrayRgb", POPUP, 240, 239, 1, "Neutral Gray RGB"),
    ("NeugrayCmyk", POPUP, 242, 241, 1, "Neutral Gray CMYK"),
    ("BlackOverPrint", CHECKBOX, 243, 243, 0, "Black Overprint"),
    ("ReplaceColor", CHECKBOX, 244, 244, 1, "Replace Color"),
    ("CompositeOverprint", POPUP, 246, 245, 1, "Composite Overprint"),
]

PDE_TYPE = "BDB091F4-E57F-11D3-B5CC-0050E4603277"

PANES = [
    # folder, title, signature, nib name, width, height, table, factory UUID
    ("Finishing", "Finishing", "qzfn", "FinishingPDE", 645, 653, FINISHING,
     "8B37A021-3E1C-449C-85A9-93170D5C93D1"),
    ("Setup", "Setup", "qzst", "SetupPDE", 600, 550, SETUP,
     "92D2F48F-569B-48F4-8B95-9C40B3A6A1A2"),
    ("ImageLayout", "Image Layout", "qzim", "ImageLayoutPDE", 585, 595, IMAGE_LAYOUT,
     "0D2BCC36-FF93-487F-98C1-A945F271FB83"),
]

# The layout: labels right-aligned in a column ending at 170, controls from
# 175; two checkboxes that share a line sit side by side.
LABEL_LEFT, LABEL_RIGHT = 20, 170
CONTROL_LEFT, CONTROL_RIGHT = 175, 425
PAIR_SPLIT, PAIR_GAP, PAIR_RIGHT = 375, 10, 575
POPUP_HEIGHT, LABEL_HEIGHT, CHECKBOX_HEIGHT, ROW_GAP = 20, 16, 18, 3
FIRST_TOP = 20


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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    bundles = os.path.dirname(here)
    for folder, title, signature, nib, width, height, table, factory in PANES:
        target = os.path.join(bundles, folder)
        os.makedirs(target, exist_ok=True)
        controls, bottom = layout(signature, table)
        for c in controls:
            assert c["bounds"][3] <= width, "%s %d is wider than the pane" % (folder, c["id"])
        assert bottom <= height, "%s: the controls are taller than the pane" % folder
        write_plist(os.path.join(target, nib + ".nib"), {"windows": {"Window": {
            "bounds": [0, 0, height, width],
            "title": title,
            "controls": controls,
        }}})
        strings = {"PDETitle": title}
        strings.update({row[0]: row[5] for row in table})
        write_plist(os.path.join(target, "Localizable.strings"), strings)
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
    sys.exit(main())
