// Reading the page's files once.
#include "web_assets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pane_harness::serve {
namespace {

namespace fs = std::filesystem;

// The keys carry the leading dot, as path::extension() returns it, and match by case: a file
// "app.JS" finds no type and is left out. One static map serves every call, so loadWebAssets may
// compare find() from one call with end() from another.
const std::map<std::string, std::string>& mediaTypes() {
    static const std::map<std::string, std::string> types{{".html", "text/html; charset=utf-8"},
                                                          {".css", "text/css; charset=utf-8"},
                                                          {".js", "text/javascript; charset=utf-8"},
                                                          {".svg", "image/svg+xml"},
                                                          {".png", "image/png"}};
    return types;
}

// A dot is refused too, so "app.min.js", whose stem is "app.min", is left out.
bool servableName(const std::string& stem) {
    return !stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

} // namespace

std::map<std::string, WebAsset> loadWebAssets(const std::string& folder) {
    std::map<std::string, WebAsset> assets;
    std::error_code error;
    // The error_code forms do not throw: a folder that cannot be opened, or a step that fails,
    // ends the loop and is reported after it.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        auto type = mediaTypes().find(path.extension().string());
        if (type == mediaTypes().end() || !servableName(path.stem().string()) ||
            !it->is_regular_file())
            continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream body;
        body << in.rdbuf();
        // The test is on the file, not on body: an empty file sets only body's failbit and is kept
        // with an empty text.
        if (!in) throw std::runtime_error("the dialog's page: cannot read " + path.string());
        assets[path.filename().string()] = WebAsset{type->second, body.str()};
    }
    if (error) throw std::runtime_error("the dialog's page: " + folder + ": " + error.message());
    if (assets.count("index.html") == 0)
        throw std::runtime_error("the dialog's page: " + folder + " holds no index.html");
    return assets;
}

} // namespace pane_harness::serve
