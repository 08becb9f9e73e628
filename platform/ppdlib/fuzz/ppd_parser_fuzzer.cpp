// libFuzzer target: any bytes as a PPD (parse, compile, check the image) and
// as a compiled image (the reader must refuse or accept, never misread).
#include "ppd_compiler.h"
#include "ppd_image.h"
#include "ppd_parser.h"

#include <cstdint>
#include <cstring>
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
    // 8-aligned copy: images are read in place from aligned memory.
    std::vector<uint64_t> aligned((size + 7) / 8);
    if (size) std::memcpy(aligned.data(), data, size);
    ppdlib::ImageView view;
    std::string why;
    if (ppdlib::ImageView::validate({reinterpret_cast<const uint8_t*>(aligned.data()), size}, view,
                                    why)) {
        for (int i = 1; i <= view.mainCount(); ++i) {
            const auto& m = view.main(i);
            (void)view.str(m.name).size();
            for (const auto& o : view.uiOptions(m))
                (void)view.optionKeyword(o.option).size();
        }
    }
    return 0;
}
