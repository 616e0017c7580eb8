/*
 * Holds the hive in memory. Each key keeps its values in a vector searched case-insensitively and
 * its subkeys in a map keyed by folded name, so lookups ignore case while names keep their
 * spelling. HiveTree hangs the root names under a hidden top key. Find, Create and Remove split a
 * base and a subpath, walk from the top and report Windows error codes.
 */
#include "hive_tree.h"

#include <algorithm>

#include "key_names.h"
#include "winerror.h"

namespace sim::registry {

HiveKey* HiveKey::FindSubKey(std::wstring_view subKeyName) {
  auto it = subKeys.find(FoldCase(subKeyName));
  return it == subKeys.end() ? nullptr : &it->second;
}

RegistryValue* HiveKey::FindValue(std::wstring_view valueName) {
  for (RegistryValue& value : values) {
    if (NamesEqualNoCase(value.name, valueName)) return &value;
  }
  return nullptr;
}

bool HiveKey::RemoveValue(std::wstring_view valueName) {
  // Only the first value with a matching name is removed.
  auto it = std::find_if(values.begin(), values.end(), [valueName](const RegistryValue& value) {
    return NamesEqualNoCase(value.name, valueName);
  });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

RegistryKeySnapshot HiveKey::Snapshot() const {
  RegistryKeySnapshot snapshot;
  snapshot.subKeys.reserve(subKeys.size());
  // Subkey names come out in folded-key order.
  for (const auto& [folded, key] : subKeys) snapshot.subKeys.push_back(key.name);
  snapshot.values = values;
  snapshot.lastWriteTime = lastWriteTime;
  return snapshot;
}

HiveTree::HiveTree() {
  for (const std::wstring& root : RegistryRootNames()) {
    HiveKey key;
    key.name = root;
    top_.subKeys.emplace(FoldCase(root), std::move(key));
  }
}

HiveKey* HiveTree::Walk(const std::vector<std::wstring>& names, HiveKey** parent,
                        std::vector<std::wstring>* stored) {
  // An empty names list returns the top with *parent null. On a miss, *parent is the key where the
  // lookup failed.
  HiveKey* key = &top_;
  *parent = nullptr;
  for (const std::wstring& name : names) {
    *parent = key;
    key = key->FindSubKey(name);
    if (key == nullptr) return nullptr;
    if (stored != nullptr) stored->push_back(key->name);
  }
  return key;
}

LONG HiveTree::Resolve(std::wstring_view base, std::wstring_view subPath,
                       std::vector<std::wstring>* baseNames, std::vector<std::wstring>* subNames) {
  // An empty base names no key, and so reads as an invalid handle.
  if (SplitKeyPath(base, baseNames) != ERROR_SUCCESS || baseNames->empty()) {
    return ERROR_INVALID_HANDLE;
  }
  return SplitKeyPath(subPath, subNames);
}

HiveKey* HiveTree::Find(std::wstring_view base, std::wstring_view subPath, LONG* error,
                        std::wstring* fullPath) {
  std::vector<std::wstring> baseNames;
  std::vector<std::wstring> subNames;
  *error = Resolve(base, subPath, &baseNames, &subNames);
  if (*error != ERROR_SUCCESS) return nullptr;
  HiveKey* parent = nullptr;
  std::vector<std::wstring> path;
  HiveKey* key = Walk(baseNames, &parent, &path);
  if (key == nullptr) {
    *error = ERROR_KEY_DELETED;
    return nullptr;
  }
  for (const std::wstring& name : subNames) {
    key = key->FindSubKey(name);
    if (key == nullptr) {
      *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    path.push_back(key->name);
  }
  if (fullPath != nullptr) *fullPath = JoinKeyPath(path);
  return key;
}

HiveKey* HiveTree::Create(std::wstring_view base, std::wstring_view subPath, ULONGLONG now,
                          LONG* error, std::wstring* fullPath, bool* created) {
  std::vector<std::wstring> baseNames;
  std::vector<std::wstring> subNames;
  *created = false;
  *error = Resolve(base, subPath, &baseNames, &subNames);
  if (*error != ERROR_SUCCESS) return nullptr;
  HiveKey* parent = nullptr;
  std::vector<std::wstring> path;
  HiveKey* key = Walk(baseNames, &parent, &path);
  if (key == nullptr) {
    *error = ERROR_KEY_DELETED;
    return nullptr;
  }
  for (const std::wstring& name : subNames) {
    // Existing keys are reused unchanged. Only a newly added child stamps itself and its parent:
    // with A existing, creating A\B stamps B and A and sets *created.
    auto [it, inserted] = key->subKeys.try_emplace(FoldCase(name));
    if (inserted) {
      it->second.name = name;
      it->second.lastWriteTime = now;
      key->lastWriteTime = now;
      *created = true;
    }
    key = &it->second;
    path.push_back(key->name);
  }
  if (fullPath != nullptr) *fullPath = JoinKeyPath(path);
  return key;
}

LONG HiveTree::Remove(std::wstring_view base, std::wstring_view subPath, bool requireLeaf,
                      ULONGLONG now) {
  std::wstring fullPath;
  LONG error = ERROR_SUCCESS;
  HiveKey* key = Find(base, subPath, &error, &fullPath);
  if (key == nullptr) return error;
  std::vector<std::wstring> names;
  // Re-splitting the spelled full path gives names from the top; a root alone gives one name.
  if (SplitKeyPath(fullPath, &names) != ERROR_SUCCESS) return ERROR_INVALID_PARAMETER;
  if (names.size() < 2) return ERROR_ACCESS_DENIED;  // a root key
  if (requireLeaf && !key->subKeys.empty()) return ERROR_ACCESS_DENIED;
  HiveKey* parent = nullptr;
  // Find does not return the parent, so the walk is repeated to get it.
  if (Walk(names, &parent) == nullptr || parent == nullptr) return ERROR_FILE_NOT_FOUND;
  // Erasing from the map drops the whole subtree with the key.
  parent->subKeys.erase(FoldCase(names.back()));
  parent->lastWriteTime = now;
  return ERROR_SUCCESS;
}

}  // namespace sim::registry
