// A JSON object's text written straight from its fields, without a JSON
// document in between: for texts written on every request (trace records,
// a bridge's state). The text is compact; a caller that gives the keys in
// the order the JSON library sorts an object's keys gets exactly the text
// the library would write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "win/types.h"

namespace sim {

class JsonObjectText {
 public:
  // `expectedBytes`: room for the text, so that it is built without moving.
  explicit JsonObjectText(std::size_t expectedBytes = 256) {
    text_.reserve(expectedBytes);
    text_.push_back('{');
  }

  JsonObjectText& Text(std::string_view key, std::string_view value);
  JsonObjectText& Number(std::string_view key, std::uint64_t value);
  // `value` as text in upper-case hex after "0x", at least `digits` digits
  // ("0x1FAB"; "0x0004D004" with 8).
  JsonObjectText& HexNumber(std::string_view key, std::uint64_t value, int digits = 1);
  JsonObjectText& Flag(std::string_view key, bool value);
  // The first `size` bytes at `data` as lower-case hex text ("" for none).
  JsonObjectText& Hex(std::string_view key, const void* data, std::size_t size);
  // JSON text that is already one value.
  JsonObjectText& Value(std::string_view key, std::string_view json);
  JsonObjectText& Null(std::string_view key) { return Value(key, "null"); }
  // Every member of `other`, after this object's own.
  JsonObjectText& Members(const JsonObjectText& other);

  [[nodiscard]] bool Empty() const { return text_.size() == 1; }

  // The object's text so far, still open.
  [[nodiscard]] const std::string& Open() const { return text_; }
  // Ends the object and hands over its text.
  [[nodiscard]] std::string Close();

 private:
  void Key(std::string_view key);

  std::string text_;
};

// `value` as a JSON string, as the JSON library writes it: control
// characters escaped, other UTF-8 as it stands, invalid UTF-8 replaced.
void AppendJsonString(std::string& out, std::string_view value);

}  // namespace sim
