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

file(READ "${COMPILE_COMMANDS}" database)
string(JSON count LENGTH "${database}")
set(index 0)
while(index LESS count)
  string(JSON source GET "${database}" ${index} file)
  string(JSON command GET "${database}" ${index} command)
  foreach(folder IN LISTS system_folders)
    if(source MATCHES "^${SOURCE_DIR}/${folder}/" AND command MATCHES "-I[^ ]*${SOURCE_DIR}/sim/")
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      list(APPEND offences "compiled with sim's include folder: ${shown}")
    endif()
  endforeach()
  math(EXPR index "${index} + 1")
endwhile()

if(offences)
  foreach(offence IN LISTS offences)
    message("${offence}")
  endforeach()
  message(FATAL_ERROR "the system's code sees more than the Windows surface")
endif()
