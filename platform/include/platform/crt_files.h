// The C runtime's file opens on Windows paths. Text mode (the default, or
// "t") writes "\n" as "\r\n" and reads "\r\n" back as "\n", with a Ctrl-Z
// ending the text, as the Windows CRT does; binary mode ("b") is a plain
// stream. The streams work with fread/fwrite/fgets/fputs/fprintf/fseek/fclose.
// Opens are checked against the process's CreateFileW handles (a file held
// without sharing gives EACCES) but do not themselves hold a share.
#pragma once

#include "platform/api.h"

#include <cstdio>

#include "win/types.h"

typedef int errno_t;

PLATFORM_API FILE* _wfopen(const wchar_t* fileName, const wchar_t* mode);
PLATFORM_API errno_t _wfopen_s(FILE** file, const wchar_t* fileName, const wchar_t* mode);
// The narrow name is in the machine's ANSI code page.
PLATFORM_API errno_t fopen_s(FILE** file, const char* fileName, const char* mode);
PLATFORM_API int _wremove(const wchar_t* fileName);
PLATFORM_API int _wunlink(const wchar_t* fileName);
PLATFORM_API int _wrename(const wchar_t* oldName, const wchar_t* newName);
// mode: 0 exists, 2 writable, 4 readable, 6 both.
PLATFORM_API int _waccess(const wchar_t* path, int mode);
// The stream's position in 64 bits, where fseek and ftell take a 32-bit long
// on Windows: 0 (the position) on success; -1 with errno EINVAL for a null
// stream, an unknown origin or a position before the start.
PLATFORM_API int _fseeki64(FILE* stream, __int64 offset, int origin);
PLATFORM_API __int64 _ftelli64(FILE* stream);
