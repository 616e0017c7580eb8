# Checks what libplatform exports: the Windows and MFC surface (global names)
# and the platform's own API (platform::, ATL::), never the simulated PC's
# names. Instantiations of the standard library that the C++ ABI makes
# visible are not the platform's and are passed over. Run as
#   cmake -DNM=<nm> -DLIBRARY=<libplatform.so> -P CheckPlatformExports.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${NM}" -D -C --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed OR listing STREQUAL "")
  message(FATAL_ERROR "cannot list the symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(offences)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  if(name STREQUAL "" OR name MATCHES "^_(init|fini|edata|end|_bss_start)$")
    continue()
  endif()
  # The name proper: without "typeinfo for " and the like, and without the
  # parameter list and template arguments.
  string(REGEX REPLACE "^(typeinfo name for|typeinfo for|vtable for|VTT for|guard variable for) "
         "" name "${name}")
  string(REGEX REPLACE "^(const )?[^ (]+ " "" scoped "${name}")
  string(REGEX REPLACE "[(<].*" "" scoped "${scoped}")
  if(name MATCHES "(^|[^A-Za-z_])sim::")
    list(APPEND offences "a simulator name: ${name}")
  elseif(scoped MATCHES "^(std|__gnu_cxx|__cxxabiv1)::" OR name MATCHES "^(std|__gnu_cxx)::")
    continue()
  elseif(scoped MATCHES "::" AND NOT scoped MATCHES "^(platform|ATL|C[A-Za-z]+)::")
    list(APPEND offences "neither Windows nor the platform's: ${name}")
  endif()
endforeach()
if(offences)
  foreach(offence IN LISTS offences)
    message("${offence}")
  endforeach()
  message(FATAL_ERROR "${LIBRARY} exports names that are not its surface")
endif()
