// What the pane tests share: temporary folders, fixture PPDs, a print
// session as the dialog builds it, and the leak check every test ends with.
#ifndef PDE_TEST_SUPPORT_H
#define PDE_TEST_SUPPORT_H

#include <pde/option_model.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pdetest {

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pde_core_XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string Write(const std::string& name, const std::string& text) const {
        std::filesystem::path file = std::filesystem::path(path_) / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

  private:
    std::string path_;
};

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

inline CFStringRef Str(const char* text) {
    return __CFStringMakeConstantString(text);
}

// A print session as the dialog builds it: printer info naming the PPD,
// print settings, and a page format with one paper-info ticket.
class PrintSession {
  public:
    explicit PrintSession(const std::string& ppdPath) {
        PMCreateSession(&session_);
        PXSessionCreateTicket(session_, kPMPrinterInfoTicketType, &printerInfo_);
        CFStringRef path =
            CFStringCreateWithCString(kCFAllocatorDefault, ppdPath.c_str(), kCFStringEncodingUTF8);
        PMTicketSetCFString(printerInfo_, kPXPrinterInfoPPDPathKey, path);
        CFRelease(path);
        PXSessionCreateTicket(session_, kPMPrintSettingsTicketType, &printSettings_);
        PXSessionCreateTicket(session_, kPMPageFormatTicketType, &pageFormat_);
        PMTicketRef paperInfo = kPMNoTicket;
        PXSessionCreateTicket(session_, kPMPaperInfoTicketType, &paperInfo);
        PMTicketSetCFString(paperInfo, kPMPPDPaperNameKey, Str("A4"));
        PMTicketSetTicket(pageFormat_, paperInfo, 0);
        PXSessionSetTicket(session_, kPDE_PMPrinterInfoRef, printerInfo_);
        PXSessionSetTicket(session_, kPDE_PMPrintSettingsRef, printSettings_);
        PXSessionSetTicket(session_, kPDE_PMPageFormatRef, pageFormat_);
    }
    ~PrintSession() { PMRelease(session_); }
    PrintSession(const PrintSession&) = delete;
    PrintSession& operator=(const PrintSession&) = delete;
    PMPrintSession session() const { return session_; }
    PMTicketRef printerInfo() const { return printerInfo_; }
    PMTicketRef printSettings() const { return printSettings_; }

  private:
    PMPrintSession session_ = nullptr;
    PMTicketRef printerInfo_ = kPMNoTicket;
    PMTicketRef printSettings_ = kPMNoTicket;
    PMTicketRef pageFormat_ = kPMNoTicket;
};

// The PPD of a session, open for the life of the object.
class OpenPPD {
  public:
    explicit OpenPPD(const PrintSession& session) {
        status_ = ppdOpenCompiledPPDFromTicket(session.printerInfo(), &ppd_, &file_);
    }
    ~OpenPPD() {
        if (ppd_ != nullptr) ppdCloseCompiledPPDFromTicket(ppd_, &file_);
    }
    OpenPPD(const OpenPPD&) = delete;
    OpenPPD& operator=(const OpenPPD&) = delete;
    OSStatus status() const { return status_; }
    PPDContextViel* get() const { return ppd_; }
    SInt16 MainIndex(const char* keyword) const {
        Str255 pascal;
        c2pstrcpy(pascal, keyword);
        return ppdGetMainIndex(ppd_, pascal);
    }

  private:
    PPDContextViel* ppd_ = nullptr;
    PPDFileRecord file_{};
    OSStatus status_ = 0;
};

inline std::string Utf8(CFTypeRef string) {
    return string != nullptr ? PXStringGetUTF8((CFStringRef)string) : std::string("(null)");
}

// Element e of the keyword-info array at position k of an option list.
inline std::string InfoText(CFArrayRef list, CFIndex k, CFIndex e) {
    return Utf8(CFArrayGetValueAtIndex((CFArrayRef)CFArrayGetValueAtIndex(list, k), e));
}

inline std::string LiveObjects() {
    char report[2048];
    PXLiveObjectReport(report, sizeof(report));
    return report;
}

#define EXPECT_NOTHING_ALIVE()                                                                     \
    do {                                                                                           \
        EXPECT_EQ(PXLiveObjectCountAll(), 0) << pdetest::LiveObjects();                            \
        EXPECT_EQ(PXLiveWindowCount(), 0);                                                         \
        EXPECT_EQ(PXLiveControlCount(), 0);                                                        \
    } while (0)

} // namespace pdetest

#endif
