#include "CallTrace.h"

#include <cstdio>

#include "platform/library_trace.h"

namespace qrxatad {

void AppendSigned(std::string& out, long long value) { out += std::to_string(value); }
void AppendUnsigned(std::string& out, unsigned long long value) { out += std::to_string(value); }

void AppendArgument(std::string& out, Bytes value) {
  if (value.data == nullptr) {
    out += "null";
    return;
  }
  out += "{\"bytes\":" + std::to_string(value.size) + "}";
}

void AppendArgument(std::string& out, Pointer value) {
  out += value.data == nullptr ? "null" : "{\"pointer\":true}";
}

void AppendArgument(std::string& out, Text value) {
  out += '"';
  for (const char ch : value.text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(ch));
      out += escaped;
    } else {
      out += ch;
    }
  }
  out += '"';
}

void Record(std::string_view function, const std::string& arguments, int result) {
  platform::TraceLibraryCall("QrxAtad", function, arguments, result);
}

}  // namespace qrxatad
