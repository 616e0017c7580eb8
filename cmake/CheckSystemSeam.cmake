# Checks that the system's code (the program, the device library, the bridge
# library, the proxy driver, the SATA library stand-in) sees only the Windows
# surface: no source includes a sim header or one of the platform's own
# headers (platform/..., and the inner folders win/, mfc/, ddk/ that the
# Windows-named headers are made of), no source calls platform::, no compile
# line of a system source has sim's include folders, and every other include
# names a header on the lists below or, by a quoted include, one of the
# system's own: a file of the system folders found beside the source or in an
# include folder (inside the system folders) that the compile lines of its
# system folder carry. A new outside header is a line on the lists. Run as
#   cmake -DSOURCE_DIR=<top> -DCOMPILE_COMMANDS=<compile_commands.json> -P CheckSystemSeam.cmake
# Each offence is reported on a line of its own, then the check fails.
cmake_minimum_required(VERSION 3.25)

set(system_folders Flashwright modules bridge QrxProxy QrxAtad)

# What the system may include besides its own headers, by name. The lists are
# written out rather than read from platform/include: that folder also holds
# headers the platform keeps for itself or for the simulator, and a header
# dropped there must not widen what the system sees without a line here.
#
# The Windows, MFC and ATL headers the platform offers (platform/include).
set(windows_headers
  afx.h afxcmn.h afxcoll.h afxcontrolbars.h afxdialogex.h afxfile.h afxmt.h afxstr.h
  afxtempl.h afxtime.h afxwin.h atlstr.h atltrace.h cfgmgr32.h commctrl.h devguid.h
  devioctl.h evntprov.h guiddef.h iphlpapi.h ntdddisk.h ntddscsi.h nvme.h setupapi.h
  shellapi.h shlwapi.h tchar.h usbioctl.h usbiodef.h windef.h windows.h winerror.h
  winioctl.h winreg.h)
# The kernel surface the proxy driver builds against (platform/include/ddk).
set(kernel_headers ntddk.h)
# The published request headers of the NVMe drivers the device library talks
# to (the OFA miniport, Intel RST), and the CButtonST control the program's
# window uses; the platform offers these beside the Windows headers.
set(driver_and_control_headers ofa_nvme_ioctl.h irst_nvme_ioctl.h BtnST.h)
# The C runtime and the C++ standard library, as far as the system uses them.
# Headers that reach the host directly (<chrono>, <thread>, <filesystem>,
# <fstream>, <iostream>, <random>) are left out on purpose: the system takes
# time, threads and files from the Windows surface, so that they run on the
# machine the platform gives it. (<ctime> is here for the clock() that two
# debug prints of the engine time a step with.)
set(c_runtime_headers
  stddef.h stdint.h cctype cerrno climits cstdarg cstddef cstdint cstdio cstdlib cstring
  ctime cwchar cwctype)
set(cxx_standard_headers
  algorithm array bit functional initializer_list iterator map memory mutex new optional
  span stdexcept string string_view type_traits unordered_map utility vector)
# The one outside library the system uses on purpose: zlib, whose crc32 gives
# the firmware images' CRC-32 at memory speed (Foundation/Crc32.cpp).
set(outside_library_headers zlib.h)
set(allowed_headers ${windows_headers} ${kernel_headers} ${driver_and_control_headers}
    ${c_runtime_headers} ${cxx_standard_headers} ${outside_library_headers})

# The system folder that holds `path`, or "" when none does.
function(system_folder_of path out)
  foreach(folder IN LISTS system_folders)
    set(top "${SOURCE_DIR}/${folder}")
    cmake_path(IS_PREFIX top "${path}" NORMALIZE inside)
    if(inside)
      set(${out} ${folder} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# A compile line of a system source with sim's include folder is an offence.
# The include folders inside the system folders that the compile lines of a
# system folder's sources carry are where its quoted includes may be found
# (include_folders_<system folder>). `readable` tells whether the entry is an
# object with a file and a command.
function(check_compile_entry entry)
  string(JSON source ERROR_VARIABLE source_error GET "${entry}" file)
  string(JSON command ERROR_VARIABLE command_error GET "${entry}" command)
  if(source_error OR command_error)
    set(readable FALSE PARENT_SCOPE)
    return()
  endif()
  set(readable TRUE PARENT_SCOPE)
  system_folder_of("${source}" folder)
  if(folder STREQUAL "")
    return()
  endif()
  if(command MATCHES "-I[^ ]*${SOURCE_DIR}/sim/")
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
    list(APPEND compile_offences "compiled with sim's include folder: ${shown}")
    set(compile_offences "${compile_offences}" PARENT_SCOPE)
  endif()
  string(REGEX MATCHALL "(-I|-iquote |-isystem )[^ ]+" flags "${command}")
  foreach(flag IN LISTS flags)
    string(REGEX REPLACE "^(-I|-iquote |-isystem )" "" included "${flag}")
    system_folder_of("${included}" inside)
    if(NOT inside STREQUAL "" AND NOT included IN_LIST include_folders_${folder})
      list(APPEND include_folders_${folder} "${included}")
    endif()
  endforeach()
  set(include_folders_${folder} "${include_folders_${folder}}" PARENT_SCOPE)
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
  foreach(folder IN LISTS system_folders)
    set(include_folders_${folder})
  endforeach()
  set(index 0)
  while(index LESS count)
    string(JSON entry GET "${database}" ${index})
    check_compile_entry("${entry}")
    math(EXPR index "${index} + 1")
  endwhile()
endif()

# Whether `header`, named in a quoted include of `source` in the system folder
# `folder`, is a file of the system folders: found beside the source or in
# one of the folder's include folders.
function(is_own_header source folder header out)
  get_filename_component(beside "${source}" DIRECTORY)
  foreach(base IN LISTS beside include_folders_${folder})
    set(found "${header}")
    cmake_path(ABSOLUTE_PATH found BASE_DIRECTORY "${base}" NORMALIZE)
    if(EXISTS "${found}" AND NOT IS_DIRECTORY "${found}")
      system_folder_of("${found}" holder)
      if(NOT holder STREQUAL "")
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(offences)
foreach(folder IN LISTS system_folders)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
       "${SOURCE_DIR}/${folder}/*.c" "${SOURCE_DIR}/${folder}/*.rc")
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
    # Every other include names a header on the lists or one of the system's
    # own (by a quoted include only).
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+).*" "\\1;\\2" form "${include}")
      list(GET form 0 opening)
      list(GET form 1 header)
      if(header MATCHES "^(sim|platform|win|mfc|ddk)/" OR header IN_LIST allowed_headers)
        continue()
      endif()
      if(opening STREQUAL "\"")
        is_own_header("${source}" ${folder} "${header}" own)
        if(own)
          continue()
        endif()
      endif()
      list(APPEND offences "includes an outside header ${header}: ${shown}")
    endforeach()
  endforeach()
endforeach()

list(APPEND offences ${compile_offences})

if(offences)
  foreach(offence IN LISTS offences)
    message("${offence}")
  endforeach()
  message(FATAL_ERROR "the system's code sees more than the Windows surface")
endif()
