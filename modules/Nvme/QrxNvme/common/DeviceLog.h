// The log of the device library's sources. Every line goes to one sink,
// QrxLogWrite, that the build supplies: the library's build links
// common/DeviceLogAtlTrace.cpp (ATL trace, with the file and line of the
// call); the program's build links the program's own sink (its debug print).
// Formats are Windows-style wide formats; pass CString as GetString().
#pragma once

// One log line. `file` and `line` name the call (QRX_LOG passes them); the
// format and its arguments are formatted like the Windows CRT by the sink.
void QrxLogWrite(const char* file, int line, const wchar_t* format, ...);

#define QRX_LOG(...) QrxLogWrite(__FILE__, __LINE__, __VA_ARGS__)
