/*
 * Maps registry value types to the names the hive file uses and back. Each of the nine known types
 * has its own name. Any other type is written as "REG_0x" followed by its hex number, and
 * TypeFromName accepts that form for every type.
 */
#include "value_types.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "winreg.h"

namespace sim::registry {
namespace {

struct NamedType {
  DWORD type;
  std::string_view name;
};

// Looked up linearly in both directions, so each type and each name must appear only once.
constexpr std::array<NamedType, 9> kTypes{{
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
}};

constexpr std::string_view kNumberPrefix = "REG_0x";

}  // namespace

std::string TypeName(DWORD type) {
  for (const NamedType& known : kTypes) {
    if (known.type == type) return std::string(known.name);
  }
  char text[24];
  // An unknown type such as 0x1F is written as "REG_0x1F"; the buffer holds the longest such name,
  // "REG_0xFFFFFFFF".
  std::snprintf(text, sizeof(text), "REG_0x%X", static_cast<unsigned>(type));
  return text;
}

std::optional<DWORD> TypeFromName(std::string_view name) {
  for (const NamedType& known : kTypes) {
    // Known names must match exactly, case included.
    if (known.name == name) return known.type;
  }
  if (name.substr(0, kNumberPrefix.size()) != kNumberPrefix) return std::nullopt;
  std::string_view digits = name.substr(kNumberPrefix.size());
  DWORD type = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), type, 16);
  // Rejects an empty number, trailing characters and values beyond DWORD. from_chars also accepts
  // lowercase digits, so "REG_0x1f" reads as 0x1F, and "REG_0x1" reads as the same type as
  // "REG_SZ".
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  return type;
}

}  // namespace sim::registry
