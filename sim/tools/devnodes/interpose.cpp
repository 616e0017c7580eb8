// The C library entry points the tools call on device paths and descriptors.
// Each serves the machine's nodes and hands everything else to the next
// definition (libc's), unchanged. Only these symbols leave the library.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <optional>

#include "next_symbol.h"
#include "node_stat.h"
#include "node_table.h"
#include "nvme_node.h"
#include "sg_node.h"

// C linkage and default visibility keep these names unmangled and exported, so they take the place
// of libc's definitions, which each one reaches through NextSymbol.
#define DEVNODES_EXPORT extern "C" __attribute__((visibility("default")))

// Entry points glibc declares only under some feature macros, and the stat
// forms that binaries built before glibc 2.33 call.
extern "C" {
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
int __xstat(int version, const char* path, struct stat* out);
int __lxstat(int version, const char* path, struct stat* out);
int __fxstat(int version, int fd, struct stat* out);
int __xstat64(int version, const char* path, struct stat64* out);
int __lxstat64(int version, const char* path, struct stat64* out);
int __fxstat64(int version, int fd, struct stat64* out);
int __fxstatat(int version, int dirfd, const char* path, struct stat* out, int flags);
int __fxstatat64(int version, int dirfd, const char* path, struct stat64* out, int flags);
}

namespace {

using devnodes::NextSymbol;

// A node path as open(2) and stat(2) see it: absolute, or relative to
// AT_FDCWD only when absolute (the tools name nodes by absolute path).
const sim::LinuxNode* NodeOfPath(int dirfd, const char* path) {
  (void)dirfd;
  // Relative paths never match a node, whatever dirfd is. NodeAt then accepts only names under
  // /dev/nvme and /dev/sg.
  if (path == nullptr || path[0] != '/') return nullptr;
  return devnodes::NodeAt(path);
}

mode_t ModeArgument(int flags, va_list arguments) {
  // A mode argument is present only with O_CREAT or O_TMPFILE, and va_arg must not read one that
  // was not passed. O_TMPFILE shares bits with O_DIRECTORY, so all of its bits are tested.
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

// open on a node path: the node's fd (or -1 with errno); nullopt for every
// other path.
std::optional<int> OpenNode(int dirfd, const char* path, int flags) {
  const sim::LinuxNode* node = NodeOfPath(dirfd, path);
  // Returns nullopt so the caller forwards the path. A failed node open comes back as -1 with
  // errno set and is not forwarded.
  if (node == nullptr) return std::nullopt;
  return devnodes::OpenNodeFd(*node, flags);
}

// stat on a path: the node's facts, or nullopt for every other path.
template <typename Record>
bool StatNode(int dirfd, const char* path, Record* out) {
  const sim::LinuxNode* node = NodeOfPath(dirfd, path);
  if (node == nullptr) return false;
  // The cast needs struct stat64 to have struct stat's size; the build stops otherwise.
  static_assert(sizeof(Record) == sizeof(struct stat));
  devnodes::FillStat(*node, reinterpret_cast<struct stat*>(out));
  return true;
}

template <typename Record>
bool StatFd(int fd, Record* out) {
  // Only fds that OpenNodeFd registered count as nodes. Any other fd returns false and goes to the
  // real call.
  auto open = devnodes::NodeOfFd(fd);
  if (!open) return false;
  static_assert(sizeof(Record) == sizeof(struct stat));
  // Reads the copy of the node taken into the OpenNode at open time.
  devnodes::FillStat(open->node, reinterpret_cast<struct stat*>(out));
  return true;
}

template <typename Record>
bool StatAt(int dirfd, const char* path, Record* out, int flags) {
  // AT_EMPTY_PATH with an empty path means the call is about dirfd itself, so it is answered as
  // fstat on that fd.
  if ((flags & AT_EMPTY_PATH) != 0 && path != nullptr && path[0] == '\0') return StatFd(dirfd, out);
  return StatNode(dirfd, path, out);
}

}  // namespace

// ---- open and close -----------------------------------------------------------

DEVNODES_EXPORT int open(const char* path, int flags, ...) {
  va_list arguments;
  // The variadic mode is read before the node check, so the same value reaches libc when the path
  // is not a node.
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  if (auto fd = OpenNode(AT_FDCWD, path, flags)) return *fd;
  // Resolved once on first use; the function-local static makes that initialisation thread-safe.
  static auto* next = NextSymbol<int(const char*, int, ...)>("open");
  // mode is 0 when the flags took none, and the real open then ignores it.
  return next(path, flags, mode);
}

DEVNODES_EXPORT int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  if (auto fd = OpenNode(AT_FDCWD, path, flags)) return *fd;
  static auto* next = NextSymbol<int(const char*, int, ...)>("open64");
  return next(path, flags, mode);
}

DEVNODES_EXPORT int openat(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  // Relative paths under a real dirfd are never nodes and go on to libc's openat.
  if (auto fd = OpenNode(dirfd, path, flags)) return *fd;
  static auto* next = NextSymbol<int(int, const char*, int, ...)>("openat");
  return next(dirfd, path, flags, mode);
}

DEVNODES_EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  if (auto fd = OpenNode(dirfd, path, flags)) return *fd;
  static auto* next = NextSymbol<int(int, const char*, int, ...)>("openat64");
  return next(dirfd, path, flags, mode);
}

// The fortified forms (_FORTIFY_SOURCE) take no mode.
DEVNODES_EXPORT int __open_2(const char* path, int flags) {
  // The same node check as open, so a fortified build of a tool still reaches the nodes.
  if (auto fd = OpenNode(AT_FDCWD, path, flags)) return *fd;
  static auto* next = NextSymbol<int(const char*, int)>("__open_2");
  return next(path, flags);
}

DEVNODES_EXPORT int __open64_2(const char* path, int flags) {
  if (auto fd = OpenNode(AT_FDCWD, path, flags)) return *fd;
  static auto* next = NextSymbol<int(const char*, int)>("__open64_2");
  return next(path, flags);
}

DEVNODES_EXPORT int __openat_2(int dirfd, const char* path, int flags) {
  if (auto fd = OpenNode(dirfd, path, flags)) return *fd;
  static auto* next = NextSymbol<int(int, const char*, int)>("__openat_2");
  return next(dirfd, path, flags);
}

DEVNODES_EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
  if (auto fd = OpenNode(dirfd, path, flags)) return *fd;
  static auto* next = NextSymbol<int(int, const char*, int)>("__openat64_2");
  return next(dirfd, path, flags);
}

DEVNODES_EXPORT int close(int fd) {
  // The table entry is dropped first, so once the real close frees the number, a later open that
  // reuses it is not taken for the old node. A node's fd is a real /dev/null descriptor, so libc
  // still closes it.
  devnodes::ForgetFd(fd);
  static auto* next = NextSymbol<int(int)>("close");
  // The result is libc's, so closing a node fd reports what closing the /dev/null descriptor gave.
  return next(fd);
}

// ---- ioctl ----------------------------------------------------------------------

DEVNODES_EXPORT int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  // The third argument is read as a pointer and passed on as one to the real ioctl as well.
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (auto open = devnodes::NodeOfFd(fd)) {
    // SCSI generic nodes go to SgIoctl; every other node kind goes to NvmeIoctl.
    return open->node.kind == sim::LinuxNode::Kind::ScsiGeneric
               ? devnodes::SgIoctl(*open, request, argument)
               : devnodes::NvmeIoctl(*open, request, argument);
  }
  static auto* next = NextSymbol<int(int, unsigned long, ...)>("ioctl");
  return next(fd, request, argument);
}

// ---- stat ------------------------------------------------------------------------

DEVNODES_EXPORT int stat(const char* path, struct stat* out) noexcept {
  // stat and lstat give the same record for a node, since a node is never reported as a link.
  if (StatNode(AT_FDCWD, path, out)) return 0;
  static auto* next = NextSymbol<int(const char*, struct stat*)>("stat");
  return next(path, out);
}

DEVNODES_EXPORT int stat64(const char* path, struct stat64* out) noexcept {
  if (StatNode(AT_FDCWD, path, out)) return 0;
  static auto* next = NextSymbol<int(const char*, struct stat64*)>("stat64");
  return next(path, out);
}

DEVNODES_EXPORT int lstat(const char* path, struct stat* out) noexcept {
  if (StatNode(AT_FDCWD, path, out)) return 0;
  static auto* next = NextSymbol<int(const char*, struct stat*)>("lstat");
  return next(path, out);
}

DEVNODES_EXPORT int lstat64(const char* path, struct stat64* out) noexcept {
  if (StatNode(AT_FDCWD, path, out)) return 0;
  static auto* next = NextSymbol<int(const char*, struct stat64*)>("lstat64");
  return next(path, out);
}

DEVNODES_EXPORT int fstat(int fd, struct stat* out) noexcept {
  // Serves only fds from OpenNodeFd. The record describes the node, not the /dev/null file behind
  // the fd.
  if (StatFd(fd, out)) return 0;
  static auto* next = NextSymbol<int(int, struct stat*)>("fstat");
  return next(fd, out);
}

DEVNODES_EXPORT int fstat64(int fd, struct stat64* out) noexcept {
  if (StatFd(fd, out)) return 0;
  static auto* next = NextSymbol<int(int, struct stat64*)>("fstat64");
  return next(fd, out);
}

DEVNODES_EXPORT int fstatat(int dirfd, const char* path, struct stat* out, int flags) noexcept {
  if (StatAt(dirfd, path, out, flags)) return 0;
  static auto* next = NextSymbol<int(int, const char*, struct stat*, int)>("fstatat");
  return next(dirfd, path, out, flags);
}

DEVNODES_EXPORT int fstatat64(int dirfd, const char* path, struct stat64* out, int flags) noexcept {
  if (StatAt(dirfd, path, out, flags)) return 0;
  static auto* next = NextSymbol<int(int, const char*, struct stat64*, int)>("fstatat64");
  return next(dirfd, path, out, flags);
}

DEVNODES_EXPORT int statx(int dirfd, const char* path, int flags, unsigned int mask,
                          struct statx* out) noexcept {
  const sim::LinuxNode* node = nullptr;
  // Mirrors StatAt: AT_EMPTY_PATH with an empty path looks up dirfd in the fd table, and any other
  // path goes through NodeOfPath.
  if ((flags & AT_EMPTY_PATH) != 0 && path[0] == '\0') {
    if (auto open = devnodes::NodeOfFd(dirfd)) node = &open->node;
  } else {
    node = NodeOfPath(dirfd, path);
  }
  if (node != nullptr) {
    // mask is ignored for nodes; FillStatx always fills the basic fields and reports
    // STATX_BASIC_STATS.
    devnodes::FillStatx(*node, out);
    return 0;
  }
  static auto* next = NextSymbol<int(int, const char*, int, unsigned int, struct statx*)>("statx");
  // Paths that are not nodes, including an empty path whose fd is not a node, go to the real statx
  // with every argument unchanged.
  return next(dirfd, path, flags, mask, out);
}

// The versioned forms older binaries call.
DEVNODES_EXPORT int __xstat(int version, const char* path, struct stat* out) {
  // The version argument matters only to libc: it is ignored for nodes and passed on unchanged
  // otherwise.
  if (StatNode(AT_FDCWD, path, out)) return 0;
  static auto* next = NextSymbol<int(int, const char*, struct stat*)>("__xstat");
  return next(version, path, out);
}

DEVNODES_EXPORT int __xstat64(int version, const char* path, struct stat64* out) {
  if (StatNode(AT_FDCWD, path, out)) return 0;
  static auto* next = NextSymbol<int(int, const char*, struct stat64*)>("__xstat64");
  return next(version, path, out);
}

DEVNODES_EXPORT int __lxstat(int version, const char* path, struct stat* out) {
  if (StatNode(AT_FDCWD, path, out)) return 0;
  static auto* next = NextSymbol<int(int, const char*, struct stat*)>("__lxstat");
  return next(version, path, out);
}

DEVNODES_EXPORT int __lxstat64(int version, const char* path, struct stat64* out) {
  if (StatNode(AT_FDCWD, path, out)) return 0;
  static auto* next = NextSymbol<int(int, const char*, struct stat64*)>("__lxstat64");
  return next(version, path, out);
}

DEVNODES_EXPORT int __fxstat(int version, int fd, struct stat* out) {
  if (StatFd(fd, out)) return 0;
  static auto* next = NextSymbol<int(int, int, struct stat*)>("__fxstat");
  return next(version, fd, out);
}

DEVNODES_EXPORT int __fxstat64(int version, int fd, struct stat64* out) {
  if (StatFd(fd, out)) return 0;
  static auto* next = NextSymbol<int(int, int, struct stat64*)>("__fxstat64");
  return next(version, fd, out);
}

DEVNODES_EXPORT int __fxstatat(int version, int dirfd, const char* path, struct stat* out,
                               int flags) {
  if (StatAt(dirfd, path, out, flags)) return 0;
  static auto* next = NextSymbol<int(int, int, const char*, struct stat*, int)>("__fxstatat");
  return next(version, dirfd, path, out, flags);
}

DEVNODES_EXPORT int __fxstatat64(int version, int dirfd, const char* path, struct stat64* out,
                                 int flags) {
  if (StatAt(dirfd, path, out, flags)) return 0;
  static auto* next = NextSymbol<int(int, int, const char*, struct stat64*, int)>("__fxstatat64");
  return next(version, dirfd, path, out, flags);
}

// ---- access ----------------------------------------------------------------------

DEVNODES_EXPORT int access(const char* path, int mode) noexcept {
  // Any mode, whether F_OK, R_OK, W_OK or X_OK, succeeds for a node path.
  if (NodeOfPath(AT_FDCWD, path) != nullptr) return 0;  // the tools run as root
  static auto* next = NextSymbol<int(const char*, int)>("access");
  return next(path, mode);
}
