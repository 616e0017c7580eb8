/*
 * Builds compact JSON object text by appending members straight onto one string that starts as
 * "{". Each member method first calls Key, which writes a comma only when the text holds more than
 * the opening brace, then appends its value. AppendJsonString copies runs of plain bytes found by
 * PlainStringBytes and escapes the bytes between them. It hands any string with a byte from 0x80
 * on to the JSON library's own writer. Close appends the brace and moves the text out.
 */
#include "common/json_object_text.h"

#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "common/hex_text.h"
#include "common/json_check.h"

namespace sim {

void AppendJsonString(std::string& out, std::string_view value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::size_t start = out.size();
  out.push_back('"');
  // Each pass copies one plain run, then handles the single byte that ended it, until the whole
  // value is consumed.
  for (std::size_t at = 0;;) {
    const std::size_t plain = PlainStringBytes(value.substr(at));
    out.append(value.substr(at, plain));
    at += plain;
    if (at == value.size()) break;
    const char c = value[at++];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x80) {
          // Beyond ASCII the library checks and mends the UTF-8 itself.
          out.resize(start);
          out += nlohmann::json(std::string(value))
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
          return;
        }
        out += "\\u00";
        out.push_back(kDigits[(c >> 4) & 0xF]);
        out.push_back(kDigits[c & 0xF]);
    }
  }
  out.push_back('"');
}

void JsonObjectText::Key(std::string_view key) {
  // One growth of the text for the separator, the quoted key and the colon.
  const std::size_t at = text_.size();
  // A size above 1 means at least one member follows the "{", so this key needs a comma before it.
  const bool comma = at > 1;
  // Three bytes for the two quotes and the colon: key "id" after "{" grows the text to "{\"id\":",
  // six bytes.
  text_.resize(at + (comma ? 1 : 0) + key.size() + 3);
  char* out = text_.data() + at;
  if (comma) *out++ = ',';
  *out++ = '"';
  std::memcpy(out, key.data(), key.size());
  out += key.size();
  out[0] = '"';
  out[1] = ':';
}

JsonObjectText& JsonObjectText::Text(std::string_view key, std::string_view value) {
  Key(key);
  AppendJsonString(text_, value);
  return *this;
}

JsonObjectText& JsonObjectText::Number(std::string_view key, std::uint64_t value) {
  Key(key);
  char digits[24];
  // 24 bytes hold the 20 digits of the largest 64-bit value.
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  text_.append(digits, end);
  return *this;
}

JsonObjectText& JsonObjectText::HexNumber(std::string_view key, std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Key(key);
  // Written from the end, then appended at once: a record holds a dozen of these.
  char text[24];
  char* at = std::end(text);
  *--at = '"';
  // Stops once the value is used up and `digits` are written, or when only three slots are left
  // for "0x and the quote, which caps the digits at 20. Example: 0x4D004 with 8 writes 4, 0, 0, D,
  // 4, then three zeros, giving "0x0004D004".
  for (int count = 0; (value != 0 || count < digits) && at > text + 3; ++count, value >>= 4)
    *--at = kDigits[value & 0xF];
  *--at = 'x';
  *--at = '0';
  *--at = '"';
  text_.append(at, std::end(text));
  return *this;
}

JsonObjectText& JsonObjectText::Flag(std::string_view key, bool value) {
  Key(key);
  text_ += value ? "true" : "false";
  return *this;
}

JsonObjectText& JsonObjectText::Hex(std::string_view key, const void* data, std::size_t size) {
  Key(key);
  text_.push_back('"');
  // A null `data` writes "" whatever `size` says.
  if (data != nullptr) AppendHex(text_, static_cast<const BYTE*>(data), size);
  text_.push_back('"');
  return *this;
}

JsonObjectText& JsonObjectText::Value(std::string_view key, std::string_view json) {
  Key(key);
  // Appended as it stands; nothing here checks that it is one JSON value.
  text_.append(json);
  return *this;
}

JsonObjectText& JsonObjectText::Members(const JsonObjectText& other) {
  if (other.Empty()) return *this;
  if (!Empty()) text_.push_back(',');
  // Skips the other text's "{"; it has no closing brace while still open, so its members simply
  // follow this object's own.
  text_.append(other.text_, 1);
  return *this;
}

std::string JsonObjectText::Close() {
  text_.push_back('}');
  return std::move(text_);
}

}  // namespace sim
