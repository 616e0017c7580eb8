// The C runtime's <stdio.h> as the Windows CRT has it: the C library's own
// header, plus the CRT's file opens on Windows paths (_wfopen, fopen_s,
// _wremove, ... in platform/crt_files.h), which the Windows CRT declares here.
// Found before the C library's header, it includes that one with
// #include_next, so <cstdio> gives both too.
#pragma once

#include_next <stdio.h>

#ifdef __cplusplus
#include "platform/crt_files.h"
#endif
