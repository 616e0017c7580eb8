// Transfers and the file pointer: ReadFile, WriteFile, SetFilePointer(Ex),
// GetFileSize(Ex), SetEndOfFile, FlushFileBuffers, GetFileType, GetFileTime.
#include "file_object.h"
#include "platform/kernel_object.h"
#include "win/base.h"
#include "win/file.h"
#include "win/sync.h"

namespace {

using platform::files::FileObject;

// The file behind a handle; sets ERROR_INVALID_HANDLE for an unknown handle
// and ERROR_INVALID_FUNCTION for one that is no file.
[[nodiscard]] std::shared_ptr<FileObject> FileFromHandle(HANDLE handle) {
  // Unknown handles and handles of another kind are told apart by the error that is set.
  auto object = platform::LookupHandle(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto file = std::dynamic_pointer_cast<FileObject>(object);
  if (!file) SetLastError(ERROR_INVALID_FUNCTION);
  return file;
}

// Joins the two 32-bit halves; OffsetHigh 1 with Offset 0x10 gives 0x100000010.
[[nodiscard]] ULONGLONG OverlappedOffset(const OVERLAPPED& overlapped) {
  return (static_cast<ULONGLONG>(overlapped.OffsetHigh) << 32) | overlapped.Offset;
}

// Completes an OVERLAPPED the way a finished request does.
void Complete(LPOVERLAPPED overlapped, BOOL ok, DWORD done) {
  // Internal takes the last error on failure and 0 on success, and InternalHigh gets the byte
  // count either way.
  if (overlapped == nullptr) return;
  overlapped->Internal = ok ? 0 : static_cast<ULONG_PTR>(GetLastError());
  overlapped->InternalHigh = done;
  if (ok && overlapped->hEvent != nullptr) {
    // The event is signalled only on success, and the last error is saved around SetEvent so the
    // caller still sees the transfer's own outcome.
    const DWORD keep = GetLastError();
    SetEvent(overlapped->hEvent);
    SetLastError(keep);
  }
}

template <class Transfer>
BOOL DoTransfer(HANDLE handle, const void* buffer, DWORD size, LPDWORD done,
                LPOVERLAPPED overlapped, Transfer transfer) {
  // Any I/O object is accepted, not only files; transfer receives the FileObject pointer, or
  // nullptr for other kinds.
  auto object = platform::LookupHandleAs<platform::IoObject>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // At least one of the count pointer and the OVERLAPPED must be given.
  if (done == nullptr && overlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The count is zeroed before the buffer check, so a refused call still reports 0 bytes.
  if (done != nullptr) *done = 0;
  if (buffer == nullptr && size > 0) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  DWORD moved = 0;
  const BOOL ok = transfer(*object, std::dynamic_pointer_cast<FileObject>(object).get(), &moved);
  if (done != nullptr) *done = moved;
  Complete(overlapped, ok, moved);
  return ok;
}

}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
  return DoTransfer(
      file, buffer, bytesToRead, bytesRead, overlapped,
      [&](platform::IoObject& object, FileObject* host, DWORD* moved) -> BOOL {
        // A positioned read needs both a host file and an OVERLAPPED; otherwise the object reads
        // at its own position.
        if (host == nullptr || overlapped == nullptr) {
          return object.Read(buffer, bytesToRead, moved);
        }
        if (!host->ReadAt(OverlappedOffset(*overlapped), buffer, bytesToRead, moved)) {
          return FALSE;
        }
        // Reading at or past the end with an offset reports it.
        if (*moved == 0 && bytesToRead > 0) {
          SetLastError(ERROR_HANDLE_EOF);
          return FALSE;
        }
        return TRUE;
      });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
  return DoTransfer(file, buffer, bytesToWrite, bytesWritten, overlapped,
                    [&](platform::IoObject& object, FileObject* host, DWORD* moved) -> BOOL {
                      // As with reads, only a host file with an OVERLAPPED writes at the given
                      // offset.
                      if (host == nullptr || overlapped == nullptr) {
                        return object.Write(buffer, bytesToWrite, moved);
                      }
                      return host->WriteAt(OverlappedOffset(*overlapped), buffer, bytesToWrite,
                                           moved);
                    });
}

DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod) {
  auto object = FileFromHandle(file);
  if (!object) return INVALID_SET_FILE_POINTER;
  // Without a high part the distance is a signed 32-bit value.
  const LONGLONG distance =
      distanceToMoveHigh == nullptr
          ? static_cast<LONGLONG>(distanceToMove)
          : static_cast<LONGLONG>(
                (static_cast<ULONGLONG>(static_cast<DWORD>(*distanceToMoveHigh)) << 32) |
                static_cast<DWORD>(distanceToMove));
  // In 32-bit mode the target is worked out in advance, so a result above 0xFFFFFFFF is refused
  // without moving the pointer.
  if (distanceToMoveHigh == nullptr) {
    // The result must fit the 32-bit return value: find it before moving.
    LONGLONG current = 0;
    const DWORD error = object->Seek(0, FILE_CURRENT, &current);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return INVALID_SET_FILE_POINTER;
    }
    ULONGLONG size = 0;
    // A failed size query for FILE_END counts as size 0 for this check.
    if (moveMethod == FILE_END && object->Size(&size) != ERROR_SUCCESS) size = 0;
    const LONGLONG base = moveMethod == FILE_BEGIN     ? 0
                          : moveMethod == FILE_CURRENT ? current
                                                       : static_cast<LONGLONG>(size);
    // Only FILE_BEGIN, FILE_CURRENT and FILE_END are range-checked, and other values skip the
    // check; a current position of 0xFFFFFFF0 moved by 0x20 gives 0x100000010, which is refused.
    if (moveMethod <= FILE_END && base + distance > static_cast<LONGLONG>(0xFFFFFFFFu)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
  }
  LONGLONG position = 0;
  // With a high part, the distance is built from both halves, so high 1 and low 0 moves by
  // 0x100000000.
  const DWORD error = object->Seek(distance, moveMethod, &position);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_SET_FILE_POINTER;
  }
  // The low 32 bits are returned, and the high part goes back through distanceToMoveHigh when it
  // is given.
  const auto low = static_cast<DWORD>(static_cast<ULONGLONG>(position) & 0xFFFFFFFFu);
  if (distanceToMoveHigh != nullptr) {
    *distanceToMoveHigh = static_cast<LONG>(static_cast<ULONGLONG>(position) >> 32);
  }
  // A position whose low part looks like the failure value is told apart by
  // a cleared last error.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer,
                      DWORD moveMethod) {
  auto object = FileFromHandle(file);
  if (!object) return FALSE;
  LONGLONG position = 0;
  // Unlike SetFilePointer, there is no range check: the full 64-bit distance goes to Seek, and the
  // new pointer is optional.
  const DWORD error = object->Seek(distanceToMove.QuadPart, moveMethod, &position);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  if (newFilePointer != nullptr) newFilePointer->QuadPart = position;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  auto object = FileFromHandle(file);
  if (!object) return INVALID_FILE_SIZE;
  ULONGLONG size = 0;
  const DWORD error = object->Size(&size);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_FILE_SIZE;
  }
  if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  const auto low = static_cast<DWORD>(size & 0xFFFFFFFFu);
  // As with the file pointer, a size whose low part equals INVALID_FILE_SIZE clears the last error
  // so it can be told apart from failure; size 0x1FFFFFFFF returns 0xFFFFFFFF with high 1.
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize) {
  auto object = FileFromHandle(file);
  if (!object) return FALSE;
  // The handle is checked first, so a bad handle reports ERROR_INVALID_HANDLE even when the output
  // pointer is null.
  if (fileSize == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  ULONGLONG size = 0;
  const DWORD error = object->Size(&size);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  fileSize->QuadPart = static_cast<LONGLONG>(size);
  return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
  auto object = FileFromHandle(file);
  if (!object) return FALSE;
  // The file is cut at the current file pointer.
  const DWORD error = object->TruncateAtPosition();
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto object = platform::LookupHandleAs<platform::IoObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Flushing works on any I/O object, and its result is returned as it is.
  return object->Flush();
}

DWORD GetFileType(HANDLE file) {
  // Any registered I/O object counts; only unknown handles fail.
  if (!platform::LookupHandleAs<platform::IoObject>(file)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FILE_TYPE_UNKNOWN;
  }
  // Files, volumes and disks alike.
  return FILE_TYPE_DISK;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                 LPFILETIME lastWriteTime) {
  auto object = FileFromHandle(file);
  if (!object) return FALSE;
  const DWORD error = object->Times(creationTime, lastAccessTime, lastWriteTime);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}
