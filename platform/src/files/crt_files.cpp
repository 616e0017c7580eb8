// The C runtime's file functions on Windows paths: _wfopen(_s), fopen_s,
// _wremove, _wunlink, _wrename, _waccess; and the 64-bit stream positions
// _fseeki64 and _ftelli64.
#include "platform/crt_files.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "file_facts.h"
#include "file_object.h"
#include "platform/text.h"
#include "share_modes.h"
#include "text_stream.h"
#include "win/base.h"
#include "win/file.h"

namespace {

using namespace platform::files;

struct OpenMode {
  int flags = 0;
  DWORD access = 0;       // for the sharing check
  bool text = true;       // 't' is the default
  std::string stdioMode;  // "r", "w+", ... for the stream
};

// Parses "r", "w+b", "at", ... as the Windows CRT does; false for anything
// else (errno EINVAL).
[[nodiscard]] bool ParseMode(const wchar_t* mode, OpenMode* out) {
  if (mode == nullptr) return false;
  const wchar_t kind = mode[0];
  if (kind != L'r' && kind != L'w' && kind != L'a') return false;
  bool plus = false;
  bool typeSeen = false;
  for (const wchar_t* p = mode + 1; *p != L'\0'; ++p) {
    switch (*p) {
      case L'+':
        if (plus) return false;
        plus = true;
        break;
      case L'b':
      case L't':
        if (typeSeen) return false;
        typeSeen = true;
        out->text = *p == L't';
        break;
      case L'c':
      case L'n':
      case L'N':
      case L'S':
      case L'R':
      case L'T':  // commit and caching hints: nothing to do here
      case L' ': break;
      default: return false;
    }
  }
  const DWORD read = FILE_READ_DATA;
  const DWORD write = FILE_WRITE_DATA;
  switch (kind) {
    case L'r':
      out->flags = plus ? O_RDWR : O_RDONLY;
      out->access = plus ? read | write : read;
      break;
    case L'w':
      out->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      out->access = plus ? read | write : write;
      break;
    default:
      out->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      out->access = plus ? read | write : write;
      break;
  }
  out->stdioMode = std::string(1, static_cast<char>(kind)) + (plus ? "+" : "");
  return true;
}

// The errno the CRT gives for a Windows error.
[[nodiscard]] int ErrnoFromError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EACCES;  // access denied, sharing violation, folder not empty, ...
  }
}

// Opens the name for the CRT; returns the stream or nullptr with errno set.
[[nodiscard]] FILE* OpenStream(const wchar_t* fileName, const OpenMode& mode) {
  DWORD error = ERROR_SUCCESS;
  auto name = LookUpName(fileName, &error);
  if (!name) {
    errno = ErrnoFromError(error);
    return nullptr;
  }
  if (name->facts) {
    const bool writes = (mode.access & FILE_WRITE_DATA) != 0;
    if (name->facts->isDirectory || (writes && name->facts->readOnly)) {
      errno = EACCES;
      return nullptr;
    }
    // The CRT shares reading and writing with other opens.
    if (!ShareAllows(name->facts->identity, mode.access, FILE_SHARE_READ | FILE_SHARE_WRITE)) {
      errno = EACCES;
      return nullptr;
    }
  } else if ((mode.flags & O_CREAT) == 0 || name->parentMissing) {
    errno = ENOENT;
    return nullptr;
  }
  UniqueFd fd(::open(name->host.c_str(), mode.flags | O_CLOEXEC, 0644));
  if (!fd.Valid()) {
    errno = ErrnoFromError(ErrorFromErrno(errno));
    return nullptr;
  }
  if (mode.text) return OpenTextStream(std::move(fd), mode.stdioMode.c_str());
  FILE* file = ::fdopen(fd.Get(), mode.stdioMode.c_str());
  if (file != nullptr) fd.Release();  // the stream closes it
  return file;
}

// Host calls on the way may leave errno set; a CRT call that succeeds keeps
// the caller's errno.
class ErrnoOnSuccess {
 public:
  ErrnoOnSuccess() : saved_(errno) {}
  template <class T>
  T Keep(T result) {
    errno = saved_;
    return result;
  }

 private:
  int saved_;
};

[[nodiscard]] int FailWith(DWORD error) {
  errno = ErrnoFromError(error);
  return -1;
}

}  // namespace

FILE* _wfopen(const wchar_t* fileName, const wchar_t* mode) {
  OpenMode parsed;
  if (fileName == nullptr || !ParseMode(mode, &parsed)) {
    errno = EINVAL;
    return nullptr;
  }
  ErrnoOnSuccess keeper;
  FILE* file = OpenStream(fileName, parsed);
  return file != nullptr ? keeper.Keep(file) : nullptr;
}

errno_t _wfopen_s(FILE** file, const wchar_t* fileName, const wchar_t* mode) {
  if (file == nullptr) return errno = EINVAL;
  *file = _wfopen(fileName, mode);
  return *file != nullptr ? 0 : errno;
}

errno_t fopen_s(FILE** file, const char* fileName, const char* mode) {
  if (file == nullptr) return errno = EINVAL;
  *file = nullptr;
  if (fileName == nullptr || mode == nullptr) return errno = EINVAL;
  std::wstring wideMode;
  for (const char* p = mode; *p != '\0'; ++p)
    wideMode += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return _wfopen_s(file, platform::AnsiToWide(fileName).c_str(), wideMode.c_str());
}

int _wremove(const wchar_t* fileName) {
  if (fileName == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  ErrnoOnSuccess keeper;
  return DeleteFileW(fileName) ? keeper.Keep(0) : FailWith(GetLastError());
}

int _wunlink(const wchar_t* fileName) { return _wremove(fileName); }

int _wrename(const wchar_t* oldName, const wchar_t* newName) {
  if (oldName == nullptr || newName == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  ErrnoOnSuccess keeper;
  if (MoveFileExW(oldName, newName, MOVEFILE_COPY_ALLOWED)) return keeper.Keep(0);
  // The CRT reports an existing target as a refused access.
  const DWORD error = GetLastError();
  return FailWith(error == ERROR_ALREADY_EXISTS ? ERROR_ACCESS_DENIED : error);
}

int _waccess(const wchar_t* path, int mode) {
  if (path == nullptr || (mode & ~6) != 0) return FailWith(ERROR_INVALID_PARAMETER);
  ErrnoOnSuccess keeper;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailWith(GetLastError());
  const bool readOnly =
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if ((mode & 2) != 0 && readOnly) return FailWith(ERROR_ACCESS_DENIED);
  return keeper.Keep(0);
}

int _fseeki64(FILE* stream, __int64 offset, int origin) {
  if (stream == nullptr || (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)) {
    errno = EINVAL;
    return -1;
  }
  ErrnoOnSuccess keeper;
  return ::fseeko(stream, static_cast<off_t>(offset), origin) == 0 ? keeper.Keep(0) : -1;
}

__int64 _ftelli64(FILE* stream) {
  if (stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  ErrnoOnSuccess keeper;
  const off_t position = ::ftello(stream);
  return position >= 0 ? keeper.Keep(static_cast<__int64>(position)) : -1;
}
