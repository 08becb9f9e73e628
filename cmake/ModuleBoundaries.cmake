# Module boundaries. Each folder of the tree is a build target that names the
# modules it uses; a module's own headers are private to it, and what it
# offers others sits in its include folder, seen only by the modules that
# declare it. An include across a boundary that is not declared therefore
# fails to compile.
#
# r4400_module_boundary_test(<name> <module> <header> ALLOWED|REFUSED)
# registers the test module-boundary-<name>: it compiles a file of one line,
# `#include <header>`, as a file of <module> would be compiled (its include
# folders, definitions and the modules it declares), and passes when the
# compile succeeds (ALLOWED) or fails (REFUSED). Each REFUSED case wants an
# ALLOWED one of the same module beside it, so that a probe that cannot
# compile for some other reason is noticed.
function(r4400_module_boundary_test name module header expect)
  if(NOT expect STREQUAL "ALLOWED" AND NOT expect STREQUAL "REFUSED")
    message(FATAL_ERROR "r4400_module_boundary_test(${name}): ALLOWED or REFUSED, not '${expect}'")
  endif()
  set(probe boundary-probe-${name})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/boundary-probes/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include <${header}>\n")
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
  target_include_directories(${probe} PRIVATE $<TARGET_PROPERTY:${module},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${probe} PRIVATE $<TARGET_PROPERTY:${module},COMPILE_DEFINITIONS>)
  target_link_libraries(${probe} PRIVATE $<TARGET_PROPERTY:${module},LINK_LIBRARIES>)
  add_test(NAME module-boundary-${name}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${probe})
  # The probes build in the tree the other tests run from: one at a time.
  set_tests_properties(module-boundary-${name} PROPERTIES RESOURCE_LOCK build-tree)
  if(expect STREQUAL "REFUSED")
    set_tests_properties(module-boundary-${name} PROPERTIES WILL_FAIL TRUE)
  endif()
endfunction()
