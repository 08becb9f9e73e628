# r4400_add_fuzz_target(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINES ...])
#
# One fuzz target, built two ways from the same LLVMFuzzerTestOneInput:
#  - with R4400_FUZZ (the fuzz preset, clang): <name>, a libFuzzer program;
#  - otherwise: <name>_replay, a plain program (replay_main.cpp) that feeds
#    every file of tests/fuzz/corpus/<name> and tests/fuzz/findings/<name> to
#    the target once, registered as the CTest test fuzz-replay-<name>. It
#    builds with gcc as with clang, with or without the sanitizers.
set(R4400_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)

if(R4400_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "R4400_FUZZ needs clang (libFuzzer)")
  endif()
  # Every object is instrumented for coverage, so that the fuzzers see the
  # edges of the platform library and the panes they load as well as their own.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(r4400_add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES;DEFINES;DEPENDS" ${ARGN})
  if(R4400_FUZZ)
    set(program ${name})
    add_executable(${program} ${F_SOURCES})
    target_link_options(${program} PRIVATE -fsanitize=fuzzer)
    target_compile_definitions(${program} PRIVATE R4400_LIBFUZZER=1)
    set_property(GLOBAL APPEND PROPERTY R4400_FUZZ_TARGETS ${program})
  else()
    set(program ${name}_replay)
    add_executable(${program} ${F_SOURCES} ${R4400_FUZZ_DIR}/replay_main.cpp)
    add_test(NAME fuzz-replay-${name}
             COMMAND ${program} ${R4400_FUZZ_DIR}/corpus/${name} ${R4400_FUZZ_DIR}/findings/${name})
    # The targets give themselves a private home, cache and presets folder;
    # a test that forgot to would find none of the user's.
    set_tests_properties(fuzz-replay-${name} PROPERTIES
      ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/fuzz-replay-home/${name}" TIMEOUT 300)
  endif()
  target_include_directories(${program} PRIVATE ${F_INCLUDES})
  target_compile_definitions(${program} PRIVATE ${F_DEFINES})
  target_link_libraries(${program} PRIVATE ${F_LIBS})
  if(F_DEPENDS)
    add_dependencies(${program} ${F_DEPENDS})
  endif()
endfunction()
