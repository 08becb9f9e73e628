# Writes OUT, a header listing the keywords of the panes' key tables and the
# control each shows them with, and the keywords the dialog governs, read from the tables themselves (SOURCE) at
# every build, so that ppdtool and pdehost know what the panes show without
# linking pane code.
file(READ ${SOURCE} text)
set(tables Finish finishing Setup setup Image image-layout Common dialog)
set(rows "")
while(tables)
  list(POP_FRONT tables table pane)
  string(REGEX MATCH "constinit const KEYTABLE_PPD ${table}PPDKeyTable\\[\\] = {[^}]*}" block "${text}")
  if(NOT block)
    message(FATAL_ERROR "${SOURCE}: no ${table}PPDKeyTable")
  endif()
  string(REGEX MATCHALL "_MyKeyRow\\([^,]+, \"[^\"]+\", k(Popup|Checkbox|PDECtrlTypeNone)" found
         "${block}")
  foreach(row ${found})
    string(REGEX REPLACE "_MyKeyRow\\([^,]+, \"([^\"]+)\", k(Popup|Checkbox|PDECtrlTypeNone)"
           "\\1;\\2" parts "${row}")
    list(GET parts 0 keyword)
    list(GET parts 1 control)
    if(control STREQUAL "Checkbox")
      set(checkbox true)
    else()
      set(checkbox false)
    endif()
    string(APPEND rows "    {\"${pane}\", \"${keyword}\", ${checkbox}},\n")
  endforeach()
endwhile()
set(content "// Generated from pde/config/key_tables.cpp at build time: do not edit.
// The keywords of each pane's key table, in table order, and whether the
// pane shows the keyword as a checkbox (else as a popup menu); then the
// keywords that the dialog itself governs, as pane "dialog", no control.
#pragma once

namespace ppdlib {

struct PaneKeyRow {
    const char* pane; // finishing, setup, image-layout; dialog
    const char* keyword;
    bool checkbox;
};

inline constexpr PaneKeyRow kPaneKeyRows[] = {
${rows}};

} // namespace ppdlib
")
# Rewritten only when it changes, so that what includes it is not rebuilt.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUT} "${content}")
endif()
