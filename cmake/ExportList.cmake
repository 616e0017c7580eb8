# Export lists of shared libraries. An export list is a file of the names a
# library exports, one a line ('#' starts a comment, blank lines are
# ignored). It is the one source of the library's linker version script and
# of the test that checks the built library against it (CheckExports.cmake).

# The names of export list `file`, into `out`. A line that is not a C name,
# or a name listed twice, stops the configuration (or the check).
function(flashwright_read_export_list file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "No export list at ${file}")
  endif()
  file(STRINGS "${file}" lines)
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "${file}: not a C name: '${line}'")
    endif()
    if(line IN_LIST names)
      message(FATAL_ERROR "${file}: '${line}' is listed twice")
    endif()
    list(APPEND names "${line}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Links shared library `target` with a version script made from export list
# `file` at configure time: the listed names are global, every other name is
# local. A change to the list reconfigures and relinks the library.
function(flashwright_export_list target file)
  flashwright_read_export_list("${file}" names)
  set(script "{\n")
  if(names)
    string(APPEND script "  global:\n")
    foreach(name IN LISTS names)
      string(APPEND script "    ${name};\n")
    endforeach()
  endif()
  string(APPEND script "  local: *;\n};\n")
  set(map "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
  # Written only when its text changes, so an unchanged list relinks nothing.
  file(CONFIGURE OUTPUT "${map}" CONTENT "${script}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
  set_property(TARGET ${target} PROPERTY FLASHWRIGHT_EXPORT_LIST "${file}")
endfunction()

# A CTest test `name` (label "contract") that checks the built shared library
# `target` against its export list, or against the list file given as a
# third argument.
function(flashwright_export_test name target)
  if(ARGC GREATER 2)
    set(list_file "${ARGV2}")
  else()
    get_target_property(list_file ${target} FLASHWRIGHT_EXPORT_LIST)
    if(NOT list_file)
      message(FATAL_ERROR "${target} has no export list (flashwright_export_list)")
    endif()
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} "-DNM=${CMAKE_NM}" "-DLIBRARY=$<TARGET_FILE:${target}>"
                   "-DEXPORT_LIST=${list_file}" -P "${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake")
  set_tests_properties(${name} PROPERTIES LABELS contract)
endfunction()
