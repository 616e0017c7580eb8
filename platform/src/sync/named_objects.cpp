/*
 * Keeps the process-wide directory that maps object names to live waitables, so that creating the
 * same name twice opens one object. Entries are weak pointers: an object dies with its last
 * handle, and a later create of that name makes a fresh one. The directory mutex makes look-up and
 * insertion one step. A machine-scoped name also takes a claim from the machine services, which
 * tells whether another process holds the name; the claim lasts as long as the object.
 */
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

#include "platform/machine/services.h"
#include "platform/text.h"
#include "sync_objects.h"

namespace platform {
namespace {

struct Directory {
  std::mutex mutex;
  std::map<std::wstring, std::weak_ptr<Waitable>> objects;
};

Directory& TheDirectory() {
  // The directory is allocated once and never deleted, so handles closed during static destruction
  // still find it.
  static Directory* directory = new Directory;  // Outlives static destructors.
  return *directory;
}

// Names longer than this are refused, as Windows refuses them.
constexpr std::size_t kLongestName = MAX_PATH;

// The object made for a machine-wide name, holding the machine's claim on
// the name for as long as the object lives (until its last handle closes).
std::shared_ptr<Waitable> MakeClaimed(const std::wstring& name, const MakeWaitable& make,
                                      bool* existing) {
  std::string error;
  std::shared_ptr<machine::ObjectNameClaim> claim =
      machine::Current().ClaimObjectName(name, existing, &error);
  // A refused claim is reported through machine::CannotLoad, with the name in UTF-8 and the
  // service's error text.
  if (!claim) machine::CannotLoad("the object name \"" + ToUtf8(name) + "\": " + error);
  std::shared_ptr<Waitable> object = make(*existing);
  Waitable* const raw = object.get();
  // The returned pointer shares nothing with the object; its deleter frees the object first and
  // the claim after it, so the name stays claimed until the object is gone.
  return {raw, [object = std::move(object), claim = std::move(claim)](Waitable*) mutable {
            object.reset();
            claim.reset();
          }};
}

}  // namespace

HANDLE CreateNamedWaitable(LPCWSTR name, const MakeWaitable& make,
                           const std::function<bool(const Waitable&)>& isSameKind,
                           NameScope scope) {
  // A null or empty name makes an unnamed object that never enters the directory, and the last
  // error is cleared.
  if (name == nullptr || *name == L'\0') {
    HANDLE handle = RegisterHandle(make(false));
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  // The length check applies to every named create, whatever its scope.
  if (std::wcslen(name) > kLongestName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  Directory& directory = TheDirectory();
  std::lock_guard lock(directory.mutex);
  // For a new name, operator[] inserts an empty weak entry; lock() on it gives null, so the code
  // goes on to create the object.
  std::weak_ptr<Waitable>& entry = directory.objects[name];
  if (std::shared_ptr<Waitable> existing = entry.lock()) {
    // A name held by an object of another kind, such as an event name passed to CreateMutex, gives
    // NULL.
    if (!isSameKind(*existing)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE handle = RegisterHandle(existing);
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  bool existing = false;
  std::shared_ptr<Waitable> created =
      scope == NameScope::Machine ? MakeClaimed(name, make, &existing) : make(false);
  entry = created;
  HANDLE handle = RegisterHandle(std::move(created));
  // ERROR_ALREADY_EXISTS is also set when only another process held the machine-wide name, even
  // though the object here is new.
  SetLastError(existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace platform
