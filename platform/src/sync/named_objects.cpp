#include <map>
#include <mutex>

#include "sync_objects.h"

namespace platform {
namespace {

struct Directory {
  std::mutex mutex;
  std::map<std::wstring, std::weak_ptr<Waitable>> objects;
};

Directory& TheDirectory() {
  static Directory* directory = new Directory;  // Outlives static destructors.
  return *directory;
}

}  // namespace

HANDLE CreateNamedWaitable(LPCWSTR name, const std::function<std::shared_ptr<Waitable>()>& make,
                           const std::function<bool(const Waitable&)>& isSameKind) {
  if (name == nullptr || *name == L'\0') {
    HANDLE handle = RegisterHandle(make());
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  Directory& directory = TheDirectory();
  std::lock_guard lock(directory.mutex);
  std::weak_ptr<Waitable>& entry = directory.objects[name];
  if (std::shared_ptr<Waitable> existing = entry.lock()) {
    if (!isSameKind(*existing)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE handle = RegisterHandle(existing);
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  std::shared_ptr<Waitable> created = make();
  entry = created;
  HANDLE handle = RegisterHandle(std::move(created));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

}  // namespace platform
