// Whole-file reads and writes for the files of the machine folder's state:
// a read takes the file in one piece, a write replaces the file atomically
// (a reader never sees half of it, a crash leaves the old or the new one).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace sim {

[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path,
                                       std::span<const BYTE> bytes);
// A small JSON file written over in place, kept open from one write to the
// next so that a write costs one system call to look at the file and one
// to write it, not a path lookup, an open and a close as well.
class JsonFileInPlace {
 public:
  explicit JsonFileInPlace(std::filesystem::path path) : path_(std::move(path)) {}
  ~JsonFileInPlace() { Forget(); }
  JsonFileInPlace(const JsonFileInPlace&) = delete;
  JsonFileInPlace& operator=(const JsonFileInPlace&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
  // Writes a JSON text (ending in a newline) over the file. A text of at
  // most a page goes out in one write at the file's start, which a killed
  // process cannot leave half done; when it is shorter than the file,
  // spaces before its newline fill it to the file's length (a JSON reader
  // skips them). A longer text replaces the file atomically.
  [[nodiscard]] bool Write(std::string_view text);
  // Lets go of the open file: another process may have replaced it, so the
  // next write opens the file the name holds then, and looks at its length.
  void Forget();
  // The file's length as its reader found it (0: no file); the writes after
  // it need not look. Only for a caller that holds the file against every
  // other writer from the read on.
  void KnowLength(std::size_t length) { length_ = length; }

 private:
  static constexpr std::size_t kUnknown = ~std::size_t{0};

  std::filesystem::path path_;
  int fd_ = -1;
  std::size_t length_ = kUnknown;
};
// A byte image of a fixed length kept in a file written over in place, kept
// open from one write to the next: a change writes the 4 KiB pages it
// touched where they lie, not the whole file.
//
// What a reader finds after a writer was killed in the middle of a write:
// the pages go out in one write from a page boundary, which the kernel
// copies a whole page at a time and stops only between two pages, so each
// page holds its old or its new bytes, never a mix.
class ImageFileInPlace {
 public:
  static constexpr std::size_t kPage = 4096;

  explicit ImageFileInPlace(std::filesystem::path path) : path_(std::move(path)) {}
  ~ImageFileInPlace() { Forget(); }
  ImageFileInPlace(const ImageFileInPlace&) = delete;
  ImageFileInPlace& operator=(const ImageFileInPlace&) = delete;

  // Writes the pages of `image` that hold bytes [begin, end) into the file
  // its reader found the image's length. A file that is not there gets the
  // whole image, atomically.
  [[nodiscard]] bool Write(std::span<const BYTE> image, std::size_t begin, std::size_t end);
  // Lets go of the open file: another process may have replaced it.
  void Forget();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Reads all of `bytes` from `offset` of an open file: false when it ends before.
[[nodiscard]] bool ReadAllAt(int fd, std::span<BYTE> bytes, std::size_t offset);
// Writes all of `bytes` at `offset` of an open file.
[[nodiscard]] bool WriteAllAt(int fd, std::span<const BYTE> bytes, std::size_t offset);

// The file's bytes; nullopt when there is no such file or it cannot be read.
[[nodiscard]] std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path);

}  // namespace sim
