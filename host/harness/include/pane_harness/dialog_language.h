// The language the dialog shows the panes in.
#ifndef PANE_HARNESS_DIALOG_LANGUAGE_H
#define PANE_HARNESS_DIALOG_LANGUAGE_H

#include <string>

namespace pane_harness {

// Makes language (a canonical name such as "fr" or "fr_CA"; "" for the
// panes' own language) the one preferred language of the process, over the
// environment's. Throws HarnessError (bad arguments) for a name the platform
// does not take.
void usePreferredLanguage(const std::string& language);

} // namespace pane_harness

#endif
