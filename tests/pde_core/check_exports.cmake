# Fails unless the plug-in MODULE defines exactly the dynamic symbols that
# the dialog and the other panes may look up by name.
set(expected
    Close GetSummaryText Initialize Open PDEPluginFactory Prologue Sync Terminate
    _MyGetOtherPDEDialogSetting kCommonPPDKeyTable kCurrentPPDKeyTable kOtherPPDKeyTables)
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(found "")
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  # Symbols the linker adds to every shared object, and the markers that
  # AddressSanitizer gives each exported variable.
  if(NOT name MATCHES "^(_init|_fini|__bss_start|_edata|_end)$" AND NOT name MATCHES "^__odr_asan\\.")
    list(APPEND found ${name})
  endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${MODULE} exports\n  ${found}\nexpected\n  ${expected}")
endif()
