// The dialog's page: its HTML, style sheet and script modules, read from
// the folder they are installed in when the server starts, and served from
// memory, so that no request reads a file.
#ifndef PDEHOST_SERVE_WEB_ASSETS_H
#define PDEHOST_SERVE_WEB_ASSETS_H

#include <map>
#include <string>

namespace pane_harness::serve {

struct WebAsset {
    std::string type; // its media type
    std::string body;
};

// Every file of the folder with a name such as "app.js" (lower-case
// letters, digits, "-" and "_", and an extension of .html, .css, .js, .svg
// or .png), by name. Throws std::runtime_error naming the folder when it
// cannot be read or holds no index.html.
std::map<std::string, WebAsset> loadWebAssets(const std::string& folder);

} // namespace pane_harness::serve

#endif
