// The entry point of a program built on the framework: the application
// object's life, as Windows starts an MFC program. The command line is not
// passed on (the program reads none).
#include "afxwin.h"

int main() {
  static WCHAR commandLine[] = L"";
  return AfxWinMain(nullptr, nullptr, commandLine, SW_SHOWNORMAL);
}
