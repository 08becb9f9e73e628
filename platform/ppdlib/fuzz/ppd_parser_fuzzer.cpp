// libFuzzer target: any bytes as a PPD, parsed and compiled; whatever
// compiles must make an image the reader accepts. (Images themselves are
// fuzzed by ppd_image_fuzzer.)
#include "ppd_compiler.h"
#include "ppd_image.h"
#include "ppd_parser.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The bytes as they are, and behind a header, so that inputs without one
    // still reach the statements.
    for (const std::string& ppd : {text, "*PPD-Adobe: \"4.3\"\n" + text}) {
        ppdlib::ParseResult parsed = ppdlib::parsePpdText(ppd, "fuzz.ppd", "/nonexistent");
        if (!parsed.model) continue;
        std::vector<uint8_t> image;
        std::string why;
        if (ppdlib::compileImage(*parsed.model, image, why)) {
            ppdlib::ImageView view;
            if (!ppdlib::ImageView::validate(image, view, why)) __builtin_trap();
        }
    }
    return 0;
}
