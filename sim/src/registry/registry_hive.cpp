/*
 * Keeps one registry hive as a JSON file on disk and serves key and value operations on an
 * in-memory tree of it. Each operation first re-reads the file when its stat stamp has changed, so
 * changes made by other processes are seen. Reads hold only the object's mutex. Changes also take
 * an exclusive flock on a ".lock" file beside the hive, apply the edit to the tree and save it by
 * writing a temporary file and renaming it over the hive. Any failure after an edit clears the
 * loaded flag, so the next operation rebuilds the tree from disk.
 */
#include "sim/registry_hive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "hive_json.h"
#include "hive_tree.h"
#include "platform/clock.h"
#include "winerror.h"

namespace sim {

using registry::HiveKey;
using registry::HiveTree;

namespace {

// Identifies one version of the file: every save renames a new file into
// place, so the inode changes even when size and time do not.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  // Two stamps of a missing file compare equal, because StampOf leaves every other field at zero
  // for it.
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

// When stat fails, as for a file that does not exist yet, the stamp reports exists == false and
// Refresh treats it as an empty hive.
FileStamp StampOf(const std::filesystem::path& file) {
  struct stat info {};
  FileStamp stamp;
  if (::stat(file.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = info.st_mtim;
  return stamp;
}

// Holds an exclusive flock() on the hive's lock file for its lifetime.
class FileLock {
 public:
  // LOCK_EX blocks until no other process holds the lock. If either open or flock fails, fd_ is -1
  // and Held() reports false.
  explicit FileLock(const std::filesystem::path& lockFile)
      : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  [[nodiscard]] bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Appends to the whole file name rather than replacing its extension: "registry.json" with ".lock"
// gives "registry.json.lock".
std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix) {
  std::filesystem::path result = file;
  result += suffix;
  return result;
}

}  // namespace

// Kept behind a pointer and read or changed only while mutex_ is held.
struct RegistryHive::State {
  HiveTree tree;
  FileStamp stamp;
  bool loaded = false;
  LONG loadError = ERROR_SUCCESS;  // ERROR_BADDB while the file does not parse
};

RegistryHive::RegistryHive(std::filesystem::path file)
    : file_(std::move(file)), state_(std::make_unique<State>()) {}

RegistryHive::~RegistryHive() = default;

namespace {

// Brings state up to the file on disk when it changed since it was read.
void Refresh(const std::filesystem::path& file, HiveTree* tree, FileStamp* stamp, bool* loaded,
             LONG* loadError) {
  FileStamp now = StampOf(file);
  // An unchanged stamp means the cached tree still matches the file, so nothing is read.
  if (*loaded && now == *stamp) return;
  *loaded = true;
  *stamp = now;
  *loadError = ERROR_SUCCESS;
  // The file is parsed into a separate tree, so on a parse failure the cached tree is left as it
  // was. Because loaded and stamp are already updated, a broken file is parsed only once, and
  // loadError stays set until the file changes again.
  HiveTree fresh;
  // A missing file gives an empty tree.
  if (now.exists) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::ordered_json document =
        nlohmann::ordered_json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    std::string error;
    if (document.is_discarded() || !registry::HiveFromJson(document, &fresh, &error)) {
      *loadError = ERROR_BADDB;
      return;
    }
  }
  *tree = std::move(fresh);
}

bool Save(const std::filesystem::path& file, const HiveTree& tree, FileStamp* stamp) {
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  // The process id in the temporary name keeps two processes from writing the same temporary file.
  std::filesystem::path temp = WithSuffix(file, ".tmp" + std::to_string(::getpid()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << registry::HiveToJson(tree).dump(2) << '\n';
    if (!out.flush()) return false;
  }
  std::error_code error;
  // The new content replaces the file in one rename step, so readers see either the old file or
  // the new one.
  std::filesystem::rename(temp, file, error);
  if (error) {
    std::filesystem::remove(temp, ignored);
    return false;
  }
  *stamp = StampOf(file);
  return true;
}

}  // namespace

// Holds only the in-process mutex. A change by another process shows up as a new stamp, which
// Refresh picks up.
template <class Operation>
LONG RegistryHive::Read(Operation&& operation) {
  std::lock_guard lock(mutex_);
  try {
    State& s = *state_;
    Refresh(file_, &s.tree, &s.stamp, &s.loaded, &s.loadError);
    if (s.loadError != ERROR_SUCCESS) return s.loadError;
    return operation(s.tree);
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  } catch (...) {
    return ERROR_BADDB;
  }
}

template <class Operation>
LONG RegistryHive::Change(Operation&& operation) {
  std::lock_guard lock(mutex_);
  try {
    // The lock is taken before Refresh and held until Save has finished, so no other process can
    // save between this process's read and its write.
    FileLock fileLock(WithSuffix(file_, ".lock"));
    if (!fileLock.Held()) return ERROR_CANTWRITE;
    State& s = *state_;
    Refresh(file_, &s.tree, &s.stamp, &s.loaded, &s.loadError);
    if (s.loadError != ERROR_SUCCESS) return s.loadError;
    LONG result = operation(s.tree);
    // A failed operation returns without saving.
    if (result != ERROR_SUCCESS) return result;
    if (!Save(file_, s.tree, &s.stamp)) {
      s.loaded = false;  // drop the unsaved change at the next operation
      return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    // The tree may be partly edited, so it is reloaded from disk at the next operation.
    state_->loaded = false;
    return ERROR_OUTOFMEMORY;
  } catch (...) {
    state_->loaded = false;
    return ERROR_BADDB;
  }
}

// The open runs first, so only ERROR_FILE_NOT_FOUND leads to a locked write. Any other result,
// success included, is returned with created false. Under the lock, tree.Create reports through
// created whether the key was actually made, which matters if another process made it between the
// two steps.
LONG RegistryHive::CreateKey(std::wstring_view base, std::wstring_view subPath,
                             std::wstring* fullPath, bool* created) {
  // Opening an existing key changes nothing: no write, no lock.
  LONG result = OpenKey(base, subPath, fullPath);
  if (result != ERROR_FILE_NOT_FOUND) {
    *created = false;
    return result;
  }
  return Change([&](HiveTree& tree) {
    LONG error = ERROR_SUCCESS;
    (void)tree.Create(base, subPath, platform::clock::NowUtc(), &error, fullPath, created);
    return error;
  });
}

LONG RegistryHive::OpenKey(std::wstring_view base, std::wstring_view subPath,
                           std::wstring* fullPath) {
  return Read([&](HiveTree& tree) {
    LONG error = ERROR_SUCCESS;
    (void)tree.Find(base, subPath, &error, fullPath);
    return error;
  });
}

LONG RegistryHive::DeleteKey(std::wstring_view base, std::wstring_view subPath) {
  return Change([&](HiveTree& tree) {
    return tree.Remove(base, subPath, /*requireLeaf=*/true, platform::clock::NowUtc());
  });
}

// With keepKey the key itself stays: its subkeys and values are cleared and only its write time
// changes. Without it, the key and everything under it are removed.
LONG RegistryHive::DeleteTree(std::wstring_view base, std::wstring_view subPath, bool keepKey) {
  return Change([&](HiveTree& tree) {
    ULONGLONG now = platform::clock::NowUtc();
    if (!keepKey) return tree.Remove(base, subPath, /*requireLeaf=*/false, now);
    LONG error = ERROR_SUCCESS;
    HiveKey* key = tree.Find(base, subPath, &error);
    if (key == nullptr) return error;
    key->subKeys.clear();
    key->values.clear();
    key->lastWriteTime = now;
    return LONG{ERROR_SUCCESS};
  });
}

LONG RegistryHive::ReadKey(std::wstring_view base, std::wstring_view subPath,
                           RegistryKeySnapshot* snapshot) {
  return Read([&](HiveTree& tree) {
    LONG error = ERROR_SUCCESS;
    HiveKey* key = tree.Find(base, subPath, &error);
    // The snapshot is filled only when the key is found; otherwise it is left untouched and the
    // lookup error is returned.
    if (key != nullptr) *snapshot = key->Snapshot();
    return error;
  });
}

LONG RegistryHive::QueryValue(std::wstring_view base, std::wstring_view subPath,
                              std::wstring_view name, RegistryValue* value) {
  return Read([&](HiveTree& tree) {
    LONG error = ERROR_SUCCESS;
    HiveKey* key = tree.Find(base, subPath, &error);
    if (key == nullptr) return error;
    const RegistryValue* found = key->FindValue(name);
    if (found == nullptr) return LONG{ERROR_FILE_NOT_FOUND};
    *value = *found;
    return LONG{ERROR_SUCCESS};
  });
}

LONG RegistryHive::SetValue(std::wstring_view base, std::wstring_view subPath,
                            std::wstring_view name, DWORD type, std::vector<BYTE> data) {
  return Change([&](HiveTree& tree) {
    LONG error = ERROR_SUCCESS;
    HiveKey* key = tree.Find(base, subPath, &error);
    if (key == nullptr) return error;
    RegistryValue* existing = key->FindValue(name);
    // A new value is appended under the caller's spelling of the name. The pointer is taken after
    // push_back, so a reallocation cannot leave it dangling.
    if (existing == nullptr) {
      key->values.push_back(RegistryValue{std::wstring(name), type, {}});
      existing = &key->values.back();
    }
    existing->type = type;
    existing->data = std::move(data);
    key->lastWriteTime = platform::clock::NowUtc();
    return LONG{ERROR_SUCCESS};
  });
}

LONG RegistryHive::DeleteValue(std::wstring_view base, std::wstring_view subPath,
                               std::wstring_view name) {
  return Change([&](HiveTree& tree) {
    LONG error = ERROR_SUCCESS;
    HiveKey* key = tree.Find(base, subPath, &error);
    if (key == nullptr) return error;
    // The key's write time changes only when a value was actually removed.
    if (!key->RemoveValue(name)) return LONG{ERROR_FILE_NOT_FOUND};
    key->lastWriteTime = platform::clock::NowUtc();
    return LONG{ERROR_SUCCESS};
  });
}

}  // namespace sim
