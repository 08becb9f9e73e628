// Where pdehost finds what it is installed with. The prefix is the folder
// above the program's own bin/: the build's stage tree, an installation, or
// either of them moved elsewhere, all laid out alike.
#ifndef PDEHOST_INSTALL_LAYOUT_H
#define PDEHOST_INSTALL_LAYOUT_H

#include <string>

namespace pane_harness::pdehost {

// The prefix of the running program; "" when the system cannot say where
// the program is.
std::string installPrefix();
// The folder of pane plug-ins under the prefix; "" when the prefix is unknown.
std::string defaultPluginDir();
// The press's sample PPD under the prefix; "" when the prefix is unknown.
std::string defaultPPD();

} // namespace pane_harness::pdehost

#endif
