/*
 * Keeps a process-wide store of dialog templates, icon files and strings, filled by
 * resources::Register and read by id. One mutex guards all three maps. Lookups return copies, so
 * callers hold no reference into the store. Registering an id that is already present replaces its
 * entry. LoadStringW and LoadStringResource are the Windows-style readers built on FindString.
 */
#include "resource_store.h"

#include "afxstr.h"
#include "win/window_ui.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

namespace platform::gui {
namespace {

struct Store {
  std::mutex mutex;
  std::map<UINT, resources::DialogTemplate> dialogs;
  std::map<UINT, std::filesystem::path> icons;
  std::map<UINT, std::wstring> strings;
};

Store& TheStore() {
  // Allocated and never deleted, so the store stays usable during static destruction.
  static auto* store = new Store();
  return *store;
}

std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  // On Linux this link names the running executable. If reading it fails, the result is an empty
  // path, and a relative icon path is then returned unchanged.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::optional<resources::DialogTemplate> FindDialogTemplate(UINT id) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  const auto it = store.dialogs.find(id);
  if (it == store.dialogs.end()) return std::nullopt;
  return it->second;
}

std::optional<std::filesystem::path> FindIconFile(UINT id) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  const auto it = store.icons.find(id);
  if (it == store.icons.end()) return std::nullopt;
  // For example, "icons/app.png" with the executable in /opt/x/bin becomes
  // /opt/x/bin/icons/app.png; absolute paths are kept as given.
  return it->second.is_absolute() ? it->second : ExecutableFolder() / it->second;
}

std::optional<std::wstring> FindString(UINT id) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  const auto it = store.strings.find(id);
  if (it == store.strings.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform::gui

void platform::resources::Register(const Script& script) {
  gui::Store& store = gui::TheStore();
  std::lock_guard lock(store.mutex);
  // A later script overwrites entries whose ids it repeats.
  for (const DialogTemplate& dialog : script.dialogs) store.dialogs[dialog.id] = dialog;
  for (const IconResource& icon : script.icons) store.icons[icon.id] = icon.file;
  for (const StringResource& text : script.strings) store.strings[text.id] = text.text;
}

bool platform::mfc::LoadStringResource(UINT id, std::wstring* text) {
  const auto found = platform::gui::FindString(id);
  // Reports false for a null output even when the string exists.
  if (!found || text == nullptr) return false;
  *text = *found;
  return true;
}

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int size) {
  const auto text = platform::gui::FindString(id);
  if (!text || buffer == nullptr || size <= 0) return 0;
  // Leaves room for the terminator. For example, "Hello" with size 4 copies "Hel" and returns 3.
  // The count excludes the terminator, and an unknown id returns 0 with the buffer untouched.
  const int count = std::min(static_cast<int>(text->size()), size - 1);
  text->copy(buffer, static_cast<std::size_t>(count));
  buffer[count] = L'\0';
  return count;
}
