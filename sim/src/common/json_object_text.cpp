#include "common/json_object_text.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace sim {

void AppendJsonString(std::string& out, std::string_view value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const char c : value) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      // Beyond ASCII the library checks and mends the UTF-8 itself.
      out += nlohmann::json(std::string(value))
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
  }
  out.push_back('"');
  for (const char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out.push_back(kDigits[(c >> 4) & 0xF]);
          out.push_back(kDigits[c & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void JsonObjectText::Key(std::string_view key) {
  if (text_.size() > 1) text_.push_back(',');
  text_.push_back('"');
  text_.append(key);
  text_ += "\":";
}

JsonObjectText& JsonObjectText::Text(std::string_view key, std::string_view value) {
  Key(key);
  AppendJsonString(text_, value);
  return *this;
}

JsonObjectText& JsonObjectText::Number(std::string_view key, std::uint64_t value) {
  Key(key);
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  text_.append(digits, end);
  return *this;
}

JsonObjectText& JsonObjectText::Flag(std::string_view key, bool value) {
  Key(key);
  text_ += value ? "true" : "false";
  return *this;
}

JsonObjectText& JsonObjectText::Hex(std::string_view key, const void* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Key(key);
  text_.push_back('"');
  const auto* bytes = static_cast<const BYTE*>(data);
  const std::size_t at = text_.size();
  text_.resize(at + (bytes == nullptr ? 0 : size * 2));
  for (std::size_t i = 0; bytes != nullptr && i < size; ++i) {
    text_[at + 2 * i] = kDigits[bytes[i] >> 4];
    text_[at + 2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  text_.push_back('"');
  return *this;
}

JsonObjectText& JsonObjectText::Value(std::string_view key, std::string_view json) {
  Key(key);
  text_.append(json);
  return *this;
}

std::string JsonObjectText::Close() {
  text_.push_back('}');
  return std::move(text_);
}

}  // namespace sim
