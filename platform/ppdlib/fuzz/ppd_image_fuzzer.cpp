// libFuzzer target: any bytes as a compiled image, sealed first. The size,
// the build and the checksum in the header are set to the values the bytes
// call for, so that a mutated image reaches the reader's own checks of its
// sections and records rather than stopping at the seal. Whatever the
// reader accepts is then read through every accessor: an image it lets
// through must not lead a reader outside the bytes.
#include "ppd_build_id.h"
#include "ppd_image.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using ppdlib::ImageHeader;
using ppdlib::ImageView;

// Touches every byte of a string so that a bad reference is caught here.
size_t touch(std::string_view text) {
    size_t sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return sum;
}

size_t walk(const ImageView& view) {
    size_t sum = touch(view.languageEncoding());
    for (int i = 1; i <= view.optionCount(); ++i) {
        sum += touch(view.optionKeyword(i));
        if (view.findOption(view.optionKeyword(i)) == 0) sum += 1;
    }
    auto options = [&](auto records) {
        for (const auto& o : records) {
            if (o.option >= 1) sum += touch(view.optionKeyword(o.option));
            sum += touch(view.str(o.translation)) + touch(view.str(o.value));
        }
    };
    for (int i = 1; i <= view.mainCount(); ++i) {
        const auto& m = view.main(i);
        sum += touch(view.str(m.name)) + touch(view.str(m.translation)) + touch(view.str(m.value)) +
               touch(view.str(m.group));
        if (m.defaultOption >= 1) sum += touch(view.optionKeyword(m.defaultOption));
        options(view.uiOptions(m));
        options(view.otherOptions(m));
        if (view.findMain(view.str(m.name)) == 0) sum += 1;
    }
    for (const auto& s : view.sources())
        sum += touch(view.str(s.path));
    const int16_t* list = view.constraintList();
    for (int rule = 0; rule < view.constraintCount(); ++rule) {
        const int16_t* r = list + 1 + 4 * rule;
        sum += touch(view.str(view.main(r[0]).name)) + touch(view.str(view.main(r[2]).name));
        if (r[1] >= 1) sum += touch(view.optionKeyword(r[1]));
        if (r[3] >= 1) sum += touch(view.optionKeyword(r[3]));
        const auto& where = view.constraintSource(rule);
        sum += touch(view.str(view.sources()[where.source].path));
    }
    for (auto rules : {view.multiConstraints(), view.resolvers()}) {
        for (const auto& r : rules) {
            sum += touch(view.str(r.name)) + touch(view.str(view.sources()[r.source].path));
            for (const auto& t : view.terms(r)) {
                sum += touch(view.str(view.main(t.mainIndex).name));
                if (t.option >= 1) sum += touch(view.optionKeyword(t.option));
            }
        }
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Images are read in place from aligned memory (new[] gives 16); a copy
    // of exactly the input's size keeps reads past its end visible.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    uint8_t* bytes = copy.get();
    if (size) std::memcpy(bytes, data, size);
    if (size >= sizeof(ImageHeader)) {
        const uint64_t imageSize = size, buildId = ppdlib::kLibraryBuildId;
        std::memcpy(bytes + offsetof(ImageHeader, imageSize), &imageSize, sizeof imageSize);
        std::memcpy(bytes + offsetof(ImageHeader, buildId), &buildId, sizeof buildId);
        const uint64_t checksum = ppdlib::imageChecksum({bytes, size});
        std::memcpy(bytes + offsetof(ImageHeader, checksum), &checksum, sizeof checksum);
    }
    ImageView view;
    std::string why;
    if (ImageView::validate({bytes, size}, view, why)) {
        volatile size_t sink = walk(view);
        (void)sink;
    } else if (why.empty()) {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
