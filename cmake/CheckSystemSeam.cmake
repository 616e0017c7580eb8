# Checks that the system's code (the program, the device library, the bridge
# library, the proxy driver, the SATA library stand-in) sees only the Windows
# surface: no source includes a sim header or one of the platform's own
# headers (platform/..., and the inner folders win/, mfc/, ddk/ that the
# Windows-named headers are made of), no source calls platform::, and no
# compile line of a system source has sim's include folders. Run as
#   cmake -DSOURCE_DIR=<top> -DCOMPILE_COMMANDS=<compile_commands.json> -P CheckSystemSeam.cmake
# Each offence is reported on a line of its own, then the check fails.
cmake_minimum_required(VERSION 3.25)

set(system_folders Flashwright modules bridge QrxProxy QrxAtad)
set(offences)

foreach(folder IN LISTS system_folders)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
       "${SOURCE_DIR}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]sim/")
    if(includes)
      list(APPEND offences "includes a sim header: ${shown}")
    endif()
    file(STRINGS "${source}" includes
         REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](platform|win|mfc|ddk)/")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+).*" "\\1" header "${include}")
      list(APPEND offences "includes the platform's own header ${header}: ${shown}")
    endforeach()
    file(STRINGS "${source}" calls REGEX "platform::")
    foreach(call IN LISTS calls)
      string(REGEX REPLACE "//.*" "" code "${call}")  # a comment may name it
      if(code MATCHES "(^|[^A-Za-z0-9_])platform::")
        list(APPEND offences "calls the platform's own functions (platform::): ${shown}")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

# A compile line of a system source with sim's include folder is an offence.
# `readable` tells whether the entry is an object with a file and a command.
function(check_compile_entry entry)
  string(JSON source ERROR_VARIABLE source_error GET "${entry}" file)
  string(JSON command ERROR_VARIABLE command_error GET "${entry}" command)
  if(source_error OR command_error)
    set(readable FALSE PARENT_SCOPE)
    return()
  endif()
  foreach(folder IN LISTS system_folders)
    if(source MATCHES "^${SOURCE_DIR}/${folder}/" AND command MATCHES "-I[^ ]*${SOURCE_DIR}/sim/")
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      list(APPEND compile_offences "compiled with sim's include folder: ${shown}")
    endif()
  endforeach()
  set(compile_offences "${compile_offences}" PARENT_SCOPE)
  set(readable TRUE PARENT_SCOPE)
endfunction()

# Each string(JSON) query parses the whole text it is given, so the entries
# (flat objects) are cut apart first and each is read on its own; when the
# cut does not give the database's entries (a brace or a ';' in a command),
# they are read one by one from the whole text.
file(READ "${COMPILE_COMMANDS}" database)
string(JSON count LENGTH "${database}")
string(REGEX MATCHALL "{[^{}]*}" entries "${database}")
list(LENGTH entries cut)
set(compile_offences)
set(readable FALSE)
if(cut EQUAL count)
  foreach(entry IN LISTS entries)
    check_compile_entry("${entry}")
    if(NOT readable)
      break()
    endif()
  endforeach()
endif()
if(NOT readable)
  set(compile_offences)
  set(index 0)
  while(index LESS count)
    string(JSON entry GET "${database}" ${index})
    check_compile_entry("${entry}")
    math(EXPR index "${index} + 1")
  endwhile()
endif()
list(APPEND offences ${compile_offences})

if(offences)
  foreach(offence IN LISTS offences)
    message("${offence}")
  endforeach()
  message(FATAL_ERROR "the system's code sees more than the Windows surface")
endif()
