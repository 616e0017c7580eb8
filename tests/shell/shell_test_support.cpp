#include "shell_test_support.h"

#include <cstdlib>
#include <thread>

#include "FlashwrightApp.h"
#include "MessageText.h"
#include "platform/clock.h"
#include "qt_sanitizer_suppressions.h"
#include "test_machine.h"

namespace shell_test {
namespace {

constexpr int kDriveList = 1001;
constexpr int kStatusLine = 1004;

// By default only another vendor's system drive: the program's scans find
// no drive of the maker's, so the window shows the empty list.
// SHELL_TESTS_DRIVES names a machine template with the maker's drives.
const std::filesystem::path machine = test_support::SelectMachine(
    DrivesMachine().empty() ? "foreign-only" : DrivesMachine(), [](nlohmann::json& m) {
      if (std::getenv("SHELL_TESTS_CHINESE") != nullptr) m["os"]["ui_language"] = "0x0804";
    });

}  // namespace

bool ChineseMachine() { return std::getenv("SHELL_TESTS_CHINESE") != nullptr; }

std::string DrivesMachine() {
  const char* name = std::getenv("SHELL_TESTS_DRIVES");
  return name != nullptr ? name : "";
}

std::filesystem::path ProgramFolder() {
  return machine / "drive_c" / "Program Files" / "Flashwright";
}

namespace {

// Reads the value's type and up to 4 bytes of its data; false when absent.
bool QueryValue(const wchar_t* name, DWORD* type, DWORD* data, DWORD* size) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Flashwright", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  *size = sizeof(*data);
  const LSTATUS result =
      RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(data), size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS || result == ERROR_MORE_DATA;
}

}  // namespace

DWORD RegistryValueType(const wchar_t* name) {
  DWORD type = REG_NONE;
  DWORD data = 0;
  DWORD size = 0;
  return QueryValue(name, &type, &data, &size) ? type : REG_NONE;
}

std::optional<DWORD> RegistryDword(const wchar_t* name) {
  DWORD type = REG_NONE;
  DWORD data = 0;
  DWORD size = 0;
  if (!QueryValue(name, &type, &data, &size) || type != REG_DWORD || size != sizeof(data)) {
    return std::nullopt;
  }
  return data;
}

bool WaitFor(const std::function<bool()>& done, unsigned machineMs) {
  const ULONGLONG start = platform::clock::MillisecondsSinceBoot();
  while (!done()) {
    if (platform::clock::MillisecondsSinceBoot() - start >= machineMs) return done();
    Sleep(1);
  }
  return true;
}

platform::gui::ControlState Control(HWND dialog, int id) {
  for (const auto& control : platform::gui::ReadWindow(dialog).controls) {
    if (control.id == id) return control;
  }
  return {};
}

bool ListSelected(HWND dialog, std::size_t entries) {
  const platform::gui::ControlState list = Control(dialog, kDriveList);
  return list.items.size() >= entries && list.selection >= 0;
}

ProgramRun RunProgram(const std::function<void(CFlashwrightDlg&, HWND)>& script) {
  CFlashwrightApp app;
  std::thread driver([&script] {
    CFlashwrightDlg* dialog = nullptr;
    HWND window = nullptr;
    WaitFor([&] {
      dialog = static_cast<CFlashwrightDlg*>(AfxGetMainWnd());
      window = dialog != nullptr ? dialog->GetSafeHwnd() : nullptr;
      return window != nullptr && ::IsWindow(window);
    });
    if (window == nullptr) return;
    // The first scan is answered when the status line shows it or the list
    // shows its drives, one of them selected.
    WaitFor([&] {
      const auto status = Control(window, kStatusLine);
      return (status.shown && !status.text.empty()) || ListSelected(window);
    });
    script(*dialog, window);
  });
  ProgramRun run;
  run.exitCode = AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
  driver.join();
  run.tablesFreed = true;
  for (wchar_t** table : MessageTables) run.tablesFreed = run.tablesFreed && table == nullptr;
  return run;
}

}  // namespace shell_test
