// Sanitizer suppressions for a test program that runs Qt windows: include
// in exactly one source file of the program.
#pragma once

// Fontconfig keeps its caches until FcFini, which Qt does not call, and
// D-Bus (Qt's accessibility bridge on a display) keeps its connection data:
// not leaks of ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

// Qt is not built with ThreadSanitizer: the locks inside its event queue and
// thread pool are invisible to it, so what crosses them looks unguarded.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\nrace:QEvent::type\n";
}
