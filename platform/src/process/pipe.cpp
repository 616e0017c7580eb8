// Anonymous pipes over a host socket pair: a socket end can be handed to a
// host process as its standard handle, sees end-of-file once every writer is
// gone, and reports a vanished reader without a signal.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "handle_inheritance.h"
#include "platform/io_object.h"
#include "win/base.h"
#include "win/process.h"

namespace {

// Owns one descriptor of the socket pair and closes it when the last reference goes. readable_
// fixes the direction, so each end serves only Read or only Write. Copying is deleted so that no
// two objects close the same descriptor.
class PipeEnd final : public platform::IoObject {
 public:
  PipeEnd(int descriptor, bool readable) : descriptor_(descriptor), readable_(readable) {}
  ~PipeEnd() override { ::close(descriptor_); }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;

  BOOL Read(void* buffer, DWORD size, DWORD* done) override {
    *done = 0;
    if (!readable_) return Fail(ERROR_ACCESS_DENIED);
    // A zero-size read returns before recv. Because of this, a zero from recv below can only mean
    // that no writer is left.
    if (size == 0) return TRUE;
    ssize_t got = 0;
    do {
      got = ::recv(descriptor_, buffer, size, 0);
    } while (got < 0 && errno == EINTR);
    // Both end-of-data (0) and a socket error end up as ERROR_BROKEN_PIPE. An interrupted recv is
    // retried by the loop above instead.
    if (got <= 0) return Fail(ERROR_BROKEN_PIPE);
    *done = static_cast<DWORD>(got);
    return TRUE;
  }

  BOOL Write(const void* buffer, DWORD size, DWORD* done) override {
    *done = 0;
    if (readable_) return Fail(ERROR_ACCESS_DENIED);
    const auto* bytes = static_cast<const char*>(buffer);
    // Sends until all of size is written, resuming at offset *done after each partial send.
    // MSG_NOSIGNAL turns a vanished reader into an error instead of a signal. On failure, *done
    // keeps the count already sent.
    while (*done < size) {
      const ssize_t put = ::send(descriptor_, bytes + *done, size - *done, MSG_NOSIGNAL);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return Fail(ERROR_NO_DATA);
      *done += static_cast<DWORD>(put);
    }
    return TRUE;
  }

  BOOL Flush() override { return TRUE; }
  [[nodiscard]] int HostDescriptor() const override { return descriptor_; }

 private:
  static BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
  }

  const int descriptor_;
  const bool readable_;
};

}  // namespace

BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD) {
  if (readPipe == nullptr || writePipe == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int ends[2] = {-1, -1};
  // SOCK_CLOEXEC keeps both descriptors from passing to a host process through exec. An end
  // reaches a child only when it is handed over explicitly.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  ::shutdown(ends[0], SHUT_WR);
  ::shutdown(ends[1], SHUT_RD);
  // Both ends share one inheritance mark, taken from bInheritHandle. With no attributes, neither
  // end is inheritable.
  const bool inherit = attributes != nullptr && attributes->bInheritHandle;
  *readPipe =
      platform::process::RegisterInheritable(std::make_shared<PipeEnd>(ends[0], true), inherit);
  *writePipe =
      platform::process::RegisterInheritable(std::make_shared<PipeEnd>(ends[1], false), inherit);
  return TRUE;
}
