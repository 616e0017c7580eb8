/*
 * Copies a host file's bytes to a target in 64 KiB chunks, then carries over its access and write
 * times. The source's owner-write bit becomes the read-only attribute, and archive is added every
 * time. Errors come back as Windows codes through ErrorFromErrno.
 */
#include "file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "file_object.h"

namespace platform::files {

DWORD CopyHostFile(const std::filesystem::path& source, const std::filesystem::path& target) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Valid()) return ErrorFromErrno(errno);
  struct stat info {};
  if (::fstat(in.Get(), &info) != 0) return ErrorFromErrno(errno);
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out.Valid()) return ErrorFromErrno(errno);

  std::array<unsigned char, 64 * 1024> buffer{};
  for (;;) {
    const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
    // Interrupted reads and writes are retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorFromErrno(errno);
    if (got == 0) break;
    ssize_t written = 0;
    // write may move fewer bytes than asked, so the inner loop runs until the whole chunk is
    // written.
    while (written < got) {
      const ssize_t put =
          ::write(out.Get(), buffer.data() + written, static_cast<std::size_t>(got - written));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return ErrorFromErrno(errno);
      written += put;
    }
  }
  // Times are set on the open descriptor after all writes, because writing would change the
  // modification time.
  const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
  if (::futimens(out.Get(), times.data()) != 0) return ErrorFromErrno(errno);
  const DWORD marks =
      ((info.st_mode & S_IWUSR) == 0 ? FILE_ATTRIBUTE_READONLY : 0) | FILE_ATTRIBUTE_ARCHIVE;
  return ApplyAttributes(target, marks);
}

}  // namespace platform::files
