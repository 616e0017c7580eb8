// The machine's registry hive: a tree of keys and values kept in a
// human-readable JSON file (registry.json in the machine folder).
//
// Key paths are backslash-separated and start with a root name
// ("HKEY_CURRENT_USER\SOFTWARE\Flashwright"). Key and value names compare
// case-insensitively and keep the case they were created with. Value data is
// held as Windows stores it: text types as UTF-16LE with their terminators.
//
// Every change is written to the file at once (temp file + rename) under an
// flock() on "<file>.lock", after re-reading the file if another process
// changed it; reads re-read a changed file too. So several processes sharing
// one machine folder see one registry.
#pragma once

#include "sim/api.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/registry_store.h"
#include "win/types.h"

namespace sim {

class Faults;

class Trace;

using platform::machine::RegistryKeySnapshot;
using platform::machine::RegistryRootNames;
using platform::machine::RegistryValue;

class SIM_API RegistryHive final : public platform::machine::RegistryStore {
 public:
  explicit RegistryHive(std::filesystem::path file);
  ~RegistryHive() override;
  RegistryHive(const RegistryHive&) = delete;
  RegistryHive& operator=(const RegistryHive&) = delete;

  [[nodiscard]] const std::filesystem::path& File() const { return file_; }

  [[nodiscard]] LONG CreateKey(std::wstring_view base, std::wstring_view subPath,
                               std::wstring* fullPath, bool* created) override;
  [[nodiscard]] LONG OpenKey(std::wstring_view base, std::wstring_view subPath,
                             std::wstring* fullPath) override;
  [[nodiscard]] LONG DeleteKey(std::wstring_view base, std::wstring_view subPath) override;
  [[nodiscard]] LONG DeleteTree(std::wstring_view base, std::wstring_view subPath,
                                bool keepKey) override;

  [[nodiscard]] LONG ReadKey(std::wstring_view base, std::wstring_view subPath,
                             RegistryKeySnapshot* snapshot) override;
  [[nodiscard]] LONG QueryValue(std::wstring_view base, std::wstring_view subPath,
                                std::wstring_view name, RegistryValue* value) override;
  [[nodiscard]] LONG SetValue(std::wstring_view base, std::wstring_view subPath,
                              std::wstring_view name, DWORD type, std::vector<BYTE> data) override;
  [[nodiscard]] LONG DeleteValue(std::wstring_view base, std::wstring_view subPath,
                                 std::wstring_view name) override;

 private:
  struct State;

  // Runs a read on the current contents of the file.
  template <class Operation>
  LONG Read(Operation&& operation);
  // Runs a change under the file lock and saves it when it succeeds.
  template <class Operation>
  LONG Change(Operation&& operation);

  std::filesystem::path file_;
  std::mutex mutex_;
  std::unique_ptr<State> state_;
};

// The hive the Reg* functions use: the one set here, else the current
// machine's registry.json (with registry events going to its trace).
struct RegistryBinding {
  std::shared_ptr<RegistryHive> hive;
  Trace* trace = nullptr;    // not owned; may be null
  Faults* faults = nullptr;  // not owned; may be null (the machine's: its power cuts)
};
[[nodiscard]] SIM_API RegistryBinding CurrentRegistry();
// For tests and tools that work on a hive without a machine; an empty
// binding returns to the machine's hive.
SIM_API void SetCurrentRegistry(RegistryBinding binding);

}  // namespace sim
