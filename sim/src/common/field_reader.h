// Reading machine.json with its checks: the fields of one object are read by
// name, and the first value that is missing where it is required, of the
// wrong type or out of range becomes the error, naming the field by its path
// ("pci[1].vendor_id: \"0xZZZZ\" is not a number"). Readers of nested objects
// share the error, so a description is read to its end and reports the
// first fault it met.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "guiddef.h"
#include "win/types.h"

namespace sim {

class FieldReader {
 public:
  // `object` outlives the reader; `path` names it (empty for the document).
  // An `object` that is no JSON object is itself the first error.
  FieldReader(const nlohmann::json& object, std::string path, std::string* error);

  [[nodiscard]] bool Ok() const { return error_->empty(); }
  [[nodiscard]] bool Has(std::string_view key) const;
  [[nodiscard]] bool IsNull(std::string_view key) const;
  [[nodiscard]] const std::string& Path() const { return path_; }
  // The path of a field of this object.
  [[nodiscard]] std::string PathOf(std::string_view key) const;

  // A whole number, written as a JSON number or as decimal or "0x" text, at
  // most `max`; `fallback` when the field is absent.
  ULONGLONG Number(std::string_view key, ULONGLONG fallback, ULONGLONG max = ~0ULL);
  // The same for a field that must be there.
  ULONGLONG RequiredNumber(std::string_view key, ULONGLONG max = ~0ULL);
  LONGLONG Signed(std::string_view key, LONGLONG fallback, LONGLONG min, LONGLONG max);
  // A JSON number above zero, from `least` to `most`.
  double Positive(std::string_view key, double fallback, double least, double most);
  std::string Text(std::string_view key, std::string_view fallback = {});
  // Text that must be one of `choices`.
  std::string Choice(std::string_view key, std::string_view fallback,
                     std::initializer_list<std::string_view> choices);
  bool Flag(std::string_view key, bool fallback);
  // A GUID text "{...}"; `fallback` when absent.
  GUID Guid(std::string_view key, const GUID& fallback = {});

  // A nested object (an empty one when absent) or list (an empty one when
  // absent); a value of another type is the error.
  const nlohmann::json& Object(std::string_view key);
  const nlohmann::json& List(std::string_view key);
  // A reader of the nested object.
  [[nodiscard]] FieldReader Child(std::string_view key);
  // A reader of the index-th entry of a list read with List(key).
  [[nodiscard]] FieldReader Entry(std::string_view key, const nlohmann::json& list,
                                  std::size_t index);

  // Records `message` about the field, unless an error came first. Returns false.
  bool Fail(std::string_view key, std::string_view message);

 private:
  [[nodiscard]] const nlohmann::json* Find(std::string_view key) const;

  const nlohmann::json& object_;
  std::string path_;
  std::string* error_;
};

}  // namespace sim
