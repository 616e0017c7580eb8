/*
 * Sends OutputDebugString text to the debug sink, with the narrow form going through the ANSI code
 * page; null text is ignored.
 */
#include "platform/debug_sink.h"
#include "platform/text.h"
#include "win/debug.h"

void OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  platform::debug::Emit(text);
}

void OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  const std::wstring wide = platform::AnsiToWide(text);
  OutputDebugStringW(wide.c_str());
}
