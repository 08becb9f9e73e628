# Writes ppd_build_id.h: a number derived from the sources that decide what a
# compiled image holds, so that an image written by any other build of the
# library is rebuilt rather than trusted. Run with -DOUT=... -DSOURCES=a,b,...
string(REPLACE "," ";" SOURCES "${SOURCES}")
set(text "")
foreach(source IN LISTS SOURCES)
  file(SHA256 ${source} digest)
  get_filename_component(name ${source} NAME)
  string(APPEND text "${name} ${digest}\n")
endforeach()
string(SHA256 digest "${text}")
string(SUBSTRING ${digest} 0 16 id)
set(header "// Generated from the sources of the PPD compiler; do not edit.
#pragma once

#include <cstdint>

namespace ppdlib {
inline constexpr uint64_t kLibraryBuildId = 0x${id}ull;
}
")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL header)
  file(WRITE ${OUT} "${header}")
endif()
