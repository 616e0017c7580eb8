// A request record as a test expects it, built byte by byte from a published
// layout, and its comparison with what the trace kept of a request.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/trace.h"

namespace test_support {

class Record {
 public:
  explicit Record(std::size_t size) : bytes_(size, 0) {}

  Record& Put(std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width && offset + i < bytes_.size(); ++i)
      bytes_[offset + i] = static_cast<BYTE>(value >> (8 * i));
    return *this;
  }
  Record& Put32(std::size_t offset, DWORD value) { return Put(offset, value, 4); }
  Record& Text(std::size_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && offset + i < bytes_.size(); ++i)
      bytes_[offset + i] = static_cast<BYTE>(text[i]);
    return *this;
  }
  Record& Bytes(std::size_t offset, const std::vector<BYTE>& bytes) {
    for (std::size_t i = 0; i < bytes.size() && offset + i < bytes_.size(); ++i)
      bytes_[offset + i] = bytes[i];
    return *this;
  }
  [[nodiscard]] std::size_t Size() const { return bytes_.size(); }
  [[nodiscard]] const std::vector<BYTE>& Data() const { return bytes_; }
  // The bytes as the trace writes them (lower-case hex).
  [[nodiscard]] std::string Hex() const {
    std::string hex;
    char digits[3];
    for (BYTE b : bytes_) {
      std::snprintf(digits, sizeof digits, "%02x", b);
      hex += digits;
    }
    return hex;
  }

 private:
  std::vector<BYTE> bytes_;
};

// "" when the trace kept exactly the record's bytes (as far as it keeps
// them) for a request of the record's size; else what differs. `ignored`
// bytes (a pointer the request carries) are not compared.
[[nodiscard]] inline std::string RecordDifference(const Record& expected,
                                                  const nlohmann::json& traced,
                                                  std::pair<std::size_t, std::size_t> ignored = {
                                                      0, 0}) {
  std::string out;
  const auto size = traced.value("in_size", 0u);
  if (size != expected.Size()) {
    out += "size " + std::to_string(size) + ", expected " + std::to_string(expected.Size()) + "; ";
  }
  // The trace leaves out the zero bytes that end what it keeps.
  const std::string hex = traced.value("in", std::string());
  const std::size_t kept = std::min<std::size_t>(expected.Size(), sim::Trace::kMaxDataBytes);
  if (hex.size() > 2 * kept) {
    return out + "kept " + std::to_string(hex.size() / 2) + " bytes, at most " +
           std::to_string(kept) + " expected";
  }
  int reported = 0;
  for (std::size_t i = 0; i < kept && reported < 8; ++i) {
    const auto sent = 2 * i < hex.size()
                          ? static_cast<BYTE>(std::stoul(hex.substr(2 * i, 2), nullptr, 16))
                          : BYTE{0};
    if (sent == expected.Data()[i] || (i >= ignored.first && i < ignored.second)) continue;
    char line[64];
    std::snprintf(line, sizeof line, "byte %zu: %02X, expected %02X; ", i, sent,
                  expected.Data()[i]);
    out += line;
    ++reported;
  }
  return out;
}

}  // namespace test_support
