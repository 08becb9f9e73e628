// The print server's client library (libcups), loaded by pdehost the first
// time a run talks to a server, never at start-up.
//
// libcups brings some thirty libraries with it (TLS, Kerberos, DNS-SD,
// D-Bus), whose loading, relocation and constructors cost every run more
// than showing a pane does; only runs at a queue use them. So pdehost does
// not link libcups: it defines here, hidden inside the program, each call
// the harness makes, and each call finds libcups's own function once, on
// first use. When the library cannot be loaded, each call fails as libcups
// itself fails without a server, and cupsLastErrorString says why.
//
// The definitions are checked against libcups's headers: a call whose
// signature differs does not compile. A call the harness makes that is not
// here links libcups back into pdehost, which the install tests refuse.
#include <dlfcn.h>

#pragma GCC visibility push(hidden)
#include <cups/cups.h>
#include <cups/ppd.h>
#pragma GCC visibility pop

#include <string>

namespace {

// Why the library could not be loaded; empty while it loads.
std::string& loadFailure() {
    static std::string failure;
    return failure;
}

void* library() {
    static void* const handle = [] {
        void* opened = ::dlopen(R4400_CUPS_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (opened == nullptr) {
            const char* why = ::dlerror();
            loadFailure() = std::string("the print server's client library ") + R4400_CUPS_SONAME +
                            " cannot be loaded" + (why ? std::string(": ") + why : "");
        }
        return opened;
    }();
    return handle;
}

// libcups's own function of that name and type, or null when the library
// or the function is missing.
template <typename Function> Function real(const char* name) {
    void* handle = library();
    return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

} // namespace

// Each call: the library's function, found once, or the failure it would
// report; FORWARD_VOID for calls that return nothing.
#define FORWARD(name, failure, ...)                                                                \
    static const auto function = real<decltype(&name)>(#name);                                     \
    return function ? function(__VA_ARGS__) : (failure)
#define FORWARD_VOID(name, ...)                                                                    \
    static const auto function = real<decltype(&name)>(#name);                                     \
    if (function) function(__VA_ARGS__)

// libcups marks the PPD calls deprecated; the harness uses them as libcups
// offers them.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

extern "C" {

const char* cupsServer(void) {
    FORWARD(cupsServer, nullptr);
}

int ippPort(void) {
    FORWARD(ippPort, IPP_PORT);
}

http_encryption_t cupsEncryption(void) {
    FORWARD(cupsEncryption, HTTP_ENCRYPTION_IF_REQUESTED);
}

http_t* httpConnect2(const char* host, int port, http_addrlist_t* addrlist, int family,
                     http_encryption_t encryption, int blocking, int msec, int* cancel) {
    FORWARD(httpConnect2, nullptr, host, port, addrlist, family, encryption, blocking, msec,
            cancel);
}

void httpClose(http_t* http) {
    FORWARD_VOID(httpClose, http);
}

const char* httpStatus(http_status_t status) {
    FORWARD(httpStatus, "Unknown", status);
}

ipp_status_t cupsLastError(void) {
    FORWARD(cupsLastError, IPP_STATUS_ERROR_INTERNAL);
}

const char* cupsLastErrorString(void) {
    static const auto function = real<decltype(&cupsLastErrorString)>("cupsLastErrorString");
    return function ? function() : loadFailure().c_str();
}

int cupsAddOption(const char* name, const char* value, int num_options, cups_option_t** options) {
    FORWARD(cupsAddOption, num_options, name, value, num_options, options);
}

void cupsFreeOptions(int num_options, cups_option_t* options) {
    FORWARD_VOID(cupsFreeOptions, num_options, options);
}

int cupsAddDest(const char* name, const char* instance, int num_dests, cups_dest_t** dests) {
    FORWARD(cupsAddDest, num_dests, name, instance, num_dests, dests);
}

void cupsFreeDests(int num_dests, cups_dest_t* dests) {
    FORWARD_VOID(cupsFreeDests, num_dests, dests);
}

cups_dest_t* cupsGetDest(const char* name, const char* instance, int num_dests,
                         cups_dest_t* dests) {
    FORWARD(cupsGetDest, nullptr, name, instance, num_dests, dests);
}

int cupsGetDests2(http_t* http, cups_dest_t** dests) {
    if (dests != nullptr) *dests = nullptr;
    FORWARD(cupsGetDests2, 0, http, dests);
}

cups_dest_t* cupsGetNamedDest(http_t* http, const char* name, const char* instance) {
    FORWARD(cupsGetNamedDest, nullptr, http, name, instance);
}

int cupsSetDests2(http_t* http, int num_dests, cups_dest_t* dests) {
    FORWARD(cupsSetDests2, -1, http, num_dests, dests);
}

http_status_t cupsGetPPD3(http_t* http, const char* name, time_t* modtime, char* buffer,
                          size_t bufsize) {
    FORWARD(cupsGetPPD3, HTTP_STATUS_ERROR, http, name, modtime, buffer, bufsize);
}

cups_dinfo_t* cupsCopyDestInfo(http_t* http, cups_dest_t* dest) {
    FORWARD(cupsCopyDestInfo, nullptr, http, dest);
}

void cupsFreeDestInfo(cups_dinfo_t* dinfo) {
    FORWARD_VOID(cupsFreeDestInfo, dinfo);
}

ipp_status_t cupsCreateDestJob(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int* job_id,
                               const char* title, int num_options, cups_option_t* options) {
    FORWARD(cupsCreateDestJob, IPP_STATUS_ERROR_INTERNAL, http, dest, info, job_id, title,
            num_options, options);
}

ipp_status_t cupsCancelDestJob(http_t* http, cups_dest_t* dest, int job_id) {
    FORWARD(cupsCancelDestJob, IPP_STATUS_ERROR_INTERNAL, http, dest, job_id);
}

http_status_t cupsStartDestDocument(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int job_id,
                                    const char* docname, const char* format, int num_options,
                                    cups_option_t* options, int last_document) {
    FORWARD(cupsStartDestDocument, HTTP_STATUS_ERROR, http, dest, info, job_id, docname, format,
            num_options, options, last_document);
}

http_status_t cupsWriteRequestData(http_t* http, const char* buffer, size_t length) {
    FORWARD(cupsWriteRequestData, HTTP_STATUS_ERROR, http, buffer, length);
}

ipp_status_t cupsFinishDestDocument(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
    FORWARD(cupsFinishDestDocument, IPP_STATUS_ERROR_INTERNAL, http, dest, info);
}

} // extern "C"
