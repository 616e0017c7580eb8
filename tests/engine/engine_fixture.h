// A fixture for the operation engine: a fresh configuration model, a drive
// T: of the test's own for package files, the simulated registry's
// Flashwright key emptied, the application's main dialog as owner, without
// a window (its posts land in the test thread's queue), and the debugger
// lines printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FlashwrightApp.h"
#include "FlashwrightDlg.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "OwnedText.h"
#include "RegistryOp.h"
#include "platform/debug_sink.h"
#include "platform/machine_hooks.h"
#include "platform/path_map.h"
#include "test_machine.h"
#include "trace_records.h"

namespace engine_test {

// One message that the object posted.
struct Posted {
  UINT message;
  WPARAM wParam;
  std::wstring text;  // the owned text of lParam; empty for lParam 0
  bool hasText;
  LPARAM lParam = 0;  // the value of a message without a text
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::EnsureMachineLoaded();
    platform::SetDriveMapping(L'T', folder_.Path());
    NandFlashConfig::ResetAll();
    NandFlashConfig::ConfigIni.Clear();
    MessageLanguage = 0;
    ClearRegistry();
    (void)TakePosts();
    platform::debug::ClearCaptured();
  }
  void TearDown() override {
    (void)TakePosts();
    ClearRegistry();
    platform::RemoveDriveMapping(L'T');
  }

  // A new object on the heap, as the shell makes it, owned by the test's
  // windowless owner.
  std::unique_ptr<MPTestOperation> NewOperation() {
    auto operation = std::make_unique<MPTestOperation>();
    operation->m_pOwnerWnd = &dialog_;
    return operation;
  }

  static void ClearRegistry() { (void)RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Flashwright"); }
  static void SetRegistryText(const wchar_t* name, const wchar_t* text) {
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(L"SOFTWARE\\Flashwright"));
    ASSERT_TRUE(registry.Write(name, text));
  }

  static void SetRegistryDword(const wchar_t* name, DWORD value) {
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(L"SOFTWARE\\Flashwright"));
    ASSERT_TRUE(registry.Write(name, value));
  }
  // A DWORD value; -1 when absent or of another type.
  static long long RegistryDword(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = REG_NONE;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Flashwright", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      return -1;
    }
    const LSTATUS result =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD ? value : -1;
  }

  // A text value as the hive holds it; "<absent>" when absent, "<type N>"
  // when stored with another type than REG_SZ.
  static std::wstring RegistryText(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Flashwright", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      return L"<absent>";
    }
    wchar_t text[256] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(text) - sizeof(WCHAR);
    const LSTATUS result =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return L"<absent>";
    if (type != REG_SZ) return L"<type " + std::to_wstring(type) + L">";
    return text;
  }

  void WriteFile(const std::string& relative, const std::string& content) const {
    const auto path = folder_.Path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // A sparse file of `length` bytes, zeros but for `tail` at its end: the
  // size of a huge package file without its disk space.
  void WriteSparseFile(const std::string& relative, std::uintmax_t length,
                       const std::string& tail = {}) const {
    WriteFile(relative, "");
    const auto path = folder_.Path() / relative;
    std::filesystem::resize_file(path, length - tail.size());
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
  }
  void WriteIni(const std::string& relative, const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFile(relative, text);
  }
  // Loads "T:\pkg\config.ini" with the lines as the package's configuration
  // and builds its items.
  void LoadConfig(const std::vector<std::string>& lines) {
    WriteIni("pkg/config.ini", lines);
    ASSERT_TRUE(NandFlashConfig::ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
    ASSERT_TRUE(NandFlashConfig::GenerateConfigInfo(L""));
  }
  const std::filesystem::path& Folder() const { return folder_.Path(); }
  CFlashwrightDlg& Dialog() { return dialog_; }

  // Every message posted to the owner since the last call, in order.
  static std::vector<Posted> TakePosts() {
    std::vector<Posted> posts;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message < WM_USER) continue;
      Posted posted{msg.message, msg.wParam, {}, msg.lParam != 0};
      // Result messages carry an owned text; the others carry plain values.
      if (msg.message == WM_UPDATE_FW_RESULT || msg.message == WM_UPDATE_SPI_RESULT) {
        const ReceivedText received(msg.lParam);
        posted.text = received.Text();
      } else {
        posted.lParam = msg.lParam;
      }
      posts.push_back(posted);
    }
    return posts;
  }

  static std::vector<std::string> Lines() { return test_support::DebugLines(); }
  static bool Logged(const std::string& line) {
    for (const std::string& each : Lines()) {
      if (each == line) return true;
    }
    return false;
  }

 private:
  test_support::TempFolder folder_{"fw-engine"};
  CFlashwrightApp app_;
  CFlashwrightDlg dialog_;
};

// The operation's `count` flash-ID texts as a read-ID leaves them: `id` at
// the listed banks, `empty` elsewhere, no bank checked yet.
inline void SetFlashIds(MPTestOperation& operation,
                        const std::vector<std::pair<int, const wchar_t*>>& ids,
                        const wchar_t* empty = L"00 00 00 00 00 00 00 00", int count = 64) {
  operation.FlashIdList.RemoveAll();
  operation.FlashIdFlags.RemoveAll();
  for (int bank = 0; bank < count; ++bank) {
    const wchar_t* text = empty;
    for (const auto& [at, id] : ids) {
      if (at == bank) text = id;
    }
    operation.FlashIdList.Add(CString(text));
    operation.FlashIdFlags.Add(0);
  }
}

}  // namespace engine_test
