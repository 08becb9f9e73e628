// What the pane core's tests share beyond the suite's support: fixture PPDs
// written from a few keywords, and reading the option lists of rows.
#ifndef PDE_TEST_SUPPORT_H
#define PDE_TEST_SUPPORT_H

#include "cf_refs.h"
#include "leak_check.h"
#include "open_ppd.h"
#include "print_session.h"
#include "temp_dir.h"

#include <pde/option_model.h>

#include <gtest/gtest.h>

#include <string>

namespace pdetest {

// A small PPD of the supported press, or of whatever maker and model are
// given; body holds the keywords a test needs.
inline std::string FixturePPD(const std::string& body, const std::string& maker = "TORVAND",
                              const std::string& model = "TORVAND quellix PRESS R4400") {
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"R4400.PPD\"\n"
           "*Manufacturer: \"" +
           maker +
           "\"\n"
           "*Product: \"(R4400)\"\n"
           "*PSVersion: \"(3010) 0\"\n"
           "*ModelName: \"" +
           model +
           "\"\n"
           "*NickName: \"" +
           model +
           "\"\n"
           "*ShortNickName: \"" +
           model + "\"\n" + body;
}

// A PickOne keyword with the given options ("Keyword/Translation" each).
inline std::string PickOne(const std::string& keyword, const std::string& defaultOption,
                           std::initializer_list<std::string> options) {
    std::string text =
        "*OpenUI *" + keyword + ": PickOne\n*Default" + keyword + ": " + defaultOption + "\n";
    for (const std::string& option : options)
        text += "*" + keyword + " " + option + ": \"\"\n";
    return text + "*CloseUI: *" + keyword + "\n";
}

// The session these tests run in: the dialog's on the PPD at ppdPath, its
// page format on A4.
inline test_support::SessionSetup SessionOnA4(const std::string& ppdPath) {
    return {.ppdPath = ppdPath, .ppdPaperName = "A4"};
}

inline CFStringRef Str(const char* text) {
    return __CFStringMakeConstantString(text);
}

// Element e of the keyword-info array at position k of an option list.
inline std::string InfoText(CFArrayRef list, CFIndex k, CFIndex e) {
    return test_support::utf8Of(
        CFArrayGetValueAtIndex((CFArrayRef)CFArrayGetValueAtIndex(list, k), e));
}

} // namespace pdetest

#endif
