// The compiled-image cache: reused while current, rebuilt when stale or
// damaged, never trusted blindly, and safe for concurrent compilers.
#include "ppd_cache.h"
#include "ppd_image_format.h"
#include "ppd_test_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xxhash.h>

using namespace ppdtest;

namespace {

// The one constraint names *B, which is declared in the included part. A good image therefore
// needs both files, and has exactly one constraint.
const char* kPpd = "*PPD-Adobe: \"4.3\"\n*Manufacturer: \"TORVAND\"\n*Include: \"part.ppd\"\n"
                   "*OpenUI *A/Alpha: PickOne\n*DefaultA: X\n*A X/Ex: \"\"\n*A Y/Why: \"\"\n"
                   "*CloseUI: *A\n*UIConstraints: *A X *B On\n";
// Kept in a file of its own so that a test can change the include while the main PPD stays as it
// was.
const char* kPart =
    "*OpenUI *B: Boolean\n*DefaultB: Off\n*B On: \"\"\n*B Off: \"\"\n*CloseUI: *B\n";

class Cache : public PpdTest {
  protected:
    void SetUp() override {
        PpdTest::SetUp();
        ppd_ = write("p.ppd", kPpd);
        write("part.ppd", kPart);
        // So that every compile of the same files writes the same bytes.
        waitForTheClockToPass(ppd_);
        waitForTheClockToPass(path("part.ppd"));
    }
    ppdlib::OpenOutcome open() { return ppdlib::openCompiledPpd(ppd_); }
    std::string image() { return ppdlib::cacheFileFor(ppd_); }
    // Moves the modification time on, as an edit a while later would.
    void touchLater(const std::string& file) {
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec += 10;
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    void expectGoodImage(const ppdlib::OpenOutcome& out) {
        ASSERT_TRUE(out.ppd) << out.error;
        EXPECT_EQ(out.ppd->view().findMain("B") > 0, true);
        EXPECT_EQ(out.ppd->view().constraintCount(), 1);
    }
    std::string ppd_;
};

// The first outcome is still held when the second is opened, and the second must nevertheless
// report that it was mapped from the cache file.
TEST_F(Cache, SecondOpenMapsTheImageWithoutCompiling) {
    auto first = open();
    expectGoodImage(first);
    EXPECT_TRUE(first.rebuilt);
    EXPECT_TRUE(first.cacheWritten);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // path begins with the cache folder.
    EXPECT_EQ(image().rfind(cacheDir() + "/", 0), 0u) << "PPDLIB_CACHE_DIR is honoured";
    auto second = open();
    expectGoodImage(second);
    EXPECT_FALSE(second.rebuilt);
    EXPECT_TRUE(second.ppd->mappedFromCache());
    for (const auto& name : listDir(cacheDir()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "no temporary file is left behind";
}

TEST_F(Cache, ChangedPpdOrIncludedFileIsRebuilt) {
    expectGoodImage(open());
    // A second constraint is appended, so the count of 2 below can come only from a new
    // compilation.
    writeFile(ppd_, std::string(kPpd) + "*UIConstraints: *B On *A Y\n");
    touchLater(ppd_);
    auto out = open();
    EXPECT_TRUE(out.rebuilt);
    ASSERT_TRUE(out.ppd);
    EXPECT_EQ(out.ppd->view().constraintCount(), 2);

    // The main PPD has not changed since the last open. The image must therefore be checked
    // against its included files as well, or keyword C would not appear.
    writeFile(path("part.ppd"),
              std::string(kPart) + "*OpenUI *C: Boolean\n*C On: \"\"\n*CloseUI: *C\n");
    touchLater(path("part.ppd"));
    out = open();
    EXPECT_TRUE(out.rebuilt) << "a changed include makes the image stale";
    ASSERT_TRUE(out.ppd);
    EXPECT_GT(out.ppd->view().findMain("C"), 0);
}

TEST_F(Cache, DamagedImagesAreRebuiltNeverTrusted) {
    expectGoodImage(open());
    const std::string good = readFile(image());
    // The cuts below rely on this: "header only" must really drop something.
    ASSERT_GT(good.size(), sizeof(ppdlib::ImageHeader));
    struct Damage {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    // One bit changes in the middle while the length stays the same, so a check of the size alone
    // would let this copy through.
    flipped[good.size() / 2] ^= 0x10;
    std::string otherVersion = good;
    uint32_t v = ppdlib::kImageVersion + 1;
    // The version is copied in bytewise because a string's buffer is not an array of uint32_t. The
    // checksum in these damaged copies is left as it was.
    std::memcpy(otherVersion.data() + offsetof(ppdlib::ImageHeader, version), &v, sizeof v);
    std::string badMagic = good;
    badMagic[0] = 'X';
    const Damage damages[] = {
        {"truncated", good.substr(0, good.size() - 5)},
        {"header only", good.substr(0, sizeof(ppdlib::ImageHeader))},
        {"empty", ""},
        {"bit flipped", flipped},
        {"other version", otherVersion},
        {"bad magic", badMagic},
        {"grown", good + "junk"},
    };
    // The outcome ends with each round, so the next damaged file does not meet an image still held
    // from the round before.
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        writeFile(image(), d.bytes);
        auto out = open();
        EXPECT_TRUE(out.rebuilt);
        expectGoodImage(out);
        // Comparing whole files also requires compilation to be repeatable: the same PPD must give
        // the same bytes.
        EXPECT_EQ(readFile(image()), good) << "the rebuilt image replaces the damaged one";
    }
}

// An image read from its cache file goes into the buffer the last one
// released left behind, which may be larger and hold older bytes: the image
// is its own bytes and no more, so a truncated file whose missing tail that
// buffer still holds is refused all the same.
TEST_F(Cache, AReusedBufferHoldsOnlyTheImageReadIntoIt) {
    std::string big = "*PPD-Adobe: \"4.3\"\n*OpenUI *Big: PickOne\n*DefaultBig: O0\n";
    for (int i = 0; i < 300; ++i)
        big += "*Big O" + std::to_string(i) + "/Option " + std::to_string(i) + ": \"\"\n";
    big += "*CloseUI: *Big\n";
    const std::string bigPpd = write("big.ppd", big);
    waitForTheClockToPass(bigPpd);
    ASSERT_TRUE(ppdlib::openCompiledPpd(bigPpd).ppd);
    {
        auto cached = ppdlib::openCompiledPpd(bigPpd);
        ASSERT_TRUE(cached.ppd && cached.ppd->mappedFromCache());
    }
    expectGoodImage(open());
    {
        auto cached = open(); // into the big image's buffer
        expectGoodImage(cached);
        ASSERT_TRUE(cached.ppd->mappedFromCache());
        const std::string onDisk = readFile(image());
        ASSERT_LT(onDisk.size(), readFile(ppdlib::cacheFileFor(bigPpd)).size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(cached.ppd->bytes().data()),
                              cached.ppd->bytes().size()),
                  onDisk);
    }
    const std::string good = readFile(image());
    writeFile(image(), good.substr(0, good.size() - 5));
    auto out = open(); // into the buffer that held the whole image a moment ago
    EXPECT_TRUE(out.rebuilt);
    expectGoodImage(out);
}

// Works on bytes in memory, without the cache file, so a refusal cannot be hidden by a rebuild.
// The loop runs over the whole header, including the stored checksum itself.
TEST_F(Cache, EveryByteFlipOfTheHeaderIsCaught) {
    expectGoodImage(open());
    const std::string good = readFile(image());
    std::string why;
    for (size_t i = 0; i < sizeof(ppdlib::ImageHeader); ++i) {
        // A fresh copy for each round, since the call takes the bytes over and each round must
        // differ from the good image in one bit.
        std::vector<uint8_t> bytes(good.begin(), good.end());
        bytes[i] ^= 0x01;
        EXPECT_EQ(ppdlib::CompiledPpd::fromBytes(std::move(bytes), why), nullptr) << "byte " << i;
    }
}

// An image taken apart for tampering: records found through its header,
// and sealed again with a checksum that matches whatever it now holds.
struct Tampered {
    std::string bytes;
    // Returns a copy: a change to it has no effect on the image until setHeader stores it.
    ppdlib::ImageHeader header() const {
        ppdlib::ImageHeader h;
        std::memcpy(&h, bytes.data(), sizeof h);
        return h;
    }
    void setHeader(const ppdlib::ImageHeader& h) { std::memcpy(bytes.data(), &h, sizeof h); }
    // The section offset counts bytes from the start of the image, while i counts records of type
    // T. The caller keeps i within the section, and the pointer holds only until the string is
    // resized.
    template <typename T> T* at(const ppdlib::Section& s, size_t i = 0) {
        return reinterpret_cast<T*>(bytes.data() + s.offset) + i;
    }
    // Has to be the last step, since a change made afterwards would no longer match the stored
    // checksum.
    void seal() {
        ppdlib::ImageHeader h = header();
        h.checksum = ppdlib::imageChecksum(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        setHeader(h);
    }
};

// The checksum only says the bytes are what someone sealed: an image that
// the compiler could not have written is no image of the PPD, whoever
// sealed it, and shows as another dialog unless it is refused.
TEST_F(Cache, ImagesTheCompilerCannotWriteAreRebuiltEvenWhenSealed) {
    expectGoodImage(open());
    const std::string good = readFile(image());
    using ppdlib::MainRecord;
    using ppdlib::OptionRecord;
    // The keyword with options whose record another follows.
    auto keywordA = [](Tampered& t) {
        const auto h = t.header();
        for (uint32_t i = 0; i + 1 < h.mains.count; ++i)
            if (t.at<MainRecord>(h.mains, i)->uiOptionCount > 0)
                return t.at<MainRecord>(h.mains, i);
        return static_cast<MainRecord*>(nullptr);
    };
    const struct {
        const char* what;
        std::function<void(Tampered&)> tamper;
    } cases[] = {
        {"keyword names out of order",
         [](Tampered& t) {
             std::swap(*t.at<uint16_t>(t.header().mainsByName, 0),
                       *t.at<uint16_t>(t.header().mainsByName, 1));
         }},
        {"option index that is no permutation",
         [](Tampered& t) {
             *t.at<uint16_t>(t.header().optionsByName, 1) =
                 *t.at<uint16_t>(t.header().optionsByName, 0);
         }},
        {"translation that is not UTF-8",
         [](Tampered& t) {
             const auto* o = t.at<OptionRecord>(t.header().uiOptions, 0);
             t.bytes[t.header().strings.offset + o->translation.offset] = '\xFF';
         }},
        {"keyword's options reaching into the next keyword's",
         [&](Tampered& t) { keywordA(t)->uiOptionCount += 1; }},
        {"default that the keyword does not offer",
         [&](Tampered& t) {
             MainRecord* a = keywordA(t);
             a->defaultOption = static_cast<int16_t>(t.header().options.count);
         }},
        {"section moved over the one before",
         [](Tampered& t) {
             auto h = t.header();
             h.terms.offset -= 8;
             t.setHeader(h);
         }},
        {"group without a text",
         [](Tampered& t) {
             ASSERT_GE(t.header().groups.count, 1u);
             t.at<ppdlib::GroupRecord>(t.header().groups)->translation = {};
         }},
        {"keyword of a group the image does not list",
         [&](Tampered& t) { keywordA(t)->group = keywordA(t)->name; }},
        {"reserved bytes set",
         [](Tampered& t) { t.at<OptionRecord>(t.header().uiOptions)->reserved = 1; }},
        {"a byte more than the header says", [](Tampered& t) { t.bytes.push_back('\0'); }},
        {"an option offered twice by one keyword",
         [&](Tampered& t) {
             const MainRecord* a = keywordA(t);
             ASSERT_GE(a->uiOptionCount, 2);
             OptionRecord* first = t.at<OptionRecord>(t.header().uiOptions, a->firstUIOption);
             OptionRecord* second = first + 1;
             // The default stays offered: only the repeat is wrong.
             if (first->option == a->defaultOption)
                 second->option = first->option;
             else
                 first->option = second->option;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tampered t{good};
        c.tamper(t);
        t.seal();
        ASSERT_NE(t.bytes, good);
        writeFile(image(), t.bytes);
        auto out = open();
        EXPECT_TRUE(out.rebuilt);
        expectGoodImage(out);
        EXPECT_EQ(readFile(image()), good) << "the rebuilt image replaces the tampered one";
    }
}

// Every field of every rule and of every rule's place is checked up to its
// bounds: the check reads two rules as one block, two blocks at a time, and
// the last rule of an odd count alone.
TEST_F(Cache, EachRuleAndItsPlaceAreCheckedToTheirBounds) {
    const std::string ppd = write("rules.ppd", std::string(kPpd) + "*UIConstraints: *B On *A X\n"
                                                                   "*UIConstraints: *A Y *B Off\n"
                                                                   "*UIConstraints: *B Off *A Y\n"
                                                                   "*NonUIConstraints: *A Y *B\n");
    ASSERT_TRUE(ppdlib::openCompiledPpd(ppd).ppd);
    const std::string good = readFile(ppdlib::cacheFileFor(ppd));
    const ppdlib::ImageHeader h = Tampered{good}.header();
    ASSERT_EQ(h.constraintSources.count, 5u);
    ASSERT_EQ(h.sources.count, 2u);
    const auto mains = static_cast<int16_t>(h.mains.count);
    const auto options = static_cast<int16_t>(h.options.count);
    using Place = ppdlib::ConstraintSource;
    const struct {
        const char* what;
        std::function<void(int16_t* rule, Place& place)> tamper;
        bool sound;
    } cases[] = {
        {"first keyword 0", [](int16_t* r, Place&) { r[0] = 0; }, false},
        {"first keyword the last", [&](int16_t* r, Place&) { r[0] = mains; }, true},
        {"first keyword past the last", [&](int16_t* r, Place&) { r[0] = mains + 1; }, false},
        {"second keyword negative", [](int16_t* r, Place&) { r[2] = -1; }, false},
        {"second keyword past the last", [&](int16_t* r, Place&) { r[2] = mains + 1; }, false},
        {"first option any (0)", [](int16_t* r, Place&) { r[1] = 0; }, true},
        {"first option negative", [](int16_t* r, Place&) { r[1] = -1; }, false},
        {"second option the last", [&](int16_t* r, Place&) { r[3] = options; }, true},
        {"second option past the last", [&](int16_t* r, Place&) { r[3] = options + 1; }, false},
        {"the included file", [](int16_t*, Place& p) { p.source = 1; }, true},
        {"a file past the last", [](int16_t*, Place& p) { p.source = 2; }, false},
        {"any line", [](int16_t*, Place& p) { p.line = 0xFFFFFFFFu; }, true},
        {"nonUI other than 0 or 1", [](int16_t*, Place& p) { p.nonUI = 2; }, false},
        {"reserved byte set", [](int16_t*, Place& p) { p.reserved = 1; }, false},
    };
    for (uint32_t rule = 0; rule < 5; ++rule)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in rule " + std::to_string(rule));
            Tampered t{good};
            c.tamper(t.at<int16_t>(h.constraints, 1 + 4 * rule),
                     *t.at<Place>(h.constraintSources, rule));
            t.seal();
            std::string why;
            auto image = ppdlib::CompiledPpd::fromBytes({t.bytes.begin(), t.bytes.end()}, why);
            EXPECT_EQ(image != nullptr, c.sound) << why;
        }
}

// A rule of several keywords owns a run of terms and names its file: the
// runs follow each other, end where the terms end, and the file is one of
// the image's.
TEST_F(Cache, EachMultiKeywordRuleIsCheckedToItsBounds) {
    const std::string ppd =
        write("multi.ppd", std::string(kPpd) + "*cupsUIConstraints R: \"*A X *B On\"\n"
                                               "*cupsUIConstraints S: \"*A Y *B Off\"\n");
    ASSERT_TRUE(ppdlib::openCompiledPpd(ppd).ppd);
    const std::string good = readFile(ppdlib::cacheFileFor(ppd));
    const ppdlib::ImageHeader h = Tampered{good}.header();
    ASSERT_EQ(h.multiConstraints.count, 2u);
    ASSERT_EQ(h.sources.count, 2u);
    using Rule = ppdlib::MultiConstraintRecord;
    const struct {
        const char* what;
        std::function<void(Rule* rules)> tamper;
        bool sound;
    } cases[] = {
        {"the included file", [](Rule* r) { r[1].source = 1; }, true},
        {"a file past the last", [](Rule* r) { r[1].source = 2; }, false},
        {"a term no rule owns", [](Rule* r) { r[1].termCount -= 1; }, false},
        {"a term two rules own", [](Rule* r) { r[0].termCount += 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tampered t{good};
        c.tamper(t.at<Rule>(h.multiConstraints));
        t.seal();
        std::string why;
        auto image = ppdlib::CompiledPpd::fromBytes({t.bytes.begin(), t.bytes.end()}, why);
        EXPECT_EQ(image != nullptr, c.sound) << why;
    }
}

// The compiler zeroes what lies between sections: a padding byte set, the
// last of its run too, is no image the compiler wrote.
TEST_F(Cache, EveryPaddingByteIsCheckedEvenWhenSealed) {
    expectGoodImage(open());
    const std::string good = readFile(image());
    const ppdlib::ImageHeader h = Tampered{good}.header();
    const struct {
        const char* name;
        ppdlib::Section section;
        size_t recordSize;
    } sections[] = {{"strings", h.strings, 1},
                    {"mainsByName", h.mainsByName, sizeof(uint16_t)},
                    {"optionsByName", h.optionsByName, sizeof(uint16_t)},
                    {"constraints", h.constraints, 1}};
    size_t checked = 0;
    for (const auto& s : sections) {
        const size_t end = s.section.offset + s.section.count * s.recordSize;
        for (size_t i = end; i % 8 != 0 && i < good.size(); ++i, ++checked) {
            SCOPED_TRACE(std::string(s.name) + " padding byte " + std::to_string(i - end));
            Tampered t{good};
            t.bytes[i] = 1;
            t.seal();
            std::string why;
            EXPECT_EQ(ppdlib::CompiledPpd::fromBytes({t.bytes.begin(), t.bytes.end()}, why),
                      nullptr);
        }
    }
    EXPECT_GT(checked, 0u) << "the fixture's image has padding";
}

// The pool's last stretch is shorter than the others: a translation ending
// there that is not UTF-8 is refused all the same. The PPD names its own
// path first, so that the path adds nothing to the pool's end and the last
// keyword's translation is the pool's last string (every name after it
// is one the pool already holds).
TEST_F(Cache, ATranslationInThePoolsLastStretchIsChecked) {
    for (size_t padding = 0; padding < 64; padding += 9) {
        SCOPED_TRACE(std::to_string(padding) + " bytes of padding");
        const std::string file = path("tail" + std::to_string(padding) + ".ppd");
        write("tail" + std::to_string(padding) + ".ppd",
              "*PPD-Adobe: \"4.3\"\n*Where: \"" + file + "\"\n*Pad: \"" +
                  std::string(padding, 'p') +
                  "\"\n*OpenUI *First: Boolean\n*DefaultFirst: False\n*First False: \"\"\n"
                  "*First True: \"\"\n*CloseUI: *First\n*DefaultLast: False\n"
                  "*OpenUI *Last/Last Keyword: Boolean\n*Last False: \"\"\n*Last True: \"\"\n"
                  "*CloseUI: *Last\n");
        ASSERT_TRUE(ppdlib::openCompiledPpd(file).ppd);
        const std::string good = readFile(ppdlib::cacheFileFor(file));
        const ppdlib::ImageHeader h = Tampered{good}.header();
        Tampered t{good};
        size_t end = 0;
        for (uint32_t i = 0; i < h.mains.count; ++i) {
            const ppdlib::StrRef r = t.at<ppdlib::MainRecord>(h.mains, i)->translation;
            if (r.offset != ppdlib::kNoString) end = std::max<size_t>(end, r.offset + r.length);
        }
        ASSERT_EQ(end, h.strings.count)
            << "a translation ends the pool: " << good.substr(h.strings.offset, h.strings.count);
        if (end % 64 == 0) continue; // the last stretch is a whole one
        t.bytes[h.strings.offset + end - 1] = '\xFF';
        t.seal();
        std::string why;
        EXPECT_EQ(ppdlib::CompiledPpd::fromBytes({t.bytes.begin(), t.bytes.end()}, why), nullptr);
    }
}

// The check reads a translation again only where the pool holds bytes above
// 0x7F: a translation whose end is made bad is still refused wherever it
// lies, in a pool small enough for the check's own table of such places and
// in one that needs more, and one made valid UTF-8 beyond ASCII is taken.
TEST_F(Cache, EveryTranslationIsCheckedWhereverItLiesInThePool) {
    using ppdlib::OptionRecord;
    for (const int options : {150, 2600}) {
        SCOPED_TRACE(std::to_string(options) + " options");
        // Distinct translations of every length from 41 to 193 bytes, so
        // that their ends fall at every place of the pool's 64-byte stretches.
        std::string text = "*PPD-Adobe: \"4.3\"\n*OpenUI *K/Keyword: PickOne\n*DefaultK: O0\n";
        for (int i = 0; i < options; ++i)
            text +=
                "*K O" + std::to_string(i) + "/" + std::to_string(i) +
                std::string(static_cast<size_t>(40 + i % 150), static_cast<char>('a' + i % 26)) +
                ": \"\"\n";
        text += "*CloseUI: *K\n";
        const std::string ppd = write("k" + std::to_string(options) + ".ppd", text);
        ASSERT_TRUE(ppdlib::openCompiledPpd(ppd).ppd);
        const std::string good = readFile(ppdlib::cacheFileFor(ppd));
        const ppdlib::ImageHeader h = Tampered{good}.header();
        ASSERT_EQ(h.uiOptions.count, static_cast<uint32_t>(options));
        const uint32_t step = options > 1000 ? 7 : 1;
        for (uint32_t i = 0; i < h.uiOptions.count; i += step) {
            const struct {
                std::string_view ending;
                bool sound;
            } endings[] = {{"\xFF", false}, {"\xC3", false}, {"\xC3\xA9", true}};
            for (const auto& e : endings) {
                Tampered t{good};
                const ppdlib::StrRef r = t.at<OptionRecord>(h.uiOptions, i)->translation;
                t.bytes.replace(h.strings.offset + r.offset + r.length - e.ending.size(),
                                e.ending.size(), e.ending);
                t.seal();
                std::string why;
                auto image = ppdlib::CompiledPpd::fromBytes({t.bytes.begin(), t.bytes.end()}, why);
                EXPECT_EQ(image != nullptr, e.sound) << "option " << i << " at " << r.offset;
            }
        }
    }
}

// A translation is taken only as well-formed UTF-8: at each edge of the
// well-formed sequences, the one inside is taken and the one just outside
// (overlong, surrogate, past U+10FFFF, cut short, a stray byte) refused.
TEST_F(Cache, ATranslationIsTakenOnlyAsWellFormedUtf8) {
    const std::string ppd = write("utf8.ppd", "*PPD-Adobe: \"4.3\"\n*OpenUI *K/Keyword: PickOne\n"
                                              "*DefaultK: O\n*K O/Option xxxx: \"\"\n"
                                              "*CloseUI: *K\n");
    ASSERT_TRUE(ppdlib::openCompiledPpd(ppd).ppd);
    const std::string good = readFile(ppdlib::cacheFileFor(ppd));
    const struct {
        std::string_view ending; // four bytes, in place of "xxxx"
        bool sound;
    } endings[] = {
        {"ab\xC2\x80", true},        {"ab\xC1\xBF", false},      {"\xDF\xBF\xC2\x80", true},
        {"a\xE0\xA0\x80", true},     {"a\xE0\x9F\xBF", false},   {"a\xED\x9F\xBF", true},
        {"a\xED\xA0\x80", false},    {"a\xEF\xBF\xBF", true},    {"\xF0\x90\x80\x80", true},
        {"\xF0\x8F\xBF\xBF", false}, {"\xF4\x8F\xBF\xBF", true}, {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false}, {"ab\xE3\x81", false},      {"abc\x80", false},
        {"ab\xC3(", false},          {"a\xE3\x81\x82", true},    {"a\xF0\x90\x80", false},
    };
    for (const auto& e : endings) {
        Tampered t{good};
        const ppdlib::ImageHeader h = t.header();
        const ppdlib::StrRef r = t.at<ppdlib::OptionRecord>(h.uiOptions, 0)->translation;
        ASSERT_EQ(t.bytes.substr(h.strings.offset + r.offset, r.length), "Option xxxx");
        t.bytes.replace(h.strings.offset + r.offset + r.length - 4, 4, e.ending);
        t.seal();
        std::string why;
        auto image = ppdlib::CompiledPpd::fromBytes({t.bytes.begin(), t.bytes.end()}, why);
        EXPECT_EQ(image != nullptr, e.sound) << testing::PrintToString(std::string(e.ending));
    }
}

// Two opens at the same time must give the same image, not two equal ones, hence the comparison of
// addresses. The compile counter must not move, since the image was already in the cache before it
// was read.
TEST_F(Cache, OpensShareOneImageUntilTheLastCloses) {
    expectGoodImage(open());
    const uint64_t compiled = ppdlib::compiledSoFar();
    {
        auto a = open(), b = open();
        expectGoodImage(a);
        expectGoodImage(b);
        EXPECT_EQ(a.ppd->image(), b.ppd->image());
        EXPECT_EQ(ppdlib::imagesAlive(), 1u);
    }
    // This count covers the whole process, so it reaches 0 only because the outcome of the first
    // statement is gone as well.
    EXPECT_EQ(ppdlib::imagesAlive(), 0u);
    EXPECT_EQ(ppdlib::compiledSoFar(), compiled);
}

// A file checked once is trusted when mapped again, but only while it is
// the same file: one rewritten in place (same size) is checked anew.
TEST_F(Cache, AFileRewrittenInPlaceAfterItsCheckIsCheckedAgain) {
    expectGoodImage(open());
    // Long enough for the file's change time to lie in the past.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    expectGoodImage(open()); // maps and checks the file
    const std::string good = readFile(image());
    Tampered t{good};
    const auto* o = t.at<ppdlib::OptionRecord>(t.header().uiOptions, 0);
    // Flipping the lowest bit turns an 'E' into a 'D': still valid text of the same length. The
    // image is not sealed again, so the checksum gives the change away, provided the file is read
    // through once more.
    t.bytes[t.header().strings.offset + o->translation.offset] ^= 0x01;
    writeFile(image(), t.bytes);
    auto out = open();
    EXPECT_TRUE(out.rebuilt);
    expectGoodImage(out);
}

TEST_F(Cache, ImagesOfPpdsThatAreGoneLeaveTheFolder) {
    setenv("PPDLIB_CACHE_TIDY_SECONDS", "0", 1);
    const std::string gone = write("gone.ppd", kPpd);
    ASSERT_TRUE(ppdlib::openCompiledPpd(gone).cacheWritten);
    const std::string goneImage = ppdlib::cacheFileFor(gone);
    expectGoodImage(open());
    write("cache/notes.txt", "not an image");
    write("cache/junk.ppdc", "not an image either");
    // Another process's image, still being written.
    const std::string staged = "0123456789abcdef.ppdc.Ab12Cd";
    write("cache/" + staged, "half an image");
    ASSERT_EQ(unlink(gone.c_str()), 0);
    const std::string other = write("other.ppd", kPpd);
    ASSERT_TRUE(ppdlib::openCompiledPpd(other).cacheWritten);
    auto names = listDir(cacheDir());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"notes.txt", staged, image().substr(cacheDir().size() + 1),
                                         ppdlib::cacheFileFor(other).substr(cacheDir().size() + 1)};
    std::sort(expected.begin(), expected.end());
    unsetenv("PPDLIB_CACHE_TIDY_SECONDS");
    EXPECT_EQ(names, expected) << goneImage << " is removed, the rest stay";
}

// A tidy reads every image in the folder: after one, the writes of the next
// hour leave the folder alone.
TEST_F(Cache, TheFolderIsTidiedAtMostOnceAnHour) {
    // The cap of one image is already exceeded by the second write. That the first image is still
    // there shows that the interval, not the cap, held the tidy back.
    setenv("PPDLIB_CACHE_MAX_IMAGES", "1", 1);
    const std::string first = write("first.ppd", kPpd);
    ASSERT_TRUE(ppdlib::openCompiledPpd(first).cacheWritten);
    const std::string second = write("second.ppd", kPpd);
    ASSERT_TRUE(ppdlib::openCompiledPpd(second).cacheWritten);
    unsetenv("PPDLIB_CACHE_MAX_IMAGES");
    EXPECT_EQ(access(ppdlib::cacheFileFor(first).c_str(), F_OK), 0)
        << "the tidy after the first write holds for the second";
    // A marker from the future (a clock set back) does not hold.
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 7200, 0}};
    // The marker's modification time records the last tidy. Two hours ahead lies well outside the
    // interval, so the third write tidies and leaves just its own image.
    ASSERT_EQ(utimensat(AT_FDCWD, (cacheDir() + "/.tidied").c_str(), times, 0), 0);
    setenv("PPDLIB_CACHE_MAX_IMAGES", "1", 1);
    const std::string third = write("third.ppd", kPpd);
    ASSERT_TRUE(ppdlib::openCompiledPpd(third).cacheWritten);
    unsetenv("PPDLIB_CACHE_MAX_IMAGES");
    EXPECT_NE(access(ppdlib::cacheFileFor(first).c_str(), F_OK), 0);
    EXPECT_NE(access(ppdlib::cacheFileFor(second).c_str(), F_OK), 0);
    EXPECT_EQ(access(ppdlib::cacheFileFor(third).c_str(), F_OK), 0);
}

// When the third image is written, the first two carry times of 1000000 and 1000060 and the third
// the present time. The tidy of that write keeps two and removes the oldest.
TEST_F(Cache, TheFolderKeepsTheNewestImagesUpToItsCap) {
    setenv("PPDLIB_CACHE_MAX_IMAGES", "2", 1);
    setenv("PPDLIB_CACHE_TIDY_SECONDS", "0", 1);
    std::vector<std::string> images;
    for (int i = 0; i < 3; ++i) {
        const std::string ppd = write("p" + std::to_string(i) + ".ppd", kPpd);
        ASSERT_TRUE(ppdlib::openCompiledPpd(ppd).cacheWritten);
        images.push_back(ppdlib::cacheFileFor(ppd));
        // Written a minute apart, oldest first.
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000 + 60 * i, 0}};
        // Sets the time after the image's own tidy has run, so it matters to the tidies of later
        // writes.
        ASSERT_EQ(utimensat(AT_FDCWD, images.back().c_str(), times, 0), 0);
    }
    unsetenv("PPDLIB_CACHE_MAX_IMAGES");
    unsetenv("PPDLIB_CACHE_TIDY_SECONDS");
    EXPECT_NE(access(images[0].c_str(), F_OK), 0) << "the oldest goes";
    EXPECT_EQ(access(images[1].c_str(), F_OK), 0);
    EXPECT_EQ(access(images[2].c_str(), F_OK), 0);
}

TEST_F(Cache, ImagesAreTheUsersOwnWhateverTheUmask) {
    // None taken away, and the owner's own write bit taken away.
    for (mode_t mask : {mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        unlink(image().c_str());
        mode_t old = umask(mask);
        auto first = open();
        struct stat st {};
        EXPECT_EQ(stat(image().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "a fresh image";
        // An image left readable by others is rebuilt as the user's own too.
        ASSERT_EQ(chmod(image().c_str(), 0644), 0);
        writeFile(image(), "damaged");
        auto rebuilt = open();
        EXPECT_EQ(stat(image().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "a rebuilt image";
        umask(old);
        expectGoodImage(first);
        EXPECT_TRUE(rebuilt.rebuilt);
    }
}

TEST_F(Cache, UnwritableCacheFallsBackToMemory) {
    // An ordinary file stands where the parent folder should be, so the cache folder cannot be
    // created. Unlike permission bits, this also stops a test run as root.
    std::string blocker = write("not-a-dir", "x");
    setenv("PPDLIB_CACHE_DIR", (blocker + "/cache").c_str(), 1);
    auto out = open();
    expectGoodImage(out);
    EXPECT_FALSE(out.cacheWritten);
    EXPECT_FALSE(out.ppd->mappedFromCache());
    // The image in memory serves every open while anyone holds it.
    const uint64_t compiled = ppdlib::compiledSoFar();
    // The first outcome is still held here; without it there would be neither a file nor an image
    // in memory to reuse, and this open would have to compile.
    auto again = open();
    EXPECT_EQ(again.ppd->image(), out.ppd->image());
    EXPECT_EQ(ppdlib::compiledSoFar(), compiled);
}

// A new image that cannot be written whole (a full disk; here a file size
// limit) is not left half-written: the PPD opens from memory and the folder
// holds no image.
TEST_F(Cache, AnImageThatCannotBeWrittenWholeIsNotLeft) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{100, 100};
        setrlimit(RLIMIT_FSIZE, &small);
        auto out = open();
        const bool inMemory = out.ppd && !out.cacheWritten && !out.ppd->mappedFromCache();
        _exit(inMemory ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const auto& name : listDir(cacheDir()))
        EXPECT_EQ(name.find(".ppdc"), std::string::npos) << name;
}

// Walks down the order of choice: with PPDLIB_CACHE_DIR gone, XDG_CACHE_HOME wins although HOME
// may be set, and HOME with .cache serves when neither of the others is there.
TEST_F(Cache, FolderFollowsTheEnvironment) {
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    const char* xdg = getenv("XDG_CACHE_HOME");
    // The value is copied because setenv may invalidate what getenv returned. Afterwards the
    // pointer itself is tested just to tell unset from empty.
    std::string oldXdg = xdg ? xdg : "";
    unsetenv("PPDLIB_CACHE_DIR");
    setenv("XDG_CACHE_HOME", "/xdg", 1);
    EXPECT_EQ(ppdlib::cacheDirectory(), "/xdg/r4400-ppd");
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(ppdlib::cacheDirectory(), "/home/someone/.cache/r4400-ppd");
    setenv("HOME", home.c_str(), 1);
    if (xdg) setenv("XDG_CACHE_HOME", oldXdg.c_str(), 1);
}

// Four processes open the same uncached PPD at once, over five rounds. Processes are used instead
// of threads so that they share no image in memory and meet only at the cache file.
TEST_F(Cache, ConcurrentCompilersBothSucceed) {
    for (int round = 0; round < 5; ++round) {
        std::vector<pid_t> children;
        for (int i = 0; i < 4; ++i) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                auto out = ppdlib::openCompiledPpd(ppd_);
                // The child reports through its exit code, since a failed expectation there would
                // not reach the parent. _exit skips the exit handlers and buffered output
                // inherited from the parent.
                _exit(out.ppd && out.ppd->view().constraintCount() == 1 ? 0 : 1);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // WIFEXITED comes first because the exit code means something only for a child that
            // ended by itself, not for one killed by a signal.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        expectGoodImage(open());
        // Without the image the next round starts from nothing again; otherwise its children would
        // just map the finished file.
        unlink(image().c_str());
    }
}

// What a later edit, or another process, meets: seen through the library's
// calls alone, whatever the cache keeps inside.
class CachedPpd : public PpdTest {
  protected:
    // The contexts are closed before the base class takes down its own set-up.
    void TearDown() override {
        for (PPDContextViel* ppd : open_)
            ppdCloseCompiledPPDFromTicket(ppd, nullptr);
        PpdTest::TearDown();
    }
    // Two texts differ in length exactly as their translations do, which lets a test choose
    // whether an edit changes the file size.
    static std::string text(const std::string& translation) {
        return "*PPD-Adobe: \"4.3\"\n*OpenUI *A: PickOne\n*DefaultA: X\n*A X/" + translation +
               ": \"\"\n*CloseUI: *A\n";
    }
    // Opens the PPD for the rest of the test; nullptr when it does not open.
    PPDContextViel* open(const std::string& file) {
        PPDContextViel* ppd = nullptr;
        EXPECT_EQ(PXPPDOpenCompiledPPDFile(file.c_str(), &ppd), noErr) << PXPPDGetLastError();
        if (ppd) open_.push_back(ppd);
        return ppd;
    }
    // The translation of option X of *A, as the context answers it.
    static std::string translation(PPDContextViel* ppd) {
        // The bracketed answers match none of the translations used in these tests, and they show
        // in the failure message which step went wrong.
        if (!ppd) return "(not open)";
        const SInt16 a = ppdGetMainIndex(ppd, pstr("A"));
        PPDOptionRecord x{};
        Str255 alias{};
        // Index 0 is option X, the one option that text() writes.
        if (!ppdGetIndUIOption(ppd, a, 0, &x) || !ppdGetOptionAlias(ppd, a, x.optionIndex, alias))
            return "(no option)";
        return pascalToString(alias);
    }
    static timespec mtimeOf(const std::string& file) {
        struct stat st {};
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value. If the
        // call fails, the zeroed time is returned.
        EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
        return st.st_mtim;
    }
    static void setMtime(const std::string& file, timespec when) {
        const timespec times[2] = {{0, UTIME_OMIT}, when};
        EXPECT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
    }
    // Contexts stay here until TearDown, so those from earlier opens are still in use when a later
    // open meets an edited file.
    std::vector<PPDContextViel*> open_;
};

// Either of size and modification time tells an edit: a same-length edit
// keeps the size, a file put back from a copy may keep the old time.
TEST_F(CachedPpd, AnEditIsSeenWhenOnlyItsTimeOrOnlyItsSizeChanged) {
    // "Ez" is as long as "Ex", so its time is moved on by ten seconds. "Exx" is one byte longer
    // and gets the old time back, leaving the size as the one sign of the edit.
    const struct {
        const char* file;
        const char* edited;
        bool keepsTheOldTime;
    } cases[] = {
        {"same-size.ppd", "Ez", false},
        {"same-time.ppd", "Exx", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string ppd = write(c.file, text("Ex"));
        ASSERT_EQ(translation(open(ppd)), "Ex");
        // The second open has the image of the first to use, so the edit below is made against a
        // cache already in use.
        ASSERT_EQ(translation(open(ppd)), "Ex");
        // Read before the edit, because writing the file sets its time to the present.
        timespec before = mtimeOf(ppd);
        write(c.file, text(c.edited));
        if (!c.keepsTheOldTime) before.tv_sec += 10;
        setMtime(ppd, before);
        EXPECT_EQ(translation(open(ppd)), c.edited);
    }
}

// A mapping keeps showing the file it was made from, even after another file has taken over the
// name. Writing the new image into the old file would instead change "Ex" to "Ez" under the
// context that is still open.
TEST_F(CachedPpd, AnImageInUseIsReplacedNotRewritten) {
    const std::string ppd = write("edit.ppd", text("Ex"));
    ASSERT_EQ(translation(open(ppd)), "Ex");
    ASSERT_FALSE(listDir(cacheDir()).empty()) << "the image is cached, so the next open maps it";
    PPDContextViel* holding = open(ppd);
    ASSERT_EQ(translation(holding), "Ex");

    // An edit of the same length compiles to an image of the same size.
    timespec later = mtimeOf(ppd);
    write("edit.ppd", text("Ez"));
    later.tv_sec += 10;
    setMtime(ppd, later);
    EXPECT_EQ(translation(open(ppd)), "Ez");
    EXPECT_EQ(translation(holding), "Ex")
        << "a context open before the rebuild reads its own image";
}

// A cache file cut short or rewritten in place under a running dialog: the
// dialog reads the image it opened (its bytes are its own), never the new
// file's bytes nor past the file's end. The image is large, as those a
// mapping would seem to pay for.
TEST_F(CachedPpd, AnImageCutShortOrRewrittenUnderAnOpenContextReadsAsBefore) {
    const int options = 6000;
    // Each its own, so that the image keeps every one.
    auto translation = [](int k, char fill) { return std::to_string(k) + std::string(230, fill); };
    auto big = [&](char fill) {
        std::string out = "*PPD-Adobe: \"4.3\"\n*OpenUI *A: PickOne\n*DefaultA: X0\n";
        for (int k = 0; k < options; k++)
            out += "*A X" + std::to_string(k) + "/" + translation(k, fill) + ": \"\"\n";
        return out + "*CloseUI: *A\n";
    };
    for (const char* how : {"truncated", "replaced"}) {
        SCOPED_TRACE(how);
        const std::string ppd = write(std::string("big-") + how + ".ppd", big('t'));
        // The open that compiles keeps the bytes it compiled; the next reads
        // the cache file.
        PPDContextViel* compiling = nullptr;
        ASSERT_EQ(PXPPDOpenCompiledPPDFile(ppd.c_str(), &compiling), noErr);
        ppdCloseCompiledPPDFromTicket(compiling, nullptr);
        PPDContextViel* holding = open(ppd);
        ASSERT_NE(holding, nullptr);
        std::string image;
        for (const std::string& f : listDir(cacheDir())) {
            struct stat st {};
            if (stat((cacheDir() + "/" + f).c_str(), &st) == 0 && st.st_size > (1 << 20))
                image = cacheDir() + "/" + f;
        }
        ASSERT_FALSE(image.empty()) << "an image of more than 1 MiB";

        if (std::string(how) == "truncated") {
            ASSERT_EQ(truncate(image.c_str(), 4096), 0);
        } else {
            // Rewritten in place with other bytes of the same length.
            struct stat st {};
            ASSERT_EQ(stat(image.c_str(), &st), 0);
            const int fd = ::open(image.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            const std::string junk(static_cast<size_t>(st.st_size), 'j');
            ASSERT_EQ(pwrite(fd, junk.data(), junk.size(), 0), static_cast<ssize_t>(junk.size()));
            close(fd);
        }
        const SInt16 a = ppdGetMainIndex(holding, pstr("A"));
        ASSERT_EQ(ppdCountUIOptions(holding, a), options);
        int same = 0;
        for (int k = 0; k < options; k++) {
            PPDOptionRecord x{};
            Str255 alias{};
            if (ppdGetIndUIOption(holding, a, static_cast<SInt16>(k), &x) &&
                ppdGetOptionAlias(holding, a, x.optionIndex, alias) &&
                pascalToString(alias) == translation(k, 't'))
                same++;
        }
        EXPECT_EQ(same, options);
    }
}

} // namespace

// The checksum is XXH3 as the system's xxHash library computes it, whichever
// code the processor gets: on both sides of the length where vectors start,
// over many vector blocks, from an address of any alignment.
TEST(ImageChecksum, IsTheLibrarysXXH3AtEveryLengthAndAlignment) {
    std::vector<uint8_t> bytes(300 * 1024 + 64);
    uint64_t seed = 0x243F6A8885A308D3ull;
    for (uint8_t& b : bytes) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        b = static_cast<uint8_t>(seed >> 56);
    }
    for (size_t length : {0ul, 1ul, 17ul, 240ul, 241ul, 1024ul, 1025ul, 65536ul + 7, 300ul * 1024})
        for (size_t shift : {0ul, 1ul, 13ul}) {
            const std::span<const uint8_t> image(bytes.data() + shift,
                                                 length + ppdlib::kChecksummedFrom);
            EXPECT_EQ(ppdlib::imageChecksum(image),
                      XXH3_64bits(image.data() + ppdlib::kChecksummedFrom, length))
                << length << " bytes from offset " << shift;
        }
}

// The last error is the thread's own and says the last open: a failure
// names the file, an open that succeeds after it leaves nothing, and a
// thread that never failed has nothing to say whatever another one did.
TEST_F(Cache, LastErrorFollowsTheThreadsLastOpen) {
    PPDContextViel* context = nullptr;
    const std::string missing = path("missing.ppd");
    EXPECT_NE(PXPPDOpenCompiledPPDFile(missing.c_str(), &context), noErr);
    EXPECT_NE(std::string(PXPPDGetLastError()).find("missing.ppd"), std::string::npos);
    std::string otherThread = "unset";
    std::thread([&] { otherThread = PXPPDGetLastError(); }).join();
    EXPECT_EQ(otherThread, "");
    ASSERT_EQ(PXPPDOpenCompiledPPDFile(ppd_.c_str(), &context), noErr);
    EXPECT_STREQ(PXPPDGetLastError(), "");
    ppdCloseCompiledPPDFromTicket(context, nullptr);
    EXPECT_NE(PXPPDOpenCompiledPPDFile(missing.c_str(), &context), noErr);
    EXPECT_NE(std::string(PXPPDGetLastError()).find("missing.ppd"), std::string::npos);
}
