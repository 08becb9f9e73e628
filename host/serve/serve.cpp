// The dialog's web server: its address, the checks every request passes,
// the page and the requests it makes, and the dialog thread, until a
// signal stops it.
#include <dialog_server/serve.h>

#include "dialog_json.h"
#include "dialog_sessions.h"
#include "dialog_thread.h"
#include "http_front.h"
#include "page_language.h"
#include "random_token.h"
#include "request_guard.h"
#include "web_assets.h"

#include <pane_harness/dialog_language.h>
#include <pane_harness/host_words.h>
#include <pane_harness/presets.h>
#include <pane_harness/staged_settings.h>
#include <view_json/view_json.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>

namespace pane_harness::serve {
namespace {

using nlohmann::json;

// An answer other than success, with what the page shows of it and the
// code it tells one failure from another by.
class ApiError : public std::runtime_error {
  public:
    ApiError(int status, const std::string& code, const std::string& message)
        : std::runtime_error(message), status_(status), code_(code) {}
    int status() const { return status_; }
    const std::string& code() const { return code_; }

  private:
    int status_;
    std::string code_;
};

// Far more than any request of the page: the largest holds a label and an
// item, or a preset's name.
constexpr size_t kMaxRequestBody = 64 * 1024;

// A document sent to be printed: the largest the page may send.
constexpr size_t kMaxDocumentBody = 32 * 1024 * 1024;
constexpr const char* kDocumentRoute = "/print/document";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the front lets through: the body limit above, its own for the rest.
// At a queue, a document may be sent to a dialog's address under the
// token (prefix) alone: nobody without it can make the server hold one.
FrontLimits frontLimits(const std::string& prefix = "", bool documents = false) {
    FrontLimits limits;
    limits.request.maxBody = kMaxRequestBody;
    if (documents)
        limits.request.bodyLimit = [prefix](const std::string& method, const std::string& target) {
            return method == "POST" && target.rfind(prefix + "/api/dialogs/", 0) == 0 &&
                           endsWith(target, kDocumentRoute)
                       ? kMaxDocumentBody
                       : kMaxRequestBody;
        };
    return limits;
}

// The document of a request to print one: a PDF or PostScript file, as its
// type says and its first bytes show.
QueueDocument uploadedDocument(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    const bool pdf = type.rfind("application/pdf", 0) == 0;
    const bool postscript = type.rfind("application/postscript", 0) == 0;
    if (!pdf && !postscript)
        throw ApiError(415, "not-a-document",
                       "a document to print is a PDF or PostScript file (Content-Type: "
                       "application/pdf or application/postscript)");
    if (req.body.empty()) throw ApiError(400, "empty-document", "the document is empty");
    if (pdf ? req.body.rfind("%PDF-", 0) != 0 : req.body.rfind("%!", 0) != 0)
        throw ApiError(415, "not-a-document",
                       std::string("the document is not a ") +
                           (pdf ? "PDF file (it does not begin with %PDF-)"
                                : "PostScript file (it does not begin with %!)"));
    std::string name = req.get_header_value("X-Document-Name");
    if (name.empty() || !presetNameProblem(name).empty())
        name = pdf ? "document.pdf" : "document.ps";
    return QueueDocument{name, req.body};
}

// A dialog's name as the paths carry it.
constexpr const char* kDialogName = "([0-9a-f]{32})";

// A dialog option the PPD does not offer, or equipment its rules forbid
// together, is refused as a choice is: the page asked for it.
int statusFor(const HarnessError& error) {
    switch (error.outcome()) {
    case Outcome::Refused:
    case Outcome::BadInput:
        return 422;
    case Outcome::SettingsChanged:
        return 409;
    case Outcome::ServerRefused:
        return 502;
    default:
        return 500;
    }
}

const char* codeFor(const HarnessError& error) {
    switch (error.outcome()) {
    case Outcome::Refused:
        return "refused";
    case Outcome::BadInput:
        return "bad-option";
    case Outcome::SettingsChanged:
        return "settings-changed";
    default:
        return "pane-failed";
    }
}

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message, json reasons = json::array()) {
    sendJson(res, status,
             json{{"error", message},
                  {"status", status},
                  {"code", code},
                  {"reasons", std::move(reasons)}});
}

// The reasons of a refusal: for each choice the new options would take
// away, the change with the reason the pane gave.
json refusalReasons(const OptionsRefused& refused) {
    json reasons = json::array();
    for (const SettingChange& change : refused.changes())
        reasons.push_back(changeJson(change));
    return reasons;
}

// A refusal of new options with its reasons put in words on the dialog's
// thread, in that dialog's language: the thread that answers the request
// speaks whichever language the last dialog asked for.
class WordedRefusal : public HarnessError {
  public:
    explicit WordedRefusal(const OptionsRefused& refused)
        : HarnessError(refused.outcome(), refused.what()), reasons_(refusalReasons(refused)) {}
    const json& reasons() const { return reasons_; }

  private:
    json reasons_;
};

// The reasons of a refused choice, each as the page reads a refusal's.
json refusalReasons(const HarnessError& refused) {
    json reasons = json::array();
    for (const Reason& reason : refused.reasons())
        reasons.push_back({{"reason", view_json::reasonJson(reason, view_json::Reader::Page)}});
    return reasons;
}

// The body of a request that changes something: a JSON object, sent as
// JSON (a form of another site cannot send that without asking first).
json requestBody(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("application/json", 0) != 0)
        throw ApiError(415, "not-json",
                       "the request body must be JSON (Content-Type: application/json)");
    if (req.body.empty()) return json::object();
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw ApiError(400, "bad-request", "the request body is not a JSON object");
    return body;
}

std::string textField(const json& body, const char* name) {
    auto found = body.find(name);
    if (found == body.end() || !found->is_string())
        throw ApiError(400, "bad-request",
                       std::string("the request needs \"") + name + "\", a string");
    return found->get<std::string>();
}

// A preset name from the page, checked before anything is looked up.
std::string presetName(const json& body) {
    std::string name = textField(body, "name");
    if (std::string problem = presetNameProblem(name); !problem.empty())
        throw ApiError(422, "bad-preset-name",
                       "preset \"" + presetNameShown(name) + "\": " + problem);
    return name;
}

// A preset that the request needs saved already.
void requireSavedPreset(const std::string& name) {
    if (!presetExists(name))
        throw ApiError(404, "no-such-preset", "preset \"" + name + "\": no such preset");
}

std::vector<std::string> presetsOrNone() {
    try {
        return listPresets();
    } catch (const HarnessError&) {
        // No folder to keep presets in: the page offers none.
        return {};
    }
}

// The routes, the checks before them and the errors after them, as the
// library has them, given each request whole: the front reads it from the
// client within its bounds and deadlines, and writes back what this gives.
class HttpServer : public httplib::Server {
  public:
    std::string respond(const std::string& request) {
        RequestStream stream(request);
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
        return std::move(stream.answer);
    }

  private:
    // The request to read, and the answer written.
    class RequestStream : public httplib::Stream {
      public:
        explicit RequestStream(const std::string& request) : request_(request) {}
        bool is_readable() const override { return true; }
        bool is_writable() const override { return true; }
        ssize_t read(char* ptr, size_t size) override {
            size = std::min(size, request_.size() - at_);
            std::memcpy(ptr, request_.data() + at_, size);
            at_ += size;
            return static_cast<ssize_t>(size);
        }
        ssize_t write(const char* ptr, size_t size) override {
            answer.append(ptr, size);
            return static_cast<ssize_t>(size);
        }
        void get_remote_ip_and_port(std::string& ip, int& port) const override {
            ip.clear();
            port = 0;
        }
        void get_local_ip_and_port(std::string& ip, int& port) const override {
            ip.clear();
            port = 0;
        }
        socket_t socket() const override { return INVALID_SOCKET; }

        std::string answer;

      private:
        const std::string& request_;
        size_t at_ = 0;
    };
};

std::string urlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

class DialogServer {
  public:
    DialogServer(const ServeOptions& options, const std::string& token)
        : options_(options), guard_(token, options.host), assets_(loadWebAssets(options.webFolder)),
          sessions_(options.setup, options.maxDialogs, options.idleTimeout),
          dialogOptions_(options.setup.ppdPath),
          languages_(paneLanguages(options.setup.pluginDir)) {
        http_.set_payload_max_length(options.queue != nullptr ? kMaxDocumentBody : kMaxRequestBody);
        http_.set_default_headers(
            {{"Cache-Control", "no-store"},
             {"X-Content-Type-Options", "nosniff"},
             {"X-Frame-Options", "DENY"},
             // The token is in every address: no page the dialog links to
             // may learn it.
             {"Referrer-Policy", "no-referrer"},
             {"Content-Security-Policy",
              "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
              "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"}});
        http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            RequestFacts facts;
            if (req.get_header_value_count("Host") == 1) facts.host = req.get_header_value("Host");
            if (req.has_header("Origin")) facts.origin = req.get_header_value("Origin");
            if (req.has_header("Sec-Fetch-Site"))
                facts.fetchSite = req.get_header_value("Sec-Fetch-Site");
            facts.path = req.path;
            if (std::optional<Refusal> refusal = guard_.check(facts)) {
                sendError(res, refusal->status, "refused-request", refusal->message);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return;
            switch (res.status) {
            case 404:
                return sendError(res, res.status, "no-such-request", "no such page or request");
            case 413:
                return sendError(res, res.status, "too-large", "the request is too large");
            default:
                return sendError(res, res.status, "unreadable", "the request cannot be read");
            }
        });
        addPageRoutes();
        addDialogRoutes();
        addPresetRoutes();
    }

    int run() {
        const int port = front_.listen(options_.host, options_.port);
        if (port <= 0) {
            std::cerr << "pdehost: serve: cannot listen on " << urlHost(options_.host) << ":"
                      << options_.port << ": " << std::strerror(errno) << "\n";
            return 2;
        }
        // The one line that carries the token: a server whose address
        // nobody can read serves no one.
        std::cout << "http://" << urlHost(options_.host) << ":" << port << guard_.prefix() << "/"
                  << std::endl;
        if (!std::cout) {
            std::cerr << "pdehost: serve: cannot write the address to standard output\n";
            return 2;
        }

        std::atomic<bool> serving{true};
        std::atomic<bool> signalled{false};
        std::thread listener([&] {
            front_.run();
            serving = false;
            thread_.finish();
        });
        std::thread watcher([&] { watchSignals(serving, signalled); });
        const auto tick = std::chrono::milliseconds(
            std::clamp<long>(static_cast<long>(options_.idleTimeout.count()) * 250, 50, 1000));
        thread_.run([this] { sessions_.closeIdle(Clock::now()); }, tick);
        listener.join();
        watcher.join();
        sessions_.closeAll();
        if (!signalled) {
            std::cerr << "pdehost: serve: the server stopped by itself\n";
            return 1;
        }
        return 0;
    }

    // What the front hands on is answered by this: the request as a client
    // sent it, read within the front's bounds.
    std::string answerBytes(const std::string& bytes) {
        RequestReader reader(frontLimits(guard_.prefix(), options_.queue != nullptr).request);
        switch (reader.feed(bytes.data(), bytes.size())) {
        case RequestReader::State::Refused:
            return refusalResponse(reader.refusalStatus(), reader.refusalMessage());
        case RequestReader::State::Complete:
            return http_.respond(reader.request());
        default:
            return {};
        }
    }
    void runDialogThread() {
        thread_.run([] {}, std::chrono::milliseconds(1000));
    }
    void finishDialogThread() { thread_.finish(); }
    void closeDialogs() {
        thread_.call([this] { sessions_.closeAll(); });
    }

  private:
    // Waits for SIGINT or SIGTERM (blocked in every thread, so that only
    // this one takes them), then stops the server.
    void watchSignals(std::atomic<bool>& serving, std::atomic<bool>& signalled) {
        sigset_t stopping;
        sigemptyset(&stopping);
        sigaddset(&stopping, SIGINT);
        sigaddset(&stopping, SIGTERM);
        const timespec wait{0, 100 * 1000 * 1000};
        while (serving && !signalled)
            if (sigtimedwait(&stopping, nullptr, &wait) > 0) signalled = true;
        front_.stop();
    }

    // Runs work on the dialog thread and answers with what it gives, or
    // with the error it throws.
    template <typename Work> void answer(httplib::Response& res, int status, Work work) {
        try {
            sendJson(res, status, work());
        } catch (const ApiError& e) {
            sendError(res, e.status(), e.code(), e.what());
        } catch (const WordedRefusal& e) {
            sendError(res, statusFor(e), codeFor(e), e.what(), e.reasons());
        } catch (const OptionsRefused& e) {
            sendError(res, statusFor(e), codeFor(e), e.what(), refusalReasons(e));
        } catch (const HarnessError& e) {
            sendError(res, statusFor(e), codeFor(e), e.what(), refusalReasons(e));
        } catch (const TooManyDialogs& e) {
            sendError(res, 503, "too-many-dialogs", e.what());
        } catch (const std::exception& e) {
            sendError(res, 500, "internal", e.what());
        }
    }

    // The session's state once work has run on its dialog, on the dialog
    // thread. The preferred language is the whole process's: each call on a
    // dialog first makes it that dialog's own.
    template <typename Work> json onDialog(const std::string& name, Work work) {
        return thread_.call([&] {
            DialogSession& session = sessionNamed(name);
            usePreferredLanguage(session.setup.language.value_or(""));
            try {
                work(session);
            } catch (const OptionsRefused& refused) {
                throw WordedRefusal(refused);
            }
            return stateOf(name, session);
        });
    }

    json stateOf(const std::string& name, DialogSession& session) const {
        json state = dialogState(name, session, dialogOptions_, presetsOrNone(), options_.saveTo,
                                 queueName());
        const std::string language = session.setup.language.value_or("");
        state["language"] = language.empty() ? std::string(kPaneEnglish) : language;
        state["languages"] = languages_;
        // The page's own words, in the language the call on the dialog made
        // the process's.
        state["words"] = hostWordsStartingWith("page.");
        return state;
    }

    // A language the page chose: one of those the panes speak.
    std::string chosenLanguage(const json& body) const {
        const std::string language = textField(body, "language");
        if (std::find(languages_.begin(), languages_.end(), language) == languages_.end()) {
            std::string offered;
            for (const std::string& one : languages_)
                offered += (offered.empty() ? "" : ", ") + one;
            throw ApiError(422, "bad-language",
                           "language \"" + language + "\": the panes speak " + offered);
        }
        return language;
    }

    // The language a new dialog opens in: the page's choice, else the one
    // pdehost was given (--lang), else the best the browser accepts.
    std::string openingLanguage(const httplib::Request& req, const json& body) const {
        if (body.contains("language")) return chosenLanguage(body);
        if (options_.setup.language) return acceptedLanguage(*options_.setup.language, languages_);
        return acceptedLanguage(req.get_header_value("Accept-Language"), languages_);
    }

    ApiError noSuchDialog() const {
        return ApiError(404, "no-such-dialog",
                        "no such dialog: it was closed after " +
                            std::to_string(options_.idleTimeout.count()) +
                            " s without use, or never opened");
    }

    DialogSession& sessionNamed(const std::string& name) {
        DialogSession* session = sessions_.find(name);
        if (session == nullptr) throw noSuchDialog();
        return *session;
    }

    std::string api(const std::string& path) const { return guard_.prefix() + "/api" + path; }
    std::string ofDialog(const std::string& path) const {
        return api(std::string("/dialogs/") + kDialogName + path);
    }

    void addPageRoutes() {
        const std::string root = guard_.prefix();
        http_.Get(root, [root](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(root + "/");
        });
        http_.Get(root + "/", [this](const httplib::Request&, httplib::Response& res) {
            const WebAsset& page = assets_.at("index.html");
            res.set_content(page.body, page.type.c_str());
        });
        http_.Get(root + "/([a-z0-9_-]+\\.[a-z]+)",
                  [this](const httplib::Request& req, httplib::Response& res) {
                      auto found = assets_.find(req.matches[1]);
                      if (found == assets_.end())
                          return sendError(res, 404, "no-such-file", "no such file");
                      res.set_content(found->second.body, found->second.type.c_str());
                  });
        http_.Get(api("/status"), [this](const httplib::Request&, httplib::Response& res) {
            answer(res, 200, [&] {
                return thread_.call([&] {
                    LeakReport live = checkLeaks();
                    return json{{"dialogs", sessions_.count()},
                                {"maxDialogs", sessions_.maxDialogs()},
                                {"idleTimeout", sessions_.idleTimeout().count()},
                                {"live",
                                 {{"objects", live.objects},
                                  {"windows", live.windows},
                                  {"controls", live.controls}}}};
                });
            });
        });
    }

    void addDialogRoutes() {
        http_.Post(api("/dialogs"), [this](const httplib::Request& req, httplib::Response& res) {
            answer(res, 201, [&] {
                const std::string language = openingLanguage(req, requestBody(req));
                return thread_.call([&] {
                    const std::string name = sessions_.open(setupLanguage(language));
                    return stateOf(name, *sessions_.find(name));
                });
            });
        });
        http_.Get(ofDialog(""), [this](const httplib::Request& req, httplib::Response& res) {
            answer(res, 200, [&] { return onDialog(req.matches[1], [](DialogSession&) {}); });
        });
        http_.Delete(ofDialog(""), [this](const httplib::Request& req, httplib::Response& res) {
            answer(res, 200, [&] {
                const std::string name = req.matches[1];
                return thread_.call([&] {
                    if (!sessions_.close(name)) throw noSuchDialog();
                    return json{{"closed", name}};
                });
            });
        });
        http_.Post(ofDialog("/pane"), [this](const httplib::Request& req, httplib::Response& res) {
            answer(res, 200, [&] {
                const std::string pane = textField(requestBody(req), "pane");
                return onDialog(req.matches[1],
                                [&](DialogSession& session) { session.dialog->switchTo(pane); });
            });
        });
        http_.Post(ofDialog("/choose"),
                   [this](const httplib::Request& req, httplib::Response& res) {
                       answer(res, 200, [&] {
                           const json body = requestBody(req);
                           const std::string label = textField(body, "label");
                           const std::string item = textField(body, "item");
                           return onDialog(req.matches[1], [&](DialogSession& session) {
                               session.dialog->choose(label, item);
                               ++session.revision;
                           });
                       });
                   });
        // A Printer Features keyword's option, as pdehost's -o chooses it.
        http_.Post(ofDialog("/feature"),
                   [this](const httplib::Request& req, httplib::Response& res) {
                       answer(res, 200, [&] {
                           const json body = requestBody(req);
                           const std::string keyword = textField(body, "keyword");
                           const std::string option = textField(body, "option");
                           return onDialog(req.matches[1], [&](DialogSession& session) {
                               session.dialog->chooseFeature(keyword, option);
                               ++session.revision;
                           });
                       });
                   });
        // The panes in another language, every choice kept.
        http_.Post(ofDialog("/language"),
                   [this](const httplib::Request& req, httplib::Response& res) {
                       answer(res, 200, [&] {
                           const std::string language = chosenLanguage(requestBody(req));
                           return onDialog(req.matches[1], [&](DialogSession& session) {
                               sessions_.changeLanguage(session, setupLanguage(language));
                           });
                       });
                   });
        // A dialog option, as pdehost's --paper, --duplex, --collate, --feed
        // and --installed give it.
        http_.Post(ofDialog("/option"), [this](const httplib::Request& req,
                                               httplib::Response& res) {
            answer(res, 200, [&] {
                const json body = requestBody(req);
                const std::string option = textField(body, "option");
                const std::string value = textField(body, "value");
                return onDialog(req.matches[1], [&](DialogSession& session) {
                    const DialogSetup next = dialogOptions_.changed(session.setup, option, value);
                    try {
                        sessions_.changeOptions(session, next);
                    } catch (const OptionsRefused& refused) {
                        throw OptionsRefused(dialogOptions_.describe(option, value) + ": " +
                                                 refused.what(),
                                             refused.changes());
                    }
                    session.setInPage.insert(option);
                });
            });
        });
        http_.Post(ofDialog("/print"), [this](const httplib::Request& req, httplib::Response& res) {
            answer(res, 200, [&] {
                requestBody(req);
                return onDialog(req.matches[1], [&](DialogSession& session) { print(session); });
            });
        });
        http_.Post(
            ofDialog(kDocumentRoute), [this](const httplib::Request& req, httplib::Response& res) {
                answer(res, 200, [&] {
                    if (options_.queue == nullptr)
                        throw ApiError(409, "no-queue",
                                       "no queue to print to: pdehost serve was "
                                       "started without --printer");
                    const QueueDocument document = uploadedDocument(req);
                    return onDialog(req.matches[1],
                                    [&](DialogSession& session) { print(session, &document); });
                });
            });
        http_.Get(ofDialog("/settings.plist"), [this](const httplib::Request& req,
                                                      httplib::Response& res) {
            const std::string name = req.matches[1];
            try {
                const std::string text = thread_.call([&] {
                    DialogSession& session = sessionNamed(name);
                    if (!session.printed)
                        throw ApiError(409, "not-printed", "no settings yet: press Print first");
                    return session.printedSettings;
                });
                res.set_header("Content-Disposition",
                               "attachment; filename=\"print-settings.plist\"");
                res.set_content(text, "application/xml; charset=utf-8");
            } catch (const ApiError& e) {
                sendError(res, e.status(), e.code(), e.what());
            } catch (const std::exception& e) {
                sendError(res, 500, "internal", e.what());
            }
        });
    }

    std::optional<std::string> queueName() const {
        if (options_.queue == nullptr) return std::nullopt;
        return options_.queue->name().text();
    }

    // Print as the command line does it: the click and every pane's
    // settings, the document (if any) sent to the queue, then the settings
    // file written whole, or not at all; a job the server refuses saves
    // nothing.
    void print(DialogSession& session, const QueueDocument* document = nullptr) {
        PrintDialog& dialog = *session.dialog;
        PrintResult printed = dialog.print();
        if (options_.strict && !dialog.changes().empty())
            throw ApiError(409, "settings-changed",
                           "a saved choice was changed (see the warnings): with --strict, "
                           "nothing is printed or saved");
        std::string text = settingsText(dialog.printSettingsTicket());
        std::optional<std::string> job;
        if (document != nullptr) {
            const int id = options_.queue->submit({*document}, queueJobOptions(printed), 1, "");
            job = options_.queue->name().queue + "-" + std::to_string(id);
        }
        std::optional<std::string> saved;
        if (options_.saveTo) {
            StagedSettings staged(dialog.printSettingsTicket(), *options_.saveTo);
            staged.commit();
            saved = *options_.saveTo;
        }
        session.printed = std::move(printed);
        session.savedTo = saved;
        session.job = job;
        session.printedSettings = std::move(text);
        session.printedAt = session.revision;
    }

    void addPresetRoutes() {
        http_.Post(ofDialog("/presets/save"),
                   [this](const httplib::Request& req, httplib::Response& res) {
                       answer(res, 200, [&] {
                           const std::string name = presetName(requestBody(req));
                           return onDialog(req.matches[1], [&](DialogSession& session) {
                               session.dialog->storeSettings();
                               stagePreset(session.dialog->printSettingsTicket(), name)->commit();
                               session.preset = name;
                           });
                       });
                   });
        http_.Post(ofDialog("/presets/load"),
                   [this](const httplib::Request& req, httplib::Response& res) {
                       answer(res, 200, [&] {
                           const std::string name = presetName(requestBody(req));
                           return onDialog(req.matches[1], [&](DialogSession& session) {
                               requireSavedPreset(name);
                               sessions_.loadPreset(session, presetPath(name), name);
                           });
                       });
                   });
        http_.Post(ofDialog("/presets/delete"),
                   [this](const httplib::Request& req, httplib::Response& res) {
                       answer(res, 200, [&] {
                           const std::string name = presetName(requestBody(req));
                           return onDialog(req.matches[1], [&](DialogSession& session) {
                               requireSavedPreset(name);
                               removePreset(name);
                               if (session.preset == name) session.preset.reset();
                           });
                       });
                   });
    }

    const ServeOptions& options_;
    RequestGuard guard_;
    std::map<std::string, WebAsset> assets_;
    DialogThread thread_;
    DialogSessions sessions_; // on the dialog thread only
    DialogOptions dialogOptions_;
    // What the panes speak, English first.
    std::vector<std::string> languages_;
    HttpServer http_;
    HttpFront front_{[this](const std::string& request) { return http_.respond(request); },
                     frontLimits(guard_.prefix(), options_.queue != nullptr)};
};

} // namespace

class ServedRequests::Server {
  public:
    Server(const ServeOptions& options, const std::string& token)
        : options_(options), server_(options_, token),
          dialogThread_([this] { server_.runDialogThread(); }) {}
    ~Server() {
        server_.closeDialogs();
        server_.finishDialogThread();
        dialogThread_.join();
    }
    DialogServer& server() { return server_; }

  private:
    ServeOptions options_;
    DialogServer server_;
    std::thread dialogThread_;
};

ServedRequests::ServedRequests(const ServeOptions& options, const std::string& token)
    : server_(std::make_unique<Server>(options, token)) {}
ServedRequests::~ServedRequests() = default;

std::string ServedRequests::answer(const std::string& bytes) {
    return server_->server().answerBytes(bytes);
}

void ServedRequests::closeDialogs() {
    server_->server().closeDialogs();
}

ListenAddress parseListenAddress(const std::string& text) {
    ListenAddress address{"127.0.0.1", 0};
    std::string port = text;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find("]:");
        if (close == std::string::npos)
            throw std::invalid_argument("expected [ADDRESS]:PORT, as [::1]:8080");
        address.host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        address.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (address.host.find(':') != std::string::npos)
            throw std::invalid_argument("an IPv6 address goes in brackets, as [::1]:8080");
    }
    if (address.host.empty()) throw std::invalid_argument("expected HOST:PORT, as 127.0.0.1:8080");
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535)
        throw std::invalid_argument("the port is a number from 0 to 65535");
    address.port = std::stoi(port);
    return address;
}

int serveDialog(const ServeOptions& options) {
    // Only the watcher thread takes the stopping signals; every thread made
    // from here on inherits the mask. A browser that goes away in the middle
    // of an answer is no reason to stop.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    int status = 0;
    try {
        // The dialog options are checked once before anyone is told the
        // address: a bad one ends the run as it would on the command line.
        {
            PrintDialog check(options.setup);
            for (const std::string& failure : check.failures())
                std::cerr << "pdehost: " << failure << "\n";
            if (!check.hasPanes())
                throw HarnessError(Outcome::PaneFailed, "no pane could be initialised");
        }
        DialogServer server(options, randomToken());
        status = server.run();
    } catch (const HarnessError& e) {
        std::cerr << "pdehost: " << e.what() << "\n";
        status = static_cast<int>(e.outcome());
    } catch (const std::exception& e) {
        std::cerr << "pdehost: serve: " << e.what() << "\n";
        status = 1;
    }
    if (options.checkLeaks) {
        LeakReport leaks = checkLeaks();
        std::cerr << "pdehost: leak check: " << leaks.describe() << "\n";
        if (!leaks.clean() && status == 0) status = 1;
    }
    return status;
}

} // namespace pane_harness::serve
