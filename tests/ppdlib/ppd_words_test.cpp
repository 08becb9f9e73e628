// A value's words, sixteen bytes at a time: words that cross a block's
// edge, blanks of every kind, and the first words of a longer value.
#include "ppd_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(Words, FirstWordsAreTheValuesWordsUpToTheLimitAcrossBlockEdges) {
    const std::string values[] = {
        "",
        " \t\r\n",
        "*Duplex",
        // A word that ends on a block's last byte, one that starts on the
        // next block's first, and one that runs over the edge.
        "*InputSlot Tray1 *PageSize A4 *MediaType Transparency  ",
        "0123456789abcde\tX *Resolution 600x600dpi\r\n*Duplex DuplexNoTumble",
        std::string(40, ' ') + "*A" + std::string(15, '\t') + "B *C D *E F *G",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        // The words a byte-by-byte reading of the value finds.
        auto blank = [&](size_t at) {
            return std::string_view(" \t\r\n").find(value[at]) != std::string_view::npos;
        };
        std::vector<std::string_view> expected;
        for (size_t i = 0; i < value.size();) {
            while (i < value.size() && blank(i))
                ++i;
            const size_t start = i;
            while (i < value.size() && !blank(i))
                ++i;
            if (i > start) expected.emplace_back(value.data() + start, i - start);
        }
        std::vector<std::string_view> all;
        ppdlib::splitBlanks(value, all);
        EXPECT_EQ(all, expected);
        for (size_t most : {size_t{1}, size_t{2}, size_t{5}, size_t{9}}) {
            std::string_view words[9];
            const size_t n = ppdlib::firstWords(value, words, most);
            ASSERT_EQ(n, std::min(most, expected.size())) << most;
            for (size_t k = 0; k < n; ++k)
                EXPECT_EQ(words[k], expected[k]) << most << " " << k;
        }
    }
}

} // namespace
