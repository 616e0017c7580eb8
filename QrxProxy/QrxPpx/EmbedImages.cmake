# Writes OUT: a C++ source that holds the driver images X64 and X86 as byte
# arrays (declared in discovery/DriverImages.h of the device library).
#
# The carried images have fixed sizes, X64_SIZE and X86_SIZE: the driver file
# that the library writes beside the program has its published size whatever
# the compiler made. A built image is padded with zeros at its end (the
# loader reads only what its headers name); one that outgrew its size stops
# the build.
function(bytes_of file size variable)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR built "${digits} / 2")
  if(built GREATER size)
    message(FATAL_ERROR "${file} is ${built} bytes, above the carried ${size}")
  endif()
  math(EXPR padding "${size} - ${built}")
  if(padding GREATER 0)
    string(REPEAT "00" ${padding} zeros)
    string(APPEND hex "${zeros}")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " hex "${hex}")
  set(${variable} "${hex}" PARENT_SCOPE)
  set(${variable}_SIZE ${size} PARENT_SCOPE)
endfunction()

bytes_of(${X64} ${X64_SIZE} X64_BYTES)
bytes_of(${X86} ${X86_SIZE} X86_BYTES)
file(WRITE ${OUT} "// Made by the build from the proxy driver's images; do not edit.
#include \"discovery/DriverImages.h\"

const BYTE kQrxPpxImageX64[] = {
  ${X64_BYTES}
};
const DWORD kQrxPpxImageX64Size = ${X64_BYTES_SIZE};

const BYTE kQrxPpxImageX86[] = {
  ${X86_BYTES}
};
const DWORD kQrxPpxImageX86Size = ${X86_BYTES_SIZE};
")
