// Bad PPDs: each gives a status, an error naming file and line, and leaves
// nothing in the cache.
#include "ppd_check.h"
#include "ppd_test_support.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace ppdtest;

namespace {

// One row of a refusal table. The tests write `text` to a file called `name` and hand the rest to
// expectRefused.
struct BadCase {
    const char* name;
    std::string text;
    OSStatus status;
    // The rows give just the part after the path, such as ":2:"; the loop puts the full path of
    // the written file in front before comparing.
    std::string where;  // expected start of the error: "file:line:"
    // A borrowed pointer: a row that passes noHeader.c_str() needs that string to outlive the
    // table.
    const char* reason; // a word of the reason
};

class MalformedPpd : public PpdTest {
  protected:
    // Opens the file and checks the whole contract of a refusal: status, null context, error
    // prefix, reason and empty cache folder. The last check looks at the whole folder, so a test
    // that also opens a good PPD has to do so after its refusals.
    void expectRefused(const std::string& file, OSStatus status, const std::string& where,
                       const std::string& reason) {
        // Starts from a non-null marker, so that the nullptr check below proves the failing call
        // cleared the pointer; a null start would pass even if the call left it alone.
        PPDContextViel* ppd = reinterpret_cast<PPDContextViel*>(0x1);
        EXPECT_EQ(PXPPDOpenCompiledPPDFile(file.c_str(), &ppd), status) << file;
        EXPECT_EQ(ppd, nullptr);
        std::string error = PXPPDGetLastError();
        // rfind with position 0 can match at the very start alone, which makes this a prefix test.
        EXPECT_EQ(error.rfind(where, 0), 0u) << error;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_TRUE(listDir(cacheDir()).empty()) << "nothing is cached for a bad PPD";
    }
};

TEST_F(MalformedPpd, SyntaxErrorsNameFileAndLine) {
    std::string longKeyword(300, 'K');
    const BadCase cases[] = {
        {"unterminated.ppd", "*PPD-Adobe: \"4.3\"\n*A X: \"never\nclosed\n", kPPDLibSyntaxErr,
         ":2:", "unterminated"},
        {"binary.ppd",
         std::string("*PPD-Adobe: \"4.3\"\n\x7f"
                     "ELF\x02\x01\x00\x00",
                     27),
         kPPDLibSyntaxErr, ":2:", "binary"},
        {"longkey.ppd", "*PPD-Adobe: \"4.3\"\n\n*" + longKeyword + ": \"x\"\n", kPPDLibSyntaxErr,
         ":3:", "longer than 255"},
        {"noinclude.ppd", "*PPD-Adobe: \"4.3\"\n*Include: \"absent.ppd\"\n", kPPDLibSyntaxErr,
         ":2:", "absent.ppd"},
        {"longgroup.ppd",
         "*PPD-Adobe: \"4.3\"\n*OpenGroup: " + longKeyword +
             "\n*OpenUI *A: PickOne\n*A X: \"\"\n*CloseUI: *A\n",
         kPPDLibSyntaxErr, ":2:", "longer than 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = write(c.name, c.text);
        expectRefused(file, c.status, file + c.where, c.reason);
    }
}

// What is not a PPD at all is refused before any statement is read, at the
// line where the header should have been.
TEST_F(MalformedPpd, FilesWithoutTheHeaderAreNoPpd) {
    const std::string noHeader = "not a PPD file (no *PPD-Adobe header)";
    const BadCase cases[] = {
        {"empty.ppd", "", kPPDLibSyntaxErr, ":1: ", noHeader.c_str()},
        {"blanks-only.ppd", "\n  \n\t\n", kPPDLibSyntaxErr, ":3: ", noHeader.c_str()},
        {"passwd.ppd",
         "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n",
         kPPDLibSyntaxErr, ":1: ", noHeader.c_str()},
        {"comment-first.ppd", "*% made by hand\n*PPD-Adobe: \"4.3\"\n*ModelName: \"X\"\n",
         kPPDLibSyntaxErr, ":1: ", noHeader.c_str()},
        {"header-later.ppd", "*ModelName: \"X\"\n*PPD-Adobe: \"4.3\"\n", kPPDLibSyntaxErr,
         ":1: ", noHeader.c_str()},
        {"indented.ppd", "\n *PPD-Adobe: \"4.3\"\n", kPPDLibSyntaxErr, ":2: ", noHeader.c_str()},
        {"longer-keyword.ppd", "*PPD-AdobeX: \"4.3\"\n", kPPDLibSyntaxErr,
         ":1: ", noHeader.c_str()},
        {"no-colon.ppd", "*PPD-Adobe \"4.3\"\n", kPPDLibSyntaxErr, ":1: ", noHeader.c_str()},
        {"binary.ppd", std::string("\x89PNG\r\n\x1a\n\0\0", 10), kPPDLibSyntaxErr,
         ":1: ", noHeader.c_str()},
        {"version-3.ppd", "*PPD-Adobe: \"3.0\"\n", kPPDLibSyntaxErr, ":1: ", "\"3.0\" is not read"},
        {"version-empty.ppd", "\r\n*PPD-Adobe: \"\"\r\n", kPPDLibSyntaxErr, ":2: ", "4.x expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = write(c.name, c.text);
        expectRefused(file, c.status, file + c.where, c.reason);
    }
}

TEST_F(MalformedPpd, TheHeaderMayFollowBlankLinesAndAByteOrderMark) {
    // Accepted variations: blank lines ending in \n or \r\n or holding spaces and tabs, the three
    // UTF-8 byte order mark bytes, no space after the colon, and a version without quotes.
    const char* const texts[] = {
        "*PPD-Adobe: \"4.3\"\n*ModelName: \"X\"\n",
        "\n\r\n \t\n*PPD-Adobe: \"4.3\"\n*ModelName: \"X\"\n",
        "\xEF\xBB\xBF*PPD-Adobe: \"4.3\"\n*ModelName: \"X\"\n",
        "*PPD-Adobe:\"4.1\"\n*ModelName: \"X\"\n",
        "*PPD-Adobe: 4.3\n*ModelName: \"X\"\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string file = write("t.ppd", text);
        // A problem of whatever severity fails the test here: these headers must pass the checker
        // without even a warning.
        for (const auto& d : ppdlib::checkPpd(file))
            ADD_FAILURE() << d.text();
        PPDContextViel* ppd = nullptr;
        ASSERT_EQ(PXPPDOpenCompiledPPDFile(file.c_str(), &ppd), noErr) << PXPPDGetLastError();
        EXPECT_NE(ppdGetMainIndex(ppd, pstr("ModelName")), 0);
        ppdCloseCompiledPPDFromTicket(ppd, nullptr);
    }
}

TEST_F(MalformedPpd, IncludeLoopsAndDeepNestingAreRefused) {
    write("a.ppd", "*PPD-Adobe: \"4.3\"\n*Include: \"b.ppd\"\n");
    write("b.ppd", "*% b\n*Include: \"a.ppd\"\n");
    expectRefused(path("a.ppd"), kPPDLibSyntaxErr, path("b.ppd") + ":2:", "loop");

    write("self.ppd", "*PPD-Adobe: \"4.3\"\n*Include: \"self.ppd\"\n");
    expectRefused(path("self.ppd"), kPPDLibSyntaxErr, path("self.ppd") + ":2:", "loop");

    // Only the top file carries the header; the included ones are fragments.
    write("n0.ppd", "*PPD-Adobe: \"4.3\"\n*Include: \"n1.ppd\"\n");
    // n1.ppd to n11.ppd each include the next on their first line. The files down to n8.ppd, eight
    // levels below the top, are read; the *Include in n8.ppd would make a ninth level and is the
    // one refused.
    for (int i = 1; i < 12; ++i)
        write("n" + std::to_string(i) + ".ppd",
              "*Include: \"n" + std::to_string(i + 1) + ".ppd\"\n");
    write("n12.ppd", "*A: \"x\"\n");
    expectRefused(path("n0.ppd"), kPPDLibSyntaxErr, path("n8.ppd") + ":1:", "deeper");
}

// Each file including the next several times would read exponentially many
// files within the nesting bound; the count and the bytes are bounded too.
TEST_F(MalformedPpd, IncludesAreBoundedInFilesAndBytes) {
    write("fan0.ppd", "*PPD-Adobe: \"4.3\"\n*Include: \"fan1.ppd\"\n");
    // Three includes in each of fan1 to fan7 would mean 1 + 3 + 9 + ... + 2187 = 3280 files read.
    // The chain is just eight levels deep, which the nesting bound allows, so it is the file count
    // that has to stop it.
    for (int i = 1; i < 8; ++i) {
        std::string next = "*Include: \"fan" + std::to_string(i + 1) + ".ppd\"\n";
        write("fan" + std::to_string(i) + ".ppd", next + next + next);
    }
    write("fan8.ppd", "*A: \"x\"\n");
    PPDContextViel* ppd = nullptr;
    // Not expectRefused, because the test leaves open which of the fan files holds the include
    // that passes the limit.
    EXPECT_EQ(PXPPDOpenCompiledPPDFile(path("fan0.ppd").c_str(), &ppd), kPPDLibSyntaxErr);
    std::string error = PXPPDGetLastError();
    EXPECT_NE(error.find(".ppd:"), std::string::npos) << error;
    EXPECT_NE(error.find("more than 256 files included"), std::string::npos) << error;

    // Two includes of 33 MiB each: the second would pass 64 MiB.
    writeFile(path("pad.ppd"), std::string(33u << 20, ' ') + "\n");
    std::string twice = write("twice.ppd", "*PPD-Adobe: \"4.3\"\n*Include: \"pad.ppd\"\n"
                                           "*Include: \"pad.ppd\"\n");
    expectRefused(twice, kPPDLibSyntaxErr, twice + ":3:", "exceed 64 MiB");
}

// A keyword or option named by a rule is held to the limits of keywords
// written as statements: refused at its line, by `check` too.
TEST_F(MalformedPpd, RuleWordsAreHeldToTheLimitsOfKeywords) {
    const std::string word(256, 'W');
    const std::string head = "*PPD-Adobe: \"4.3\"\n*OpenUI *A: PickOne\n*A X: \"\"\n"
                             "*CloseUI: *A\n";
    // The long word stands in turn as a keyword and as an option, in plain and in quoted rules, so
    // that each way of reading a rule has to apply the limit.
    const std::string rules[] = {
        "*UIConstraints: *A X *" + word + "\n",
        "*NonUIConstraints: *A " + word + " *A X\n",
        "*cupsUIConstraints R: \"*A X *" + word + "\"\n",
        "*cupsUIResolver R: \"*A " + word + "\"\n",
        "*NonUIOrderDependency: 10 AnySetup *" + word + "\n",
    };
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.substr(0, 30));
        std::string file = write("rule.ppd", head + rule);
        expectRefused(file, kPPDLibSyntaxErr, file + ":5:", "longer than 255");
        auto problems = ppdlib::checkPpd(file);
        // The checker may list milder problems as well, so the first one of severity Error is
        // looked for, not simply the first.
        auto error = std::find_if(problems.begin(), problems.end(), [](const auto& d) {
            return d.severity == ppdlib::PpdProblem::Severity::Error;
        });
        // Has to be an ASSERT: the iterator is dereferenced right after.
        ASSERT_NE(error, problems.end());
        EXPECT_EQ(error->line, 5);
        EXPECT_NE(error->message.find("longer than 255"), std::string::npos) << error->message;
    }
    // 255 is still a keyword; past 40 only `check` minds.
    std::string file =
        write("fits.ppd", head + "*UIConstraints: *A X *" + std::string(255, 'W') + "\n");
    PPDContextViel* ppd = nullptr;
    ASSERT_EQ(PXPPDOpenCompiledPPDFile(file.c_str(), &ppd), noErr) << PXPPDGetLastError();
    ppdCloseCompiledPPDFromTicket(ppd, nullptr);
    auto problems = ppdlib::checkPpd(file);
    // The same 255-letter word that opens without error must still be reported by the checker, on
    // the rule's line.
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const auto& d) {
        return d.line == 5 && d.message.find("longer than 40") != std::string::npos;
    }));
}

TEST_F(MalformedPpd, UnreadableAndHugeFilesAreRefused) {
    // The whole file is at fault: no line number.
    expectRefused(path("absent.ppd"), kPPDLibOpenErr, path("absent.ppd") + ": ", "cannot read");
    // A directory exists but is not a regular file, which gives the open error and not a syntax
    // error.
    expectRefused(dir_, kPPDLibOpenErr, dir_ + ": ", "regular file");

    // A sparse file: large on disk without writing it.
    std::string big = path("big.ppd");
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // One byte more than 64 MiB, the smallest size that must be refused.
    ASSERT_EQ(ftruncate(fd, (64ll << 20) + 1), 0);
    close(fd);
    expectRefused(big, kPPDLibOpenErr, big + ": ", "larger than");
}

// Indexes are SInt16 and 0 means "not found", which leaves 1 to 32767 for keywords.
TEST_F(MalformedPpd, MoreKeywordsOrOptionsThanIndexesCanNumberIsAClearError) {
    std::string keywords = "*PPD-Adobe: \"4.3\"\n";
    for (int i = 0; i < 33000; ++i)
        keywords += "*K" + std::to_string(i) + ": \"v\"\n";
    std::string file = write("keywords.ppd", keywords);
    expectRefused(file, kPPDLibTooLargeErr, file + ":32768:", "16-bit");

    std::string options = "*PPD-Adobe: \"4.3\"\n*OpenUI *Big: PickOne\n";
    for (int i = 0; i < 33000; ++i)
        options += "*Big O" + std::to_string(i) + ": \"\"\n";
    options += "*CloseUI: *Big\n";
    file = write("options.ppd", options);
    expectRefused(file, kPPDLibTooLargeErr, file + ":", "too many");
}

TEST_F(MalformedPpd, GarbageNeverCrashesTheParser) {
    // Cheap deterministic noise: every byte value, odd quoting, stray markers.
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        // Past the header, so that the noise reaches the statements.
        std::string text = "*PPD-Adobe: \"4.3\"\n";
        for (int i = 0; i < 400; ++i) {
            // The unsigned product wraps modulo 2^32, which is well defined, and the fixed seed
            // gives the same texts on every run, so a failure can be repeated.
            seed = seed * 1103515245 + 12345;
            static const char alphabet[] = "*:/\"<>^% \t\nABCabc0123\r";
            // About one character in seven is an arbitrary byte; the rest come from the alphabet
            // of PPD markers, less its terminating NUL. The upper bits of the seed are used
            // because the low bits of such a generator repeat after short periods.
            text += (seed >> 16) % 7 == 0 ? static_cast<char>(seed >> 24)
                                          : alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        std::string file = write("noise.ppd", text);
        PPDContextViel* ppd = nullptr;
        OSStatus status = PXPPDOpenCompiledPPDFile(file.c_str(), &ppd);
        // Either outcome is fine for noise, but it must be a complete one: a context that can be
        // queried and closed, or an error that starts with the file's path.
        if (status == noErr) {
            ASSERT_NE(ppd, nullptr);
            Handle h = getUIConstraintListH(ppd);
            // No constraints means a null handle, so a list that is there must hold at least one
            // rule.
            if (h) {
                EXPECT_GE(reinterpret_cast<const UIConstraintList*>(*h)->count, 1);
            }
            ppdCloseCompiledPPDFromTicket(ppd, nullptr);
        } else {
            EXPECT_EQ(std::string(PXPPDGetLastError()).rfind(file + ":", 0), 0u);
        }
    }
}

} // namespace
