// Files, folders and directory listings on Windows paths (see
// platform/path_map.h for how paths reach the host), plus the process's
// paths: current directory, program file, temporary folder, drives.
#pragma once

#include "platform/api.h"

#include "win/time.h"
#include "win/types.h"
#include "winerror.h"

typedef struct _SECURITY_ATTRIBUTES {
  // Size of this record in bytes, set by the caller.
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// I/O on this platform completes before the call returns; an OVERLAPPED
// still gives the file offset and receives the status and byte count.
typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      // Offset and OffsetHigh form the 64-bit file offset: 5 GiB is OffsetHigh 1, Offset
      // 0x40000000.
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;
// Two ULONG_PTRs, the 8-byte union and the handle: 4 * 8 = 32 bytes.
static_assert(sizeof(OVERLAPPED) == 32);

// ---- Access rights (shared with other object kinds, hence the guards).
#ifndef DELETE
#define DELETE 0x00010000L
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000L
#endif
#ifndef WRITE_DAC
#define WRITE_DAC 0x00040000L
#endif
#ifndef WRITE_OWNER
#define WRITE_OWNER 0x00080000L
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000L
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
// The four rights above together: 0x10000 + 0x20000 + 0x40000 + 0x80000 = 0xF0000.
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#endif
#ifndef STANDARD_RIGHTS_READ
// The read, write and execute standard rights are all READ_CONTROL alone.
#define STANDARD_RIGHTS_READ READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_WRITE
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_EXECUTE
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#endif
#ifndef GENERIC_READ
// Generic rights sit in the top four bits and are mapped onto the FILE_GENERIC_* sets below.
#define GENERIC_READ 0x80000000UL
#endif
#ifndef GENERIC_WRITE
#define GENERIC_WRITE 0x40000000UL
#endif
#ifndef GENERIC_EXECUTE
#define GENERIC_EXECUTE 0x20000000UL
#endif
#ifndef GENERIC_ALL
#define GENERIC_ALL 0x10000000UL
#endif

// Pairs share a value: the first name is the right on a file, the second on a directory.
#define FILE_READ_DATA 0x0001
#define FILE_LIST_DIRECTORY 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_ADD_FILE 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_ADD_SUBDIRECTORY 0x0004
#define FILE_READ_EA 0x0008
#define FILE_WRITE_EA 0x0010
#define FILE_EXECUTE 0x0020
#define FILE_TRAVERSE 0x0020
#define FILE_DELETE_CHILD 0x0040
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100
// 0xF0000 | 0x100000 | 0x1FF = 0x1F01FF: every standard right, SYNCHRONIZE and all nine file
// rights above.
#define FILE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1FF)
// Works out to 0x120089: READ_CONTROL, SYNCHRONIZE, and read data, attributes and extended
// attributes.
#define FILE_GENERIC_READ \
  (STANDARD_RIGHTS_READ | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA | SYNCHRONIZE)
// Works out to 0x120116: READ_CONTROL and SYNCHRONIZE with 0x116 for data, append, attributes and
// extended attributes.
#define FILE_GENERIC_WRITE                                                           \
  (STANDARD_RIGHTS_WRITE | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | \
   FILE_APPEND_DATA | SYNCHRONIZE)
// Works out to 0x1200A0.
#define FILE_GENERIC_EXECUTE \
  (STANDARD_RIGHTS_EXECUTE | FILE_READ_ATTRIBUTES | FILE_EXECUTE | SYNCHRONIZE)

// Share modes a CreateFileW open grants to later opens of the same file; 0 shares nothing.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// CREATE_NEW fails if the file exists, CREATE_ALWAYS truncates it, OPEN_EXISTING fails if it is
// absent, OPEN_ALWAYS creates it if needed, and TRUNCATE_EXISTING needs it to exist.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
// Returned by GetFileAttributesW and GetFileAttributesA on failure, with the cause in
// GetLastError.
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFUL

#define FILE_FLAG_WRITE_THROUGH 0x80000000UL
#define FILE_FLAG_OVERLAPPED 0x40000000UL
#define FILE_FLAG_NO_BUFFERING 0x20000000UL
#define FILE_FLAG_RANDOM_ACCESS 0x10000000UL
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000UL
// The file is deleted when its last handle is closed.
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000UL
// Needed to open a directory with CreateFileW.
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000UL

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// This is also a valid low part of a large offset: with distanceToMoveHigh given, a caller checks
// GetLastError for NO_ERROR before treating it as failure.
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFUL
// The same ambiguity holds for GetFileSize with fileSizeHigh.
#define INVALID_FILE_SIZE 0xFFFFFFFFUL

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

// Without MOVEFILE_REPLACE_EXISTING an existing target makes MoveFileExW fail;
// MOVEFILE_COPY_ALLOWED lets a move across volumes copy and delete.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

// Results of GetDriveTypeW; DRIVE_NO_ROOT_DIR is for a root path that does not exist.
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

typedef enum _GET_FILEEX_INFO_LEVELS {
  GetFileExInfoStandard,
  GetFileExMaxInfoLevel
} GET_FILEEX_INFO_LEVELS;

// Filled by GetFileAttributesExW at GetFileExInfoStandard; the size is nFileSizeHigh * 2^32 +
// nFileSizeLow, with high before low here.
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

// cFileName holds the name alone, without the folder of the search pattern.
typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// Narrow twin of WIN32_FIND_DATAW, for FindFirstFileA and FindNextFileA.
typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

// ---- Opening, reading and writing.
PLATFORM_API HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                DWORD flagsAndAttributes, HANDLE templateFile);
PLATFORM_API HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                DWORD flagsAndAttributes, HANDLE templateFile);
PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                           LPOVERLAPPED overlapped);
PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                            LPOVERLAPPED overlapped);
// Returns the new low 32 bits of the position; distanceToMoveHigh, when given, supplies the high
// part and receives the new one.
PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh,
                                  DWORD moveMethod);
PLATFORM_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove,
                                   PLARGE_INTEGER newFilePointer, DWORD moveMethod);
// Returns the low 32 bits and stores the high ones through fileSizeHigh when it is not null.
PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
PLATFORM_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize);
// Cuts or extends the file at the current file pointer.
PLATFORM_API BOOL SetEndOfFile(HANDLE file);
PLATFORM_API BOOL FlushFileBuffers(HANDLE file);
PLATFORM_API DWORD GetFileType(HANDLE file);
PLATFORM_API BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                              LPFILETIME lastWriteTime);

// ---- Names: delete, copy, move, folders, attributes.
PLATFORM_API BOOL DeleteFileW(LPCWSTR fileName);
PLATFORM_API BOOL DeleteFileA(LPCSTR fileName);
PLATFORM_API BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);
PLATFORM_API BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName);
PLATFORM_API BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
PLATFORM_API BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
PLATFORM_API BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR pathName);
// INVALID_FILE_ATTRIBUTES on failure, else FILE_ATTRIBUTE_* bits.
PLATFORM_API DWORD GetFileAttributesW(LPCWSTR fileName);
PLATFORM_API DWORD GetFileAttributesA(LPCSTR fileName);
PLATFORM_API BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);
PLATFORM_API BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS infoLevel,
                                       LPVOID fileInformation);

// ---- Directory listings.
PLATFORM_API HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
// The wildcard pattern is the last part of fileName; the handle goes back through FindClose, not
// CloseHandle.
PLATFORM_API HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
PLATFORM_API BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData);
PLATFORM_API BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData);
PLATFORM_API BOOL FindClose(HANDLE findFile);

// ---- The process's paths and the drives.
PLATFORM_API DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer,
                                    LPWSTR* filePart);
// Returns the characters written, without the zero; when bufferLength is too small it returns the
// size needed, with the zero; 0 on failure.
PLATFORM_API DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
PLATFORM_API DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
PLATFORM_API BOOL SetCurrentDirectoryW(LPCWSTR pathName);
// A null module means the running program's file; a result equal to size means the name was cut.
PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
PLATFORM_API DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// Bit 0 is A:, bit 2 is C:, and so on; a set bit means the drive exists.
PLATFORM_API DWORD GetLogicalDrives();
PLATFORM_API UINT GetDriveTypeW(LPCWSTR rootPathName);

// The program is built with UNICODE: the generic names are the wide ones.
#define CreateFile CreateFileW
#define DeleteFile DeleteFileW
#define CopyFile CopyFileW
#define MoveFile MoveFileW
#define MoveFileEx MoveFileExW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define GetFileAttributes GetFileAttributesW
#define SetFileAttributes SetFileAttributesW
#define GetFileAttributesEx GetFileAttributesExW
#define WIN32_FIND_DATA WIN32_FIND_DATAW
#define PWIN32_FIND_DATA PWIN32_FIND_DATAW
#define LPWIN32_FIND_DATA LPWIN32_FIND_DATAW
#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW
#define GetFullPathName GetFullPathNameW
#define GetCurrentDirectory GetCurrentDirectoryW
#define SetCurrentDirectory SetCurrentDirectoryW
#define GetModuleFileName GetModuleFileNameW
#define GetTempPath GetTempPathW
#define GetDriveType GetDriveTypeW

#include "platform/crt_files.h"
