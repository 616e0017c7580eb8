// A C stream in the Windows CRT's text mode over a host file: "\n" is
// written as "\r\n" and "\r\n" reads back as "\n".
#pragma once

#include <cstdio>

#include "file_object.h"

namespace platform::files {

// Takes the descriptor; `stdioMode` is the stream's mode without 't'/'b'
// ("r", "w+", ...). Returns nullptr (errno set) on failure.
[[nodiscard]] FILE* OpenTextStream(UniqueFd fd, const char* stdioMode);

}  // namespace platform::files
