# Checks a built shared library against its export list: the names the
# library defines in its dynamic symbol table (nm -D --defined-only) must be
# exactly the names on the list. Run as
#   cmake -DNM=<nm> -DLIBRARY=<library> -DEXPORT_LIST=<list> -P CheckExports.cmake
# Each difference is reported on a line of its own ("exported but not
# listed: <name>", "listed but not exported: <name>"), then the check fails.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake")

foreach(variable NM LIBRARY EXPORT_LIST)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "CheckExports.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "No library at ${LIBRARY}")
endif()

flashwright_read_export_list("${EXPORT_LIST}" listed)

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIBRARY} failed (${result}): ${errors}")
endif()

# Lines are "<value> <type> <name>", the name with "@VERSION" or "@@VERSION"
# when the library versions its symbols.
string(REPLACE "\n" ";" lines "${output}")
set(exported)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^[0-9A-Fa-f]+ [A-Za-z] ([^ @]+)(@.*)?$")
    message(FATAL_ERROR "Unexpected line from ${NM}: '${line}'")
  endif()
  list(APPEND exported "${CMAKE_MATCH_1}")
endforeach()
list(REMOVE_DUPLICATES exported)

set(differences 0)
foreach(name IN LISTS exported)
  if(NOT name IN_LIST listed)
    message("exported but not listed: ${name}")
    math(EXPR differences "${differences} + 1")
  endif()
endforeach()
foreach(name IN LISTS listed)
  if(NOT name IN_LIST exported)
    message("listed but not exported: ${name}")
    math(EXPR differences "${differences} + 1")
  endif()
endforeach()
if(differences GREATER 0)
  message(FATAL_ERROR "${LIBRARY} does not match ${EXPORT_LIST}: ${differences} difference(s)")
endif()
list(LENGTH listed count)
message("${LIBRARY} exports exactly the ${count} name(s) on ${EXPORT_LIST}")
