// A program of the machine named by FLASHWRIGHT_MACHINE that creates a named
// mutex as another program of the PC would, and prints what CreateMutexW
// answered: "handle=<0|1> error=<last error>". With "hold" it keeps the
// mutex until its standard input ends (or it is killed).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::wstring name = platform::FromUtf8(argv[1]);
  SetLastError(0xDEADBEEF);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = GetLastError();
  std::printf("handle=%d error=%lu\n", mutex != nullptr ? 1 : 0, static_cast<unsigned long>(error));
  std::fflush(stdout);
  if (argc > 2 && std::strcmp(argv[2], "hold") == 0) {
    while (std::getchar() != EOF) {
    }
  }
  if (mutex != nullptr) CloseHandle(mutex);
  return 0;
}
