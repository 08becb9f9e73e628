// Opening through the printer-info ticket and marking what the installed
// equipment rules out, per context. Every test ends with nothing alive.
#include "leak_check.h"
#include "ppd_cache.h"
#include "ppd_test_support.h"

#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace ppdtest;

namespace {

// Adds a session and one printer-info ticket to the test's own cache. Tests close the contexts
// they open and leave their tickets to the session, which TearDown releases.
class TicketPpd : public PpdTest {
  protected:
    void SetUp() override {
        PpdTest::SetUp();
        ASSERT_EQ(PMCreateSession(&session_), kPMNoError);
        ASSERT_EQ(PXSessionCreateTicket(session_, kPMPrinterInfoTicketType, &ticket_), kPMNoError);
    }
    void TearDown() override {
        // The session goes before the counts are taken: a ticket holds on to the image it opened,
        // so counting earlier would find images still alive.
        PMRelease(session_);
        EXPECT_NOTHING_ALIVE();
        EXPECT_EQ(ppdlib::imagesAlive(), 0u) << "the tickets release the images they hold";
        PpdTest::TearDown();
    }
    // Sets the path on ticket_ unless another ticket is given. It returns void because a fatal
    // gtest assertion can stand only in a void function; a failure there ends this helper, not the
    // test that called it.
    void setPath(const std::string& path, PMTicketRef ticket = kPMNoTicket) {
        CFStringRef s = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
        ASSERT_EQ(PMTicketSetCFString(ticket ? ticket : ticket_, kPXPrinterInfoPPDPathKey, s),
                  kPMNoError);
        CFRelease(s);
    }
    // Replaces the ticket's whole equipment dictionary: after Finisher and Duplexer, a call with
    // Finisher alone leaves the duplexer to its default. A context that is already open keeps its
    // states until setInstallableOptions is called on it.
    void setInstalled(const std::map<std::string, std::string>& installed) {
        CFMutableDictionaryRef d = CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        for (const auto& [k, v] : installed) {
            CFStringRef ks = CFStringCreateWithCString(nullptr, k.c_str(), kCFStringEncodingUTF8);
            CFStringRef vs = CFStringCreateWithCString(nullptr, v.c_str(), kCFStringEncodingUTF8);
            // The kCFType callbacks make the dictionary retain key and value, so both can be
            // released right after.
            CFDictionarySetValue(d, ks, vs);
            CFRelease(ks);
            CFRelease(vs);
        }
        ASSERT_EQ(PMTicketSetItem(ticket_, kPXPrinterInfoInstalledOptionsKey, d), kPMNoError);
        CFRelease(d);
    }
    // "Keyword Option" of every option whose state byte is 1.
    static std::vector<std::string> ruledOut(PPDContextViel* ppd) {
        std::vector<std::string> out;
        // The result follows this list and, within a keyword, the options' positions, so expected
        // lists must be written in that order. A state other than 0 or 1 fails the test.
        for (const char* k : {"Staple", "Duplex", "PageSize", "Punch", "Finisher", "Duplexer"}) {
            SInt16 m = ppdGetMainIndex(ppd, pstr(k));
            for (SInt16 i = 0; i < ppdCountUIOptions(ppd, m); ++i) {
                PPDOptionRecord rec{};
                EXPECT_TRUE(ppdGetIndUIOption(ppd, m, i, &rec));
                Str255 s{};
                ppdGetOptionString(ppd, rec.optionIndex, s);
                if (rec.state == 1)
                    out.push_back(std::string(k) + " " + pascalToString(s));
                else
                    EXPECT_EQ(rec.state, 0);
            }
        }
        return out;
    }
    PMPrintSession session_ = nullptr;
    PMTicketRef ticket_ = kPMNoTicket;
};

// Two contexts from one ticket show whose states a call changes: a is left at the defaults while b
// is set three times, each time from what the ticket holds by then.
TEST_F(TicketPpd, EquipmentFromTheTicketOrTheDefaultsSetsStatesPerContext) {
    setPath(fixture("fixture.ppd"));
    PPDFileRecord fileA{}, fileB{};
    PPDContextViel *a = nullptr, *b = nullptr;
    ASSERT_EQ(ppdOpenCompiledPPDFromTicket(ticket_, &a, &fileA), noErr) << PXPPDGetLastError();
    ASSERT_EQ(ppdOpenCompiledPPDFromTicket(ticket_, &b, &fileB), noErr);
    // The ticket is silent: no finisher and no duplexer, as the PPD's defaults
    // say; a context opened from the ticket reports that at once.
    const std::vector<std::string> defaults = {"Staple TopLeft", "Staple Dual",
                                               "Duplex DuplexNoTumble", "Duplex DuplexTumble"};
    EXPECT_EQ(ruledOut(a), defaults);
    EXPECT_EQ(setInstallableOptions(a, ticket_), noErr);
    EXPECT_EQ(ruledOut(a), defaults);

    setInstalled({{"Finisher", "Stapler"}, {"Duplexer", "True"}});
    EXPECT_EQ(setInstallableOptions(b, ticket_), noErr);
    EXPECT_TRUE(ruledOut(b).empty());
    EXPECT_EQ(ruledOut(a), defaults) << "each context keeps its own states";

    setInstalled({{"Finisher", "Stapler"}});
    EXPECT_EQ(setInstallableOptions(b, ticket_), noErr);
    EXPECT_EQ(ruledOut(b),
              (std::vector<std::string>{"Duplex DuplexNoTumble", "Duplex DuplexTumble"}))
        << "every state is set afresh, the duplexer falls back to its default";

    // Other programs write the equipment too: an option of the file that the
    // keyword does not offer (True is the duplexer's) says nothing, and the
    // finisher's default applies.
    setInstalled({{"Finisher", "True"}, {"Duplexer", "True"}});
    EXPECT_EQ(setInstallableOptions(b, ticket_), noErr);
    EXPECT_EQ(ruledOut(b), (std::vector<std::string>{"Staple TopLeft", "Staple Dual"}));

    EXPECT_EQ(ppdCloseCompiledPPDFromTicket(a, &fileA), noErr);
    EXPECT_EQ(ppdCloseCompiledPPDFromTicket(b, &fileB), noErr);
    EXPECT_EQ(setInstallableOptions(nullptr, ticket_), paramErr);
}

// Every failure leaves *context null, whatever the caller left in it, and
// the file record as it was: a caller closes only what a successful open
// gave it.
TEST_F(TicketPpd, FailuresGiveAStatusSayWhereAndHandNothingOut) {
    // The quote opened on the second line is never closed, hence the ":2:" in the message expected
    // below.
    const std::string bad = write("bad.ppd", "*PPD-Adobe: \"4.3\"\n*A X: \"open\n");
    // The order of the rows matters: the first needs ticket_ before a path is set on it, and an
    // empty path skips setPath. The later rows overwrite the path on that same ticket.
    const struct {
        const char* what;
        std::string path; // "" leaves the ticket without one
        PMTicketRef ticket;
        OSStatus status;
        std::string error; // how PXPPDGetLastError begins
    } cases[] = {
        {"no path in the ticket", "", ticket_, kPPDLibNoPPDErr, "printer-info ticket"},
        {"unknown ticket", "", 0xDEADu, kPPDLibNoPPDErr, "printer-info ticket"},
        {"absent file", path("absent.ppd"), ticket_, kPPDLibOpenErr,
         path("absent.ppd") + ": cannot read file"},
        {"malformed file", bad, ticket_, kPPDLibSyntaxErr,
         bad + ":2: unterminated quoted value of *A"},
    };
    for (const auto& c : cases) {
        if (!c.path.empty()) setPath(c.path);
        // The pointer starts out non-null and the record holds a 7, so that a failed open which
        // left the pointer alone, or cleared the record, would show.
        int stale = 0;
        PPDContextViel* ppd = reinterpret_cast<PPDContextViel*>(&stale);
        PPDFileRecord file{};
        file.reserved[0] = 7;
        EXPECT_EQ(ppdOpenCompiledPPDFromTicket(c.ticket, &ppd, &file), c.status) << c.what;
        EXPECT_EQ(ppd, nullptr) << c.what;
        EXPECT_EQ(file.reserved[0], 7u) << c.what;
        EXPECT_EQ(std::string(PXPPDGetLastError()).rfind(c.error, 0), 0u)
            << c.what << ": " << PXPPDGetLastError();
    }
    EXPECT_EQ(ppdOpenCompiledPPDFromTicket(ticket_, nullptr, nullptr), paramErr);
}

TEST_F(TicketPpd, ThePressPpdNamesItsMakerAndModel) {
    setPath(R4400_SAMPLE_PPD);
    PPDFileRecord file{};
    PPDContextViel* ppd = nullptr;
    ASSERT_EQ(ppdOpenCompiledPPDFromTicket(ticket_, &ppd, &file), noErr) << PXPPDGetLastError();
    Str255 buf{};
    ASSERT_EQ(ppdGetInvocationString(ppd, ppdGetMainIndex(ppd, pstr("Manufacturer")), 0, buf, 256),
              noErr);
    EXPECT_EQ(pascalToString(buf), "TORVAND");
    ASSERT_EQ(ppdGetInvocationString(ppd, ppdGetMainIndex(ppd, pstr("ModelName")), 0, buf, 256),
              noErr);
    EXPECT_EQ(pascalToString(buf), "TORVAND quellix PRESS R4400");
    EXPECT_NE(getUIConstraintListH(ppd), nullptr);
    EXPECT_EQ(setInstallableOptions(ppd, ticket_), noErr);
    ppdCloseCompiledPPDFromTicket(ppd, &file);
}

TEST_F(TicketPpd, EquipmentNamesTheRulesThatRuleAnOptionOut) {
    // Counted from 0 in file order, rules 0 and 2 go from Unit to Tray C, 1 from Unit to Tray B, 3
    // backwards from Tray C to Unit Small and 4 backwards from Tray A to Unit Large. The rule
    // numbers expected below are these, so adding or moving a rule changes them.
    setPath(write("rules.ppd",
                  "*PPD-Adobe: \"4.3\"\n*OpenGroup: InstallableOptions\n"
                  "*OpenUI *Unit: PickOne\n*DefaultUnit: Small\n*Unit Small: \"\"\n"
                  "*Unit Large: \"\"\n*CloseUI: *Unit\n*CloseGroup: InstallableOptions\n"
                  "*OpenUI *Tray: PickOne\n*DefaultTray: A\n*Tray A: \"\"\n"
                  "*Tray B: \"\"\n*Tray C: \"\"\n*CloseUI: *Tray\n"
                  "*UIConstraints: *Unit Small *Tray C\n"
                  "*NonUIConstraints: *Unit Small *Tray B\n"
                  "*UIConstraints: *Unit *Tray C\n"
                  "*UIConstraints: *Tray C *Unit Small\n"
                  "*UIConstraints: *Tray A *Unit Large\n"));
    PPDContextViel* ppd = nullptr;
    ASSERT_EQ(ppdOpenCompiledPPDFromTicket(ticket_, &ppd, nullptr), noErr) << PXPPDGetLastError();
    const SInt16 tray = ppdGetMainIndex(ppd, pstr("Tray"));
    SInt32 rules[4] = {-1, -1, -1, -1};
    // The ticket names no equipment yet, so Unit has its default, Small. Tray A is named by rule 4
    // alone, which needs Large, so nothing counts against it.
    EXPECT_EQ(PXPPDGetInstallableRules(ppd, tray, 0, rules, 4), 0) << "A stays available";
    EXPECT_EQ(PXPPDGetInstallableRules(ppd, tray, 1, rules, 4), 1);
    EXPECT_EQ(rules[0], 1) << "B: the *NonUIConstraints";
    // Rules 0 and 2 both fit Small, the second because it names no option of Unit. Rule 3 fits as
    // well but is written backwards, and such a rule is reported only where no forward one
    // applies.
    EXPECT_EQ(PXPPDGetInstallableRules(ppd, tray, 2, rules, 4), 2)
        << "C: both rules on it, and not the one that reads them backwards";
    EXPECT_EQ(rules[0], 0);
    EXPECT_EQ(rules[1], 2);
    EXPECT_EQ(PXPPDGetInstallableRules(ppd, tray, 2, rules, 1), 2)
        << "the count, whatever the room";
    EXPECT_EQ(PXPPDGetInstallableRules(ppd, tray, 3, rules, 4), 0) << "no such position";
    EXPECT_TRUE(PXPPDIsInstallableKeyword(ppd, ppdGetMainIndex(ppd, pstr("Unit"))));
    EXPECT_FALSE(PXPPDIsInstallableKeyword(ppd, tray));
    // Unit is the file's first keyword and still does not have index 0, so 0 must not be taken for
    // it.
    EXPECT_FALSE(PXPPDIsInstallableKeyword(ppd, 0));
    ppdCloseCompiledPPDFromTicket(ppd, nullptr);

    // The equipment is read at open, so a new context sees Large without a call to
    // setInstallableOptions. Rules 0, 1 and 3 ask for Small and drop out, which leaves rule 2 for
    // Tray C and rule 4 for Tray A.
    setInstalled({{"Unit", "Large"}});
    ASSERT_EQ(ppdOpenCompiledPPDFromTicket(ticket_, &ppd, nullptr), noErr);
    EXPECT_EQ(PXPPDGetInstallableRules(ppd, tray, 1, rules, 4), 0);
    EXPECT_EQ(PXPPDGetInstallableRules(ppd, tray, 2, rules, 4), 1) << "Large is any but None";
    EXPECT_EQ(rules[0], 2);
    EXPECT_EQ(PXPPDGetInstallableRules(ppd, tray, 0, rules, 4), 1)
        << "A: a rule read backwards, when it is the only one";
    EXPECT_EQ(rules[0], 4);
    ppdCloseCompiledPPDFromTicket(ppd, nullptr);
}

// What a dialog learns from one open (the keyword's index, its default)
// it applies in the next; both must read the same image.
struct Learned {
    SInt16 mainIndex = 0;
    SInt16 defaultOption = 0;
    std::string defaultKeyword;
    bool operator==(const Learned&) const = default;
};

// Opens, reads and closes in one go, like one visit of the dialog. A failed open gives an empty
// Learned, and two empty ones compare equal, so a test must also check that a known value such as
// "Half" was read.
Learned learn(PMTicketRef ticket) {
    PPDContextViel* ppd = nullptr;
    PPDFileRecord file{};
    Learned l;
    if (ppdOpenCompiledPPDFromTicket(ticket, &ppd, &file) != noErr) return l;
    l.mainIndex = ppdGetMainIndex(ppd, pstr("Fold"));
    PPDUIHeader header{};
    ppdGetUIHeader(ppd, l.mainIndex, &header);
    l.defaultOption = header.defaultOption;
    Str255 keyword{};
    if (ppdGetOptionString(ppd, header.defaultOption, keyword))
        l.defaultKeyword = pascalToString(keyword);
    ppdCloseCompiledPPDFromTicket(ppd, &file);
    return l;
}

TEST_F(TicketPpd, EveryOpenFromOneTicketSeesTheImageItsFirstOpenSaw) {
    // Both versions of the file end in this same text, so what changes for Fold is its index and
    // not its content.
    const std::string tail = "*OpenUI *Fold: PickOne\n*DefaultFold: Half\n*Fold None: \"\"\n"
                             "*Fold Half: \"\"\n*CloseUI: *Fold\n";
    const std::string ppd = write("press.ppd", "*PPD-Adobe: \"4.3\"\n" + tail);
    setPath(ppd);
    const Learned first = learn(ticket_);
    ASSERT_EQ(first.defaultKeyword, "Half");

    // The PPD is replaced while the dialog runs; one harmless keyword ahead
    // of the others moves every index on.
    write("press.ppd", "*PPD-Adobe: \"4.3\"\n*OpenUI *Tray: PickOne\n*DefaultTray: Upper\n"
                       "*Tray Upper: \"\"\n*CloseUI: *Tray\n" +
                           tail);
    EXPECT_EQ(learn(ticket_), first) << "the dialog's later opens";

    PMTicketRef other = kPMNoTicket;
    ASSERT_EQ(PXSessionCreateTicket(session_, kPMPrinterInfoTicketType, &other), kPMNoError);
    setPath(ppd, other);
    const Learned fresh = learn(other);
    // A failed open would leave the index at 0 and could pass this check; the keyword compared
    // next rules that out.
    EXPECT_NE(fresh.mainIndex, first.mainIndex) << "another dialog reads the new PPD";
    EXPECT_EQ(fresh.defaultKeyword, "Half");

    ASSERT_EQ(unlink(ppd.c_str()), 0);
    EXPECT_EQ(learn(ticket_), first) << "the dialog's opens once the PPD is deleted";
    PMTicketRef late = kPMNoTicket;
    // A new ticket holds no image from an earlier open, so it has to go to the file and fails,
    // although other tickets have opened the same path before.
    ASSERT_EQ(PXSessionCreateTicket(session_, kPMPrinterInfoTicketType, &late), kPMNoError);
    setPath(ppd, late);
    PPDContextViel* gone = nullptr;
    PPDFileRecord file{};
    EXPECT_NE(ppdOpenCompiledPPDFromTicket(late, &gone, &file), noErr)
        << "a dialog opened after the PPD is gone";
    EXPECT_EQ(gone, nullptr);
}

// The dialog explains a disabled item by the rule's file and line, asked of a
// context it opens when the question comes; a PPD deleted meanwhile must not
// take the explanation with it while the rule is still applied.
TEST_F(TicketPpd, ARuleKeepsItsPlaceWhenThePpdIsDeletedUnderTheDialog) {
    const std::string ppd =
        write("press.ppd", "*PPD-Adobe: \"4.3\"\n*OpenUI *Fold: PickOne\n*DefaultFold: None\n"
                           "*Fold None: \"\"\n*Fold Half: \"\"\n*CloseUI: *Fold\n"
                           "*OpenUI *Punch: PickOne\n*DefaultPunch: None\n*Punch None: \"\"\n"
                           "*Punch 2Hole: \"\"\n*CloseUI: *Punch\n"
                           "*UIConstraints: *Fold Half *Punch 2Hole\n");
    setPath(ppd);
    // Each call opens a new context, so the one after the unlink really asks again. The two
    // bracketed texts tell a failed open from a missing rule.
    auto placeOfRule = [&] {
        PPDContextViel* context = nullptr;
        PPDFileRecord file{};
        std::string place = "(not open)";
        if (ppdOpenCompiledPPDFromTicket(ticket_, &context, &file) != noErr) return place;
        const char* source = nullptr;
        SInt32 line = 0;
        Boolean nonUI = false;
        place = PXPPDGetConstraintSource(context, 0, &source, &line, &nonUI)
                    ? std::string(source) + ":" + std::to_string(line)
                    : "(no rule)";
        ppdCloseCompiledPPDFromTicket(context, &file);
        return place;
    };
    const std::string before = placeOfRule();
    // The temporary folder's name varies, so only the text after the last slash is compared; the
    // rule is the twelfth line written above. In a text without a slash, such as "(no rule)", npos
    // + 1 wraps to 0 and the whole text is compared, which fails.
    ASSERT_EQ(before.substr(before.rfind('/') + 1), "press.ppd:12");
    ASSERT_EQ(unlink(ppd.c_str()), 0);
    EXPECT_EQ(placeOfRule(), before);
}

TEST_F(TicketPpd, WithAnUnwritableCacheOneCompileServesEveryOpen) {
    // Nothing can be created below a regular file, whatever the user's rights, so the cache stays
    // unwritable for root too, where a read-only folder would not be.
    const std::string blocker = write("not-a-dir", "x");
    setenv("PPDLIB_CACHE_DIR", (blocker + "/cache").c_str(), 1);
    const std::string ppd = fixture("fixture.ppd");
    setPath(ppd);
    // The counter may already stand above 0 from earlier tests, so the difference is measured: six
    // opens, three by ticket and three by path, must add 1.
    const uint64_t compiled = ppdlib::compiledSoFar();
    for (int i = 0; i < 3; ++i) {
        PPDContextViel* ticketOpen = nullptr;
        PPDFileRecord file{};
        ASSERT_EQ(ppdOpenCompiledPPDFromTicket(ticket_, &ticketOpen, &file), noErr);
        ppdCloseCompiledPPDFromTicket(ticketOpen, &file);
        PPDContextViel* pathOpen = nullptr;
        ASSERT_EQ(PXPPDOpenCompiledPPDFile(ppd.c_str(), &pathOpen), noErr);
        // This context was opened by path, without a file record, so null is passed for it.
        ppdCloseCompiledPPDFromTicket(pathOpen, nullptr);
    }
    EXPECT_EQ(ppdlib::compiledSoFar() - compiled, 1u);
}

} // namespace
