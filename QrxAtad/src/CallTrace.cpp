/*
 * Formats each export's arguments as a JSON-style array and writes one event per call, with four
 * fields: the library name, the function, the argument text and the binary result. The provider is
 * registered on the first Record and unregistered at static destruction.
 */
#include "CallTrace.h"

#include <evntprov.h>

#include <cstdio>

namespace qrxatad {

namespace {

// The library's event provider; its one event is the call of an export, with
// the library's name, the function, the arguments and the result as fields.
// {5D1E3C7A-8B42-4F0E-9A61-2C7B0D4E9F13}
constexpr GUID kProviderId = {
    0x5d1e3c7a, 0x8b42, 0x4f0e, {0x9a, 0x61, 0x2c, 0x7b, 0x0d, 0x4e, 0x9f, 0x13}};
// Event id 1 at level 4 (informational), with version, channel, opcode, task and keyword all 0.
constexpr EVENT_DESCRIPTOR kCallEvent = {1, 0, 0, 4, 0, 0, 0};
constexpr char kLibraryName[] = "QrxAtad";

// Registered on the first call, unregistered when the library unloads.
class Provider {
 public:
  // The registration result is ignored; on failure the handle stays 0.
  Provider() { (void)EventRegister(&kProviderId, nullptr, nullptr, &handle_); }
  ~Provider() { (void)EventUnregister(handle_); }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  [[nodiscard]] REGHANDLE Handle() const { return handle_; }

 private:
  REGHANDLE handle_ = 0;
};

void PutText(EVENT_DATA_DESCRIPTOR& field, std::string_view text) {
  // The field points at the text without copying it and without a terminator, so the text must
  // stay alive until EventWrite returns.
  EventDataDescCreate(&field, text.data(), static_cast<ULONG>(text.size()));
}

}  // namespace

void AppendSigned(std::string& out, long long value) { out += std::to_string(value); }
void AppendUnsigned(std::string& out, unsigned long long value) { out += std::to_string(value); }

void AppendArgument(std::string& out, Bytes value) {
  if (value.data == nullptr) {
    out += "null";
    return;
  }
  // Only the size is logged, never the buffer's contents.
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
  // A function-local static, built once, on the first call.
  static const Provider provider;
  EVENT_DATA_DESCRIPTOR fields[4];
  PutText(fields[0], kLibraryName);
  PutText(fields[1], function);
  PutText(fields[2], arguments);
  // The result goes as its raw int bytes, not as text.
  EventDataDescCreate(&fields[3], &result, sizeof result);
  (void)EventWrite(provider.Handle(), &kCallEvent, 4, fields);
}

}  // namespace qrxatad
