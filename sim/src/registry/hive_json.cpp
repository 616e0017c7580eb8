/*
 * Converts the in-memory hive to and from the ordered JSON of registry.json. Export walks each
 * root recursively, writing lastWriteTime, values and subkeys only when present, and each value as
 * hex data plus readable text or number. Import fills the existing roots, takes each value's bytes
 * from hex "data" when present and otherwise rebuilds them from "text" or "value", and stops at
 * the first error with its reason.
 */
#include "hive_json.h"

#include <algorithm>
#include <optional>

#include "common/byte_order.h"
#include "common/json_util.h"
#include "key_names.h"
#include "platform/machine/registry_store.h"
#include "platform/text.h"
#include "value_types.h"
#include "winreg.h"

namespace sim::registry {
namespace {

using Json = nlohmann::ordered_json;

// The number a DWORD/QWORD value holds, when its size fits its type.
std::optional<ULONGLONG> NumberOf(const RegistryValue& value) {
  const std::vector<BYTE>& d = value.data;
  // A size that does not fit the type gives no number, e.g. a 3-byte REG_DWORD is exported with
  // hex data only.
  if ((value.type == REG_DWORD && d.size() == 4) || (value.type == REG_QWORD && d.size() == 8)) {
    return GetLe(d, 0, d.size());
  }
  if (value.type == REG_DWORD_BIG_ENDIAN && d.size() == 4) return GetBe(d);
  return std::nullopt;
}

// Writes the number little-endian and then reverses it for big-endian. DWORD types keep only the
// low 4 bytes: 0x12345678 as REG_DWORD_BIG_ENDIAN gives 12 34 56 78.
std::vector<BYTE> NumberBytes(DWORD type, ULONGLONG number) {
  std::size_t size = type == REG_QWORD ? 8 : 4;
  std::vector<BYTE> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(number >> (8 * i));
  if (type == REG_DWORD_BIG_ENDIAN) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// The strings of a multi-string, without the empty one that ends the list.
Json MultiStringText(const std::wstring& text) {
  // Stops at the first empty string, so "a\0\0b\0" yields ["a"]. A last piece without a terminator
  // is still kept.
  Json strings = Json::array();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\0', start);
    if (end == std::wstring::npos) end = text.size();
    if (end == start) break;
    strings.push_back(platform::ToUtf8(std::wstring_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return strings;
}

Json ValueToJson(const RegistryValue& value) {
  Json entry = Json::object();
  entry["name"] = platform::ToUtf8(value.name);
  entry["type"] = TypeName(value.type);
  if (value.type == REG_MULTI_SZ) {
    entry["text"] = MultiStringText(platform::machine::DecodeStoredText(value.data));
  } else if (platform::machine::IsRegistryTextType(value.type)) {
    std::wstring text = platform::machine::DecodeStoredText(value.data);
    // Text types are shown up to their first NUL.
    entry["text"] = platform::ToUtf8(text.substr(0, text.find(L'\0')));
  } else if (std::optional<ULONGLONG> number = NumberOf(value)) {
    entry["value"] = *number;
  }
  // data is always written, so a round trip restores the exact bytes and ignores text and value.
  entry["data"] = json_util::BytesToHex(value.data.data(), value.data.size());
  return entry;
}

Json KeyToJson(const HiveKey& key) {
  Json entry = Json::object();
  // A zero time is omitted and reads back as 0.
  if (key.lastWriteTime != 0) entry["lastWriteTime"] = key.lastWriteTime;
  if (!key.values.empty()) {
    Json values = Json::array();
    for (const RegistryValue& value : key.values) values.push_back(ValueToJson(value));
    entry["values"] = std::move(values);
  }
  if (!key.subKeys.empty()) {
    Json subKeys = Json::object();
    // JSON keys use the stored spelling, but the map iterates in folded order, so the ordered JSON
    // keeps that order.
    for (const auto& [folded, subKey] : key.subKeys) {
      subKeys[platform::ToUtf8(subKey.name)] = KeyToJson(subKey);
    }
    entry["keys"] = std::move(subKeys);
  }
  return entry;
}

// Bytes of a hand-written value that has no "data".
bool BytesFromReadable(const Json& entry, DWORD type, std::vector<BYTE>* bytes) {
  // A "value" that is not an unsigned number is ignored and falls through to the text checks.
  if (entry.contains("value") && entry["value"].is_number_unsigned()) {
    if (type != REG_DWORD && type != REG_QWORD && type != REG_DWORD_BIG_ENDIAN) return false;
    *bytes = NumberBytes(type, entry["value"].get<ULONGLONG>());
    return true;
  }
  // With neither field the value gets empty data, whatever its type.
  if (!entry.contains("text")) {
    bytes->clear();
    return true;
  }
  const Json& text = entry["text"];
  std::wstring wide;
  if (type == REG_MULTI_SZ && text.is_array()) {
    // Each string gets its terminator, plus one for the list: ["a","b"] becomes a\0b\0\0.
    for (const Json& item : text) wide += platform::FromUtf8(item.get<std::string>()) + L'\0';
    wide += L'\0';
  } else if ((type == REG_SZ || type == REG_EXPAND_SZ) && text.is_string()) {
    wide = platform::FromUtf8(text.get<std::string>()) + L'\0';
  } else {
    return false;
  }
  *bytes = platform::machine::EncodeStoredText(wide);
  return true;
}

bool ValueFromJson(const Json& entry, RegistryValue* value, std::string* error) {
  if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
    *error = "a value without a type";
    return false;
  }
  value->name = platform::FromUtf8(entry.value("name", std::string()));
  std::optional<DWORD> type = TypeFromName(entry["type"].get<std::string>());
  if (!type) {
    *error = "unknown value type " + entry["type"].get<std::string>();
    return false;
  }
  value->type = *type;
  bool ok = false;
  if (entry.contains("data")) {
    std::optional<std::string> bytes;
    // data must be a hex string. A non-string or bad hex fails, and data wins over text and value
    // when present.
    if (entry["data"].is_string()) bytes = json_util::HexToBytes(entry["data"].get<std::string>());
    if (bytes) value->data.assign(bytes->begin(), bytes->end());
    ok = bytes.has_value();
  } else {
    ok = BytesFromReadable(entry, value->type, &value->data);
  }
  if (!ok) *error = "bad data for value \"" + entry.value("name", std::string()) + "\"";
  return ok;
}

bool KeyFromJson(const Json& entry, HiveKey* key, std::string* error) {
  if (!entry.is_object()) {
    *error = "key \"" + platform::ToUtf8(key->name) + "\" is not an object";
    return false;
  }
  key->lastWriteTime = entry.value("lastWriteTime", ULONGLONG{0});
  if (entry.contains("values")) {
    for (const Json& item : entry["values"]) {
      RegistryValue value;
      if (!ValueFromJson(item, &value, error)) return false;
      // Names compare case-insensitively, so a later duplicate is skipped without an error.
      if (key->FindValue(value.name) != nullptr) continue;  // first one wins
      key->values.push_back(std::move(value));
    }
  }
  if (entry.contains("keys")) {
    if (!entry["keys"].is_object()) {
      *error = "\"keys\" is not an object";
      return false;
    }
    for (const auto& [name, child] : entry["keys"].items()) {
      std::wstring wideName = platform::FromUtf8(name);
      // JSON names differing only in case land in the same subkey. The last spelling wins and
      // their contents merge.
      HiveKey& subKey = key->subKeys[FoldCase(wideName)];
      subKey.name = wideName;
      if (!KeyFromJson(child, &subKey, error)) return false;
    }
  }
  return true;
}

}  // namespace

// The roots always exist, so each appears in the output, even empty as {}.
Json HiveToJson(const HiveTree& tree) {
  Json document = Json::object();
  for (const auto& [folded, root] : tree.Top().subKeys) {
    document[platform::ToUtf8(root.name)] = KeyToJson(root);
  }
  return document;
}

bool HiveFromJson(const Json& document, HiveTree* tree, std::string* error) {
  if (!document.is_object()) {
    *error = "the hive is not a JSON object";
    return false;
  }
  for (const auto& [name, entry] : document.items()) {
    // Root names match case-insensitively. Keys filled before a failure stay in the tree.
    HiveKey* root = tree->Top().FindSubKey(platform::FromUtf8(name));
    if (root == nullptr) {
      *error = "unknown root key " + name;
      return false;
    }
    if (!KeyFromJson(entry, root, error)) return false;
  }
  return true;
}

}  // namespace sim::registry
