# Checks that the system's code (the program, the device library, the bridge
# library, the proxy driver, the SATA library stand-in) cannot see the
# simulated PC: no source includes a sim header, and no compile line of a
# system source has sim's include folders. Run as
#   cmake -DSOURCE_DIR=<top> -DCOMPILE_COMMANDS=<compile_commands.json> -P CheckSystemSeam.cmake
# Each offence is reported on a line of its own, then the check fails.
cmake_minimum_required(VERSION 3.25)

set(system_folders Flashwright modules bridge QrxProxy QrxAtad)
set(offences)

foreach(folder IN LISTS system_folders)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
       "${SOURCE_DIR}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]sim/")
    if(includes)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      list(APPEND offences "includes a sim header: ${shown}")
    endif()
  endforeach()
endforeach()

file(READ "${COMPILE_COMMANDS}" database)
string(JSON count LENGTH "${database}")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON source GET "${database}" ${index} file)
  string(JSON command GET "${database}" ${index} command)
  foreach(folder IN LISTS system_folders)
    if(source MATCHES "^${SOURCE_DIR}/${folder}/" AND command MATCHES "-I[^ ]*${SOURCE_DIR}/sim/")
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      list(APPEND offences "compiled with sim's include folder: ${shown}")
    endif()
  endforeach()
endforeach()

if(offences)
  foreach(offence IN LISTS offences)
    message("${offence}")
  endforeach()
  message(FATAL_ERROR "the system's code sees the simulated PC")
endif()
