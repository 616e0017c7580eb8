// What the shell's tests share: the machine of the test program (English,
// or Chinese when SHELL_TESTS_CHINESE is set), the program's folder on it,
// and a run of the whole application with a script on a thread of its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "FlashwrightDlg.h"
#include "platform/gui_testing.h"

namespace shell_test {

[[nodiscard]] bool ChineseMachine();
// The machine template with the maker's drives (SHELL_TESTS_DRIVES), or
// empty for the machine without them.
[[nodiscard]] std::string DrivesMachine();
// The Linux folder of the program's folder (C:\Program Files\Flashwright\).
[[nodiscard]] std::filesystem::path ProgramFolder();

// A value under HKEY_CURRENT_USER\SOFTWARE\Flashwright as the hive stores
// it: its type (REG_NONE when absent), and its number only when it is a
// REG_DWORD (the program's own reads take any 4 bytes).
[[nodiscard]] DWORD RegistryValueType(const wchar_t* name);
[[nodiscard]] std::optional<DWORD> RegistryDword(const wchar_t* name);

// Waits by the machine clock until `done` holds; false when it never did.
bool WaitFor(const std::function<bool()>& done, unsigned machineMs = 20000);

// The state of one control of the window.
[[nodiscard]] platform::gui::ControlState Control(HWND dialog, int id);

// Whether the drive list holds at least `entries` entries and one of them is
// selected. The program's list handler fills the entries first and selects
// one last; in between it waits for the worker, answering the test's reads
// meanwhile, so a list read before its selection is not yet the one shown.
[[nodiscard]] bool ListSelected(HWND dialog, std::size_t entries = 1);

struct ProgramRun {
  int exitCode = -1;
  bool tablesFreed = false;
};
// Runs the application through AfxWinMain; `script` gets the main dialog
// once its window exists and the first scan has been answered, and ends the
// program by its own means (the run fails after a minute otherwise).
ProgramRun RunProgram(const std::function<void(CFlashwrightDlg&, HWND)>& script);

}  // namespace shell_test
