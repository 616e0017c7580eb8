// A program of the machine named by FLASHWRIGHT_MACHINE that reads the
// machine's clock as Windows software does and prints it: the tick count
// since the machine's boot and the system time (FILETIME), one "name=value"
// per line. The clock tests run it as the next process of a machine. With
// --set-utc FILETIME it first sets the machine's wall clock.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--set-utc") == 0) {
    platform::clock::SetNowUtc(std::strtoull(argv[2], nullptr, 10));
  }
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG utc = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  std::printf("ticks=%llu\nutc=%llu\n", static_cast<unsigned long long>(GetTickCount64()),
              static_cast<unsigned long long>(utc));
  return 0;
}
