// What a test sees of a state file from outside the process that wrote it:
// its bytes, and its inode, which tells a file written in place from one
// replaced by another of the same name.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "win/types.h"

namespace nvme_test {

inline std::vector<BYTE> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline ino_t Inode(const std::filesystem::path& file) {
  struct stat facts {};
  EXPECT_EQ(::stat(file.c_str(), &facts), 0) << file;
  return facts.st_ino;
}

}  // namespace nvme_test
