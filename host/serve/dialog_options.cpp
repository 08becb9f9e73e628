// The dialog's own options as the page is told them, and changed as
// pdehost's options set them.
#include "dialog_options.h"

#include <pane_harness/ascii_words.h>
#include <ppdlib/ppd_view.h>

#include <algorithm>

namespace pane_harness::serve {
namespace {

using nlohmann::json;

// Put before the unit's PPD keyword to form its id, which keeps units apart from "paper",
// "duplex", "collate" and "feed".
constexpr const char* kInstalledPrefix = "installed:";

// The duplex modes in the dialog's order; the value is the ticket's mode
// less one.
struct DuplexMode {
    const char* value;
    // A mode with a single spelling leaves the second entry null, so a loop over these must test
    // for null before comparing.
    const char* ppdOptions[2]; // the PPD's option, as PPDs spell it
    const char* text;          // when the PPD has no translation of its own
};
// The order carries meaning: changed() turns a choice's position into the ticket's number, so a
// mode moved or inserted here changes what is set.
constexpr DuplexMode kDuplexModes[] = {{"none", {"None", "No"}, "Off"},
                                       {"long-edge", {"DuplexNoTumble", nullptr}, "Long Edge"},
                                       {"short-edge", {"DuplexTumble", nullptr}, "Short Edge"}};

// Matches case exactly and returns the first hit. The pointer leads into ppd.keywords, so it is
// good only while that view lives unchanged.
const ppdlib::PpdKeyword* keywordOf(const ppdlib::PpdView& ppd, const std::string& name) {
    for (const ppdlib::PpdKeyword& keyword : ppd.keywords)
        if (keyword.keyword == name) return &keyword;
    return nullptr;
}

// Spellings are tried in the mode's order, so a translated "None" wins over "No". A missing
// keyword, a missing option or an empty translation ends at the built-in English text.
std::string translationOf(const ppdlib::PpdKeyword* keyword, const DuplexMode& mode) {
    if (keyword != nullptr)
        for (const char* option : mode.ppdOptions)
            for (const ppdlib::PpdOption& offered : keyword->options)
                if (option != nullptr && offered.keyword == option && !offered.translation.empty())
                    return offered.translation;
    return mode.text;
}

// Keeps the PPD's order; an option without a translation shows its keyword.
std::vector<OptionChoice> choicesOf(const ppdlib::PpdKeyword& keyword) {
    std::vector<OptionChoice> choices;
    for (const ppdlib::PpdOption& option : keyword.options)
        choices.push_back(
            {option.keyword, option.translation.empty() ? option.keyword : option.translation});
    return choices;
}

// The duplex mode of a PPD's Duplex option; "" for one of another kind.
std::string duplexValueOf(const std::string& option) {
    for (const DuplexMode& mode : kDuplexModes)
        for (const char* spelled : mode.ppdOptions)
            if (spelled != nullptr && option == spelled) return mode.value;
    return {};
}

// A value that is not among the choices is shown as it stands, so the page still has a text for
// it.
std::string textOf(const DialogOptionOffer& offer, const std::string& value) {
    for (const OptionChoice& choice : offer.choices)
        if (choice.value == value) return choice.text;
    return value;
}

// What the PPD offers, its texts in the language it was opened in.
std::vector<DialogOptionOffer> offersOf(const ppdlib::PpdView& ppd) {
    // Two-sided and collation are offered whatever the PPD holds; paper needs PageSize, the feed
    // needs InputSlot or ManualFeed, and installable units come last in the PPD's order.
    std::vector<DialogOptionOffer> offers;
    if (const ppdlib::PpdKeyword* paper = keywordOf(ppd, "PageSize")) {
        offers.push_back({"paper", "Dialog", "Paper", "PageSize", "--paper", choicesOf(*paper),
                          paper->defaultOption});
    }
    const ppdlib::PpdKeyword* duplex = keywordOf(ppd, "Duplex");
    DialogOptionOffer twoSided{"duplex", "Dialog", "Two-sided", "Duplex", "--duplex", {}, ""};
    for (const DuplexMode& mode : kDuplexModes)
        twoSided.choices.push_back({mode.value, translationOf(duplex, mode)});
    // Without a Duplex keyword the default stays empty, which json() reports as null.
    if (duplex != nullptr) twoSided.ppdDefault = duplexValueOf(duplex->defaultOption);
    offers.push_back(std::move(twoSided));
    DialogOptionOffer collation{
        "collate", "Dialog", "Collate", "Collate", "--collate", {{"on", "On"}, {"off", "Off"}}, ""};
    if (const ppdlib::PpdKeyword* collate = keywordOf(ppd, "Collate"))
        collation.ppdDefault = collate->defaultOption == "True"    ? "on"
                               : collate->defaultOption == "False" ? "off"
                                                                   : "";
    offers.push_back(std::move(collation));
    // Slots and manual feed are two PPD keywords but one choice on the page. "manual" joins the
    // slots as a last value, and the offer's keyword stays InputSlot even when the PPD has only
    // ManualFeed.
    const ppdlib::PpdKeyword* slots = keywordOf(ppd, "InputSlot");
    const ppdlib::PpdKeyword* manual = keywordOf(ppd, "ManualFeed");
    if (slots != nullptr || manual != nullptr) {
        DialogOptionOffer feed{"feed", "Dialog", "Paper feed", "InputSlot", "--feed", {}, ""};
        if (slots != nullptr) feed.choices = choicesOf(*slots);
        if (manual != nullptr)
            feed.choices.push_back(
                {"manual", manual->translation.empty() ? "Manual Feed" : manual->translation});
        // A print server feeds by hand when the manual feed is on by default.
        if (manual != nullptr && manual->defaultOption == "True")
            feed.ppdDefault = "manual";
        else if (slots != nullptr)
            feed.ppdDefault = slots->defaultOption;
        offers.push_back(std::move(feed));
    }
    // All units share "--installed" as their command line option; describe() relies on that to
    // know when to write the keyword too.
    for (const ppdlib::PpdKeyword& unit : ppd.keywords)
        if (unit.installable)
            offers.push_back({kInstalledPrefix + unit.keyword, "Installed Options",
                              unit.translation.empty() ? unit.keyword : unit.translation,
                              unit.keyword, "--installed", choicesOf(unit), unit.defaultOption});
    return offers;
}

} // namespace

// Reading the PPD's own texts at once makes an unreadable file fail here, and leaves the "" entry
// that offer() looks in.
DialogOptions::DialogOptions(const std::string& ppdPath) : ppdPath_(ppdPath) {
    offersIn("");
}

// Const to callers, yet it fills the mutable cache on the first request for a language. References
// handed out stay valid as other languages are added, because a std::map does not move its
// elements.
const std::vector<DialogOptionOffer>& DialogOptions::offersIn(const std::string& language) const {
    auto found = offers_.find(language);
    if (found != offers_.end()) return found->second;
    ppdlib::PpdViewOutcome opened = ppdlib::openPpdView(ppdPath_, language);
    // Thrown before anything is stored, so a failed language is read again at the next call.
    if (!opened.ppd) throw HarnessError(Outcome::BadInput, "PPD " + opened.error);
    // The offers hold their own strings, so the opened view may go when this returns.
    return offers_.emplace(language, offersOf(*opened.ppd)).first->second;
}

const DialogOptionOffer& DialogOptions::offer(const std::string& id) const {
    // Values and keywords are the same in every language.
    const std::vector<DialogOptionOffer>& offers = offersIn("");
    auto found = std::find_if(offers.begin(), offers.end(),
                              [&](const DialogOptionOffer& offer) { return offer.id == id; });
    if (found == offers.end())
        throw HarnessError(Outcome::BadInput, "the dialog has no option " + id);
    return *found;
}

// Walks the offers in the session's language and looks for each value first among the dialog's
// settings, by id, then among the equipment, by PPD keyword. An offer found in neither keeps a
// null value and "unset".
json DialogOptions::json(const DialogSession& session) const {
    // The dialog's own settings as the dialog holds them, each with where
    // it came from; the page adds only whether one was set in the page.
    const std::vector<DialogSetting> settings = session.dialog->dialogSettings();
    const std::vector<EquipmentUnit> equipment = session.dialog->equipment();
    // Within this member the bare name json means the function itself, hence the full type name.
    nlohmann::json list = nlohmann::json::array();
    for (const DialogOptionOffer& offer : offersIn(session.setup.language.value_or(""))) {
        std::optional<std::string> value;
        std::string source = "unset";
        // Tells apart two origins the dialog reports alike: an id recorded in setInPage came from
        // the page, otherwise from pdehost's options.
        const std::string givenSource = session.setInPage.count(offer.id) != 0 ? "page" : "given";
        auto setting = std::find_if(settings.begin(), settings.end(),
                                    [&](const DialogSetting& s) { return s.name == offer.id; });
        if (setting != settings.end()) {
            // An empty value stays null, but the source is still taken from the setting.
            if (!setting->value.empty()) value = setting->value;
            source = setting->source == SettingSource::Given ? givenSource
                                                             : settingSourceName(setting->source);
        } else {
            // A unit counts only if it has an option; one not chosen reports "default".
            for (const EquipmentUnit& unit : equipment)
                if (unit.keyword == offer.keyword && !unit.option.empty()) {
                    value = unit.option;
                    source = unit.chosen ? givenSource : "default";
                }
        }
        nlohmann::json choices = nlohmann::json::array();
        for (const OptionChoice& choice : offer.choices)
            choices.push_back({{"value", choice.value}, {"text", choice.text}});
        list.push_back(
            {{"id", offer.id},
             {"group", offer.group},
             {"label", offer.label},
             {"keyword", offer.keyword},
             {"commandLine", offer.commandLine},
             {"value", value ? nlohmann::json(*value) : nlohmann::json(nullptr)},
             {"text", value ? nlohmann::json(textOf(offer, *value)) : nlohmann::json(nullptr)},
             {"source", source},
             {"default", offer.ppdDefault.empty() ? nlohmann::json(nullptr)
                                                  : nlohmann::json(offer.ppdDefault)},
             {"defaultText", offer.ppdDefault.empty()
                                 ? nlohmann::json(nullptr)
                                 : nlohmann::json(textOf(offer, offer.ppdDefault))},
             {"choices", std::move(choices)}});
    }
    return list;
}

// The id must be one offered, or offer() throws; the value is written as given, without a check
// against the choices.
std::string DialogOptions::describe(const std::string& id, const std::string& value) const {
    const DialogOptionOffer& option = offer(id);
    return option.commandLine + " " +
           (option.commandLine == "--installed" ? option.keyword + "=" + value : value);
}

// Checks id and value first and then edits a copy, so a refused change leaves the caller's setup
// as it was.
DialogSetup DialogOptions::changed(const DialogSetup& setup, const std::string& id,
                                   const std::string& value) const {
    const DialogOptionOffer& option = offer(id);
    // The iterator is kept because its position gives the duplex number below.
    auto chosen = std::find_if(option.choices.begin(), option.choices.end(),
                               [&](const OptionChoice& choice) { return choice.value == value; });
    if (chosen == option.choices.end()) {
        // Lists the accepted values in the message, as in "--collate maybe: not offered (on,
        // off)".
        std::string offered;
        for (const OptionChoice& choice : option.choices)
            offered += (offered.empty() ? "" : ", ") + choice.value;
        throw HarnessError(Outcome::BadInput,
                           option.commandLine + " " + value + ": not offered (" + offered + ")");
    }
    DialogSetup next = setup;
    if (id == "paper") {
        next.paper = value;
    } else if (id == "duplex") {
        // "short-edge" is at position 2, so the ticket gets 3; "none" gets 1.
        next.duplex = static_cast<SInt32>(chosen - option.choices.begin()) + 1;
    } else if (id == "collate") {
        // The check above let through only "on" and "off", so whatever is not "on" means off.
        next.collate = value == "on";
    } else if (id == "feed") {
        next.feed = value;
    } else {
        // The unit as the PPD spells it replaces one given in another case.
        for (auto it = next.installed.begin(); it != next.installed.end();)
            it = lowered(it->first) == lowered(option.keyword) ? next.installed.erase(it)
                                                               : std::next(it);
        // Entries differing only in case are gone by now, so setting Finisher over a held
        // "finisher" leaves one entry, not two that disagree.
        next.installed[option.keyword] = value;
    }
    return next;
}

} // namespace pane_harness::serve
