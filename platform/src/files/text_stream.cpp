/*
 * Wraps a file descriptor as a stdio FILE with CRT-style text translation, using glibc's
 * fopencookie. Reads turn each CR LF pair into LF and stop at the first Ctrl-Z; writes turn each
 * LF into CR LF. TextStream keeps raw bytes read ahead of the caller (raw_ from next_ on are
 * unread). Seek and DropReadAhead subtract those bytes so the descriptor matches the caller's
 * position. The FILE owns the TextStream, and CloseCookie deletes it.
 */
#include "text_stream.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace platform::files {
namespace {

class TextStream {
 public:
  explicit TextStream(UniqueFd fd) : fd_(std::move(fd)) {}

  ssize_t Read(char* out, std::size_t size) {
    std::size_t produced = 0;
    bool atEnd = false;
    // The descriptor is read only when the buffer is empty and nothing has been produced yet, so a
    // call returns what it already has. After a Ctrl-Z every read returns 0 until Seek clears the
    // flag.
    while (produced < size && !sawCtrlZ_) {
      if (next_ == raw_.size()) {
        if (produced > 0 || atEnd) break;
        const int filled = Fill();
        // -1 is returned only when the read fails before any byte is produced.
        if (filled < 0) return -1;
        if (filled == 0) break;
        continue;
      }
      const char c = raw_[next_];
      if (c == kCtrlZ) {
        sawCtrlZ_ = true;  // the text ends here, as the CRT's text mode has it
        break;
      }
      if (c == '\r') {
        if (next_ + 1 == raw_.size() && !atEnd) {
          // Need the byte after the CR to know what it is.
          const int filled = Fill();
          // A failure after some output returns that output instead of -1.
          if (filled < 0) return produced > 0 ? static_cast<ssize_t>(produced) : -1;
          if (filled == 0) atEnd = true;
          continue;
        }
        if (next_ + 1 < raw_.size() && raw_[next_ + 1] == '\n') {
          out[produced++] = '\n';
          next_ += 2;
          continue;
        }
      }
      // A lone CR, like any other byte, is passed through unchanged.
      out[produced++] = c;
      ++next_;
    }
    return static_cast<ssize_t>(produced);
  }

  ssize_t Write(const char* data, std::size_t size) {
    // Without this, the write would land after the bytes already read ahead.
    if (!DropReadAhead()) return 0;
    std::string translated;
    translated.reserve(size + size / 8);
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') translated += '\r';
      translated += data[i];
    }
    std::size_t written = 0;
    while (written < translated.size()) {
      const ssize_t put =
          ::write(fd_.Get(), translated.data() + written, translated.size() - written);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return 0;
      written += static_cast<std::size_t>(put);
    }
    // Returns the caller's count, not the translated one. Any write error gives 0, even if part of
    // the data was already written.
    return static_cast<ssize_t>(size);
  }

  int Seek(off64_t* offset, int whence) {
    off64_t target = *offset;
    if (whence == SEEK_CUR) {
      const off64_t position = ::lseek64(fd_.Get(), 0, SEEK_CUR);
      if (position < 0) return -1;
      // The descriptor is ahead of the caller by the unread raw bytes. At 4096 with 100 unread,
      // the caller is at 3996, so +10 becomes SEEK_SET 4006; raw bytes count here, not translated
      // ones.
      target += position - static_cast<off64_t>(raw_.size() - next_);
      whence = SEEK_SET;
    }
    const off64_t result = ::lseek64(fd_.Get(), target, whence);
    if (result < 0) return -1;
    // Drops the buffer and the Ctrl-Z state so the next read starts at the new position.
    raw_.clear();
    next_ = 0;
    sawCtrlZ_ = false;
    *offset = result;
    return 0;
  }

 private:
  // Reads more raw bytes after the unread ones; returns the count, 0 at the
  // end, -1 on error.
  int Fill() {
    // Unread bytes move to the front, so a pending CR survives the refill.
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
    const std::size_t old = raw_.size();
    raw_.resize(old + kChunk);
    ssize_t got = 0;
    do {
      got = ::read(fd_.Get(), raw_.data() + old, kChunk);
    } while (got < 0 && errno == EINTR);
    // On error the buffer shrinks back to the bytes it held before.
    raw_.resize(old + static_cast<std::size_t>(got < 0 ? 0 : got));
    return got < 0 ? -1 : static_cast<int>(got);
  }

  // Moves the descriptor back to the reader's position before a write.
  bool DropReadAhead() {
    if (next_ == raw_.size()) {
      raw_.clear();
      next_ = 0;
      return true;
    }
    off64_t here = 0;
    // Seeking 0 from the current position moves the descriptor back to the caller's position and
    // empties the buffer.
    return Seek(&here, SEEK_CUR) == 0;
  }

  static constexpr std::size_t kChunk = 4096;
  static constexpr char kCtrlZ = 0x1A;
  UniqueFd fd_;
  bool sawCtrlZ_ = false;
  std::vector<char> raw_;
  std::size_t next_ = 0;
};

ssize_t ReadCookie(void* cookie, char* buffer, std::size_t size) {
  return static_cast<TextStream*>(cookie)->Read(buffer, size);
}

ssize_t WriteCookie(void* cookie, const char* buffer, std::size_t size) {
  return static_cast<TextStream*>(cookie)->Write(buffer, size);
}

int SeekCookie(void* cookie, off64_t* offset, int whence) {
  return static_cast<TextStream*>(cookie)->Seek(offset, whence);
}

int CloseCookie(void* cookie) {
  // The stream owned the cookie since OpenTextStream handed it over.
  std::unique_ptr<TextStream> owned(static_cast<TextStream*>(cookie));
  return 0;
}

}  // namespace

FILE* OpenTextStream(UniqueFd fd, const char* stdioMode) {
  auto stream = std::make_unique<TextStream>(std::move(fd));
  const cookie_io_functions_t functions{ReadCookie, WriteCookie, SeekCookie, CloseCookie};
  FILE* file = ::fopencookie(stream.get(), stdioMode, functions);
  // On failure, `stream` still owns the TextStream and deletes it on return.
  if (file != nullptr) (void)stream.release();  // now owned by the FILE (see CloseCookie)
  return file;
}

}  // namespace platform::files
