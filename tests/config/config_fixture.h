// A fixture for the configuration model: a fresh process-wide state, a drive
// T: of the test's own for the package files it writes, and the debugger
// lines the model printed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NandFlashConfig.h"
#include "platform/debug_sink.h"
#include "platform/machine_hooks.h"
#include "platform/path_map.h"
#include "test_machine.h"
#include "trace_records.h"

namespace config_test {

inline std::string Narrow(const CString& text) { return platform::ToUtf8(text.GetString()); }

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::EnsureMachineLoaded();
    platform::SetDriveMapping(L'T', folder_.Path());
    using namespace NandFlashConfig;
    ResetAll();
    ConfigTemplateIni.Clear();
    ConfigTemplatePath.Empty();
    FwVersionList.RemoveAll();
    FlashIndexList.RemoveAll();
    CurrentFlashIndex = -1;
    CurrentTimeDriveIndex = -1;
    CurrentIcType = 0;
    MessageLanguage = 0;
    FlashTypeValue = 0;
    CurrentFlashVendorNum = 0;
    std::memset(ConfigImage, 0, sizeof(ConfigImage));
    platform::debug::ClearCaptured();
  }
  void TearDown() override { platform::RemoveDriveMapping(L'T'); }

  // Writes a file on T: as it stands (the INI texts use CR LF, as the
  // program writes them).
  void WriteFile(const std::string& relative, const std::string& content) const {
    const auto path = folder_.Path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // Writes an INI file given as lines.
  void WriteIni(const std::string& relative, const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFile(relative, text);
  }
  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(folder_.Path() / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(folder_.Path() / relative);
  }
  const std::filesystem::path& Folder() const { return folder_.Path(); }

  // Loads a configuration with the given "FW_SECTION" lines and builds its items.
  void LoadItems(const std::vector<std::string>& fwSection) {
    std::vector<std::string> lines = {"[FW_SECTION]"};
    lines.insert(lines.end(), fwSection.begin(), fwSection.end());
    WriteIni("pkg/config.ini", lines);
    ASSERT_TRUE(NandFlashConfig::ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
    ASSERT_TRUE(NandFlashConfig::GenerateConfigInfo(L""));
    platform::debug::ClearCaptured();
  }

  static std::vector<std::string> Lines() { return test_support::DebugLines(); }
  static bool Logged(const std::string& line) {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static bool LoggedContaining(const std::string& part) {
    for (const std::string& line : Lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  test_support::TempFolder folder_{"fw-config"};
};

}  // namespace config_test
