// The hive in memory: a tree of keys, each with its values and subkeys.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/registry_hive.h"

namespace sim::registry {

struct HiveKey {
  std::wstring name;  // as created
  ULONGLONG lastWriteTime = 0;
  std::vector<RegistryValue> values;        // creation order
  std::map<std::wstring, HiveKey> subKeys;  // by folded name: Windows' enumeration order

  [[nodiscard]] HiveKey* FindSubKey(std::wstring_view subKeyName);
  [[nodiscard]] RegistryValue* FindValue(std::wstring_view valueName);
  // Removes the value; false when there was none.
  bool RemoveValue(std::wstring_view valueName);
  [[nodiscard]] RegistryKeySnapshot Snapshot() const;
};

// The whole hive: the roots are the top's subkeys.
class HiveTree {
 public:
  HiveTree();  // the five roots, empty

  // The key at base + subPath, or nullptr. *error tells why: ERROR_KEY_DELETED
  // when base is gone, ERROR_FILE_NOT_FOUND when a name below it is missing,
  // or the path's own error.
  [[nodiscard]] HiveKey* Find(std::wstring_view base, std::wstring_view subPath, LONG* error,
                              std::wstring* fullPath = nullptr);
  // Like Find, creating missing keys below base (stamped with `now`).
  [[nodiscard]] HiveKey* Create(std::wstring_view base, std::wstring_view subPath, ULONGLONG now,
                                LONG* error, std::wstring* fullPath, bool* created);
  // Removes the key at base + subPath from its parent. Roots cannot go
  // (ERROR_ACCESS_DENIED); with requireLeaf a key with subkeys stays
  // (ERROR_ACCESS_DENIED).
  [[nodiscard]] LONG Remove(std::wstring_view base, std::wstring_view subPath, bool requireLeaf,
                            ULONGLONG now);

  [[nodiscard]] HiveKey& Top() { return top_; }
  [[nodiscard]] const HiveKey& Top() const { return top_; }

 private:
  // Walks names from the top; on success *parent is the key above the last
  // and, when asked, *stored holds the names as the keys spell them.
  HiveKey* Walk(const std::vector<std::wstring>& names, HiveKey** parent,
                std::vector<std::wstring>* stored = nullptr);
  LONG Resolve(std::wstring_view base, std::wstring_view subPath,
               std::vector<std::wstring>* baseNames, std::vector<std::wstring>* subNames);

  HiveKey top_;
};

}  // namespace sim::registry
