/*
 * Reads typed fields out of one JSON object: each accessor returns the field's value, or its
 * fallback when the field is absent or bad. A bad value writes a message into the shared error
 * string through Fail, but only while that string is still empty, so the first fault wins. Child
 * and Entry build readers of nested objects that share the same error pointer and extend the path.
 * Accessors keep returning fallbacks after an error, so a caller can read a whole description and
 * check Ok() once at the end.
 */
#include "common/field_reader.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "common/json_util.h"

namespace sim {

using nlohmann::json;

namespace {

// The value as the message quotes it, cut when long.
std::string Shown(const json& value) {
  // The replace handler keeps dump from throwing on invalid UTF-8 inside strings. Long text keeps
  // 37 characters plus "...", which makes exactly 40.
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// 0.001, 1e+09: a bound as a message gives it.
std::string ShortNumber(double number) {
  char text[32];
  // %g gives short forms: 0.001 prints as "0.001" and 1e9 as "1e+09".
  std::snprintf(text, sizeof text, "%g", number);
  return text;
}

// The empties are static so that Object, List and the constructor can return references that stay
// valid after the call.
const json& EmptyObject() {
  static const json empty = json::object();
  return empty;
}

const json& EmptyList() {
  static const json empty = json::array();
  return empty;
}

}  // namespace

FieldReader::FieldReader(const json& object, std::string path, std::string* error)
    : object_(object.is_object() ? object : EmptyObject()), path_(std::move(path)), error_(error) {
  if (!object.is_object() && Ok()) {
    *error_ = (path_.empty() ? std::string("the document") : path_) + ": " + Shown(object) +
              " is not an object";
  }
}

bool FieldReader::Has(std::string_view key) const { return Find(key) != nullptr; }

bool FieldReader::IsNull(std::string_view key) const {
  const json* value = Find(key);
  return value != nullptr && value->is_null();
}

std::string FieldReader::PathOf(std::string_view key) const {
  // With path "pci[1]" and key "vendor_id", the result is "pci[1].vendor_id"; a reader of the
  // document itself gives the bare key.
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

const json* FieldReader::Find(std::string_view key) const {
  const auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

bool FieldReader::Fail(std::string_view key, std::string_view message) {
  if (Ok()) *error_ = PathOf(key) + ": " + std::string(message);
  return false;
}

ULONGLONG FieldReader::Number(std::string_view key, ULONGLONG fallback, ULONGLONG max) {
  const json* value = Find(key);
  if (value == nullptr) return fallback;
  // Negative integers are caught here to give a clearer message than the generic one.
  // is_number_unsigned excludes large positive values whose signed reading would wrap below zero.
  if (value->is_number_integer() && value->get<LONGLONG>() < 0 && !value->is_number_unsigned()) {
    Fail(key, Shown(*value) + " is negative");
    return fallback;
  }
  const auto number = json_util::ParseNumber(*value);
  // Booleans are rejected even if ParseNumber would accept them.
  if (!number || value->is_boolean()) {
    Fail(key, Shown(*value) + " is not a number (decimal or 0x hex)");
    return fallback;
  }
  if (*number > max) {
    // The bound is quoted in hex, for example "is above 0xFFFF".
    Fail(key, Shown(*value) + " is above " + json_util::Hex(max, 0));
    return fallback;
  }
  return *number;
}

ULONGLONG FieldReader::RequiredNumber(std::string_view key, ULONGLONG max) {
  // A missing field records the error and yields 0. A present field goes through Number with
  // fallback 0, so a bad value also yields 0.
  if (!Has(key)) {
    Fail(key, "is missing");
    return 0;
  }
  return Number(key, 0, max);
}

LONGLONG FieldReader::Signed(std::string_view key, LONGLONG fallback, LONGLONG min, LONGLONG max) {
  const json* value = Find(key);
  if (value == nullptr) return fallback;
  if (!value->is_number_integer()) {
    Fail(key, Shown(*value) + " is not a whole number");
    return fallback;
  }
  // An unsigned value above LLONG_MAX cannot convert to LONGLONG, so huge forces the range
  // message. For example, 9223372036854775808 is reported as lying outside min..max.
  const bool huge = value->is_number_unsigned() && value->get<ULONGLONG>() > ULONGLONG{LLONG_MAX};
  const LONGLONG number = huge ? 0 : value->get<LONGLONG>();
  if (huge || number < min || number > max) {
    Fail(key, Shown(*value) + " lies outside " + std::to_string(min) + ".." + std::to_string(max));
    return fallback;
  }
  return number;
}

double FieldReader::Positive(std::string_view key, double fallback, double least, double most) {
  const json* value = Find(key);
  if (value == nullptr) return fallback;
  // Non-numbers, infinities or NaN, zero and negatives all get one message before the range check.
  if (!value->is_number() || !std::isfinite(value->get<double>()) || value->get<double>() <= 0) {
    Fail(key, Shown(*value) + " is not a number above 0");
    return fallback;
  }
  const double number = value->get<double>();
  if (number < least || number > most) {
    Fail(key, Shown(*value) + " lies outside " + ShortNumber(least) + ".." + ShortNumber(most));
    return fallback;
  }
  return number;
}

std::string FieldReader::Text(std::string_view key, std::string_view fallback) {
  const json* value = Find(key);
  if (value == nullptr) return std::string(fallback);
  if (!value->is_string()) {
    Fail(key, Shown(*value) + " is not text");
    return std::string(fallback);
  }
  return value->get<std::string>();
}

std::string FieldReader::Choice(std::string_view key, std::string_view fallback,
                                std::initializer_list<std::string_view> choices) {
  // When the key is absent, the fallback text goes through the same check, so it must itself be
  // one of the choices.
  std::string text = Text(key, fallback);
  for (std::string_view choice : choices) {
    if (text == choice) return text;
  }
  std::string list;
  for (std::string_view choice : choices) {
    list += (list.empty() ? "" : ", ") + std::string(choice);
  }
  // The message quotes the text and lists the choices comma-separated, for example "x" is none of
  // a, b.
  Fail(key, "\"" + text + "\" is none of " + list);
  return std::string(fallback);
}

bool FieldReader::Flag(std::string_view key, bool fallback) {
  const json* value = Find(key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) {
    Fail(key, Shown(*value) + " is not true or false");
    return fallback;
  }
  return value->get<bool>();
}

GUID FieldReader::Guid(std::string_view key, const GUID& fallback) {
  // Text records its own error for a non-string, and that error keeps the GUID message below from
  // replacing it.
  if (!Has(key)) return fallback;
  const std::string text = Text(key);
  const auto guid = json_util::ParseGuid(text);
  if (!guid) {
    Fail(key, "\"" + text + "\" is not a GUID {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    return fallback;
  }
  return *guid;
}

const json& FieldReader::Object(std::string_view key) {
  const json* value = Find(key);
  if (value == nullptr) return EmptyObject();
  if (!value->is_object()) {
    Fail(key, Shown(*value) + " is not an object");
    return EmptyObject();
  }
  return *value;
}

const json& FieldReader::List(std::string_view key) {
  const json* value = Find(key);
  if (value == nullptr) return EmptyList();
  if (!value->is_array()) {
    Fail(key, Shown(*value) + " is not a list");
    return EmptyList();
  }
  return *value;
}

FieldReader FieldReader::Child(std::string_view key) {
  return FieldReader(Object(key), PathOf(key), error_);
}

FieldReader FieldReader::Entry(std::string_view key, const json& list, std::size_t index) {
  // at() throws std::out_of_range for an index past the list's end. An entry that is not an object
  // becomes the error through the constructor.
  return FieldReader(list.at(index), PathOf(key) + "[" + std::to_string(index) + "]", error_);
}

}  // namespace sim
