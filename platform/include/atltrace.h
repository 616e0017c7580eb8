// ATL trace: ATLTRACE(format, ...) and ATLTRACE2(category, level, format, ...)
// with a wide or narrow Windows-style format. The text is formatted by the
// platform's one formatter and goes unchanged, with the source file and line
// of the call, to the debug sink. Every category and level is on; a format
// the formatter refuses traces nothing.
#pragma once

#include "platform/api.h"

#include "win/types.h"

namespace ATL {

struct CTraceCategory {
  const wchar_t* name;
};

inline constexpr CTraceCategory atlTraceGeneral{L"atlTraceGeneral"};

// What ATLTRACE expands to: an object that knows the call site and takes the
// format and arguments as a call.
class PLATFORM_API CTraceFileAndLineInfo {
 public:
  constexpr CTraceFileAndLineInfo(const char* file, int line) : file_(file), line_(line) {}

  void operator()(const wchar_t* format, ...) const;
  void operator()(const char* format, ...) const;
  void operator()(const CTraceCategory& category, UINT level, const wchar_t* format, ...) const;
  void operator()(const CTraceCategory& category, UINT level, const char* format, ...) const;

 private:
  const char* file_;
  int line_;
};

}  // namespace ATL

using ATL::atlTraceGeneral;

#define ATLTRACE ATL::CTraceFileAndLineInfo(__FILE__, __LINE__)
#define ATLTRACE2 ATLTRACE
