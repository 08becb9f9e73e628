# Writes OUTPUT, a C++ source that holds every sentence table of the
# folder TABLES (LL.txt or LL_CC.txt) as it is written, so that pdehost
# speaks every language without files to find at run time.
#   cmake -DTABLES=<folder> -DOUTPUT=<file.cpp> -P embed_words.cmake
file(GLOB tables RELATIVE ${TABLES} ${TABLES}/*.txt)
list(SORT tables)
set(entries "")
foreach(table ${tables})
  string(REGEX REPLACE "\\.txt$" "" language ${table})
  file(READ ${TABLES}/${table} text)
  if(text MATCHES "\\)words\"")
    message(FATAL_ERROR "${table}: a sentence may not hold )words\"")
  endif()
  string(APPEND entries "    {\"${language}\", R\"words(${text})words\"},\n")
endforeach()
file(WRITE ${OUTPUT} "// Written by embed_words.cmake from host/harness/words: edit the tables there.
#include \"word_sources.h\"

namespace pane_harness {

const WordSource kWordSources[] = {
${entries}};
const size_t kWordSourceCount = sizeof(kWordSources) / sizeof(kWordSources[0]);

} // namespace pane_harness
")
