# Writes OUT: a C++ source that holds the driver images X64 and X86 as byte
# arrays (declared in discovery/DriverImages.h of the device library).
function(bytes_of file variable)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " hex "${hex}")
  set(${variable} "${hex}" PARENT_SCOPE)
  set(${variable}_SIZE ${size} PARENT_SCOPE)
endfunction()

bytes_of(${X64} X64_BYTES)
bytes_of(${X86} X86_BYTES)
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
