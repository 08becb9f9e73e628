# The home folder every test runs with: made empty before the first test
# (MODE=prepare, with the caches of the tests that are not test programs),
# and checked after the last (MODE=check). A test that reached for the
# user's PPD cache through $HOME or $XDG_CACHE_HOME has left it here.
if(MODE STREQUAL "prepare")
  file(REMOVE_RECURSE ${HOME_DIR} ${CACHES_DIR})
  file(MAKE_DIRECTORY ${HOME_DIR} ${CACHES_DIR})
elseif(MODE STREQUAL "check")
  file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${HOME_DIR} ${HOME_DIR}/*)
  if(left)
    list(JOIN left "\n  " names)
    message(FATAL_ERROR "a test wrote into the home folder it ran with, "
                        "where the user's PPD cache would have been (${HOME_DIR}):\n  ${names}")
  endif()
else()
  message(FATAL_ERROR "MODE must be prepare or check")
endif()
