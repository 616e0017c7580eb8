// Byte-exact reads and writes of a test's INI file on the machine's C: drive.
#pragma once

#include <platform/crt_files.h>

#include <cstdio>
#include <string>

namespace ini_test {

inline bool WriteBytes(const wchar_t* path, const std::string& bytes) {
  FILE* file = _wfopen(path, L"wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

inline std::string ReadBytes(const wchar_t* path) {
  FILE* file = _wfopen(path, L"rb");
  if (file == nullptr) return "<missing>";
  std::string bytes;
  char buffer[256];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, read);
  std::fclose(file);
  return bytes;
}

}  // namespace ini_test
