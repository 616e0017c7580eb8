// A fixture for the worker thread's handlers, called in the test's own
// thread as the worker's message loop would call them: the application's
// main dialog without a window (its posts land in the test thread's queue),
// a drive T: of the test's own for the package, the simulated registry's
// Flashwright key present and empty, and the drives of the test machine
// scanned into the worker's list.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "FlashwrightApp.h"
#include "FlashwrightDlg.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "OwnedText.h"
#include "RegistryOp.h"
#include "TestThread.h"
#include "platform/debug_sink.h"
#include "platform/machine_hooks.h"
#include "platform/path_map.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "test_machine.h"
#include "trace_records.h"

namespace worker_test {

// The worker with its handlers reachable, as its message map reaches them.
class Worker : public CTestThread {
 public:
  using CTestThread::OnLlfUpdate;
  using CTestThread::OnScanDevices;
  using CTestThread::OnSelectDevice;
  using CTestThread::OnUpdateDriverMsg;
  using CTestThread::OnUpdateFw;
};

// One message posted to the main window.
struct Posted {
  UINT message;
  WPARAM wParam;
  std::wstring text;  // the owned text of lParam; empty for lParam 0
};

// List positions on the test machine: its two QC1200 NVMe drives, then the
// QC1800 SATA drive and the QC1200 SATA drive.
inline constexpr int kFirstNvme = 0;
inline constexpr int kSecondNvme = 1;
inline constexpr int kFirstSata = 2;
inline constexpr int kListedDrives = 4;

// The NVMe commands a trace record carries, decoded.
inline std::vector<nlohmann::json> TraceCommands(const nlohmann::json& record) {
  nlohmann::json decoded = record.value("decoded", nlohmann::json());
  if (decoded.is_string())
    decoded = nlohmann::json::parse(decoded.get<std::string>(), nullptr, false);
  std::vector<nlohmann::json> commands;
  if (decoded.is_object() && decoded.contains("opcode")) commands.push_back(decoded);
  if (decoded.is_object() && decoded.contains("commands")) {
    for (const auto& command : decoded["commands"]) commands.push_back(command);
  }
  return commands;
}

// A field of a decoded command; all ones when it is missing.
inline DWORD CommandNumber(const nlohmann::json& command, const char* field) {
  const nlohmann::json value = command.value(field, nlohmann::json());
  if (value.is_number()) return value.get<DWORD>();
  if (value.is_string())
    return static_cast<DWORD>(std::stoul(value.get<std::string>(), nullptr, 0));
  return 0xFFFFFFFF;
}

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::EnsureMachineLoaded();
    platform::SetDriveMapping(L'T', folder_.Path());
    NandFlashConfig::ResetAll();
    NandFlashConfig::ConfigIni.Clear();
    NandFlashConfig::ConfigReady = 0;
    ResetRegistryKey();
    app_.m_pMainWnd = &dialog_;
    dialog_.m_strToolDir = L"T:\\";
    dialog_.m_strResDir = L"T:\\Res\\";
    dialog_.m_strLlfDir = L"T:\\Res\\LLF\\";
    dialog_.m_strPackagePath = L"T:\\Flashwright.exe";
    worker_.m_pMainDlg = &dialog_;
    dialog_.m_pTestThread = &worker_;
    worker_.OnScanDevices(0, 0);
    (void)TakePosts();
    platform::debug::ClearCaptured();
  }
  void TearDown() override {
    (void)TakePosts();
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, kFlashwrightRegistryKey);
    platform::RemoveDriveMapping(L'T');
    dialog_.m_pTestThread = nullptr;
    app_.m_pMainWnd = nullptr;
  }

  static void ResetRegistryKey() {
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, kFlashwrightRegistryKey);
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.CreateKey(kFlashwrightRegistryKey));
  }
  static void SetRegistryText(const wchar_t* name, const wchar_t* text) {
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(kFlashwrightRegistryKey));
    ASSERT_TRUE(registry.Write(name, text));
  }
  static void SetRegistryDword(const wchar_t* name, DWORD value) {
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(kFlashwrightRegistryKey));
    ASSERT_TRUE(registry.Write(name, value));
  }
  static DWORD RegistryDword(const wchar_t* name) {
    DWORD value = 0xFFFFFFFF;
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(kFlashwrightRegistryKey)) (void)registry.Read(name, &value);
    return value;
  }
  static CString RegistryText(const wchar_t* name) {
    CString text;
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(kFlashwrightRegistryKey)) (void)registry.Read(name, &text);
    return text;
  }

  // The NVMe drive `device` (its trace key) refuses every vendor read, its
  // system block and its mode among them, until the faults are cleared.
  static void RefuseVendorReads(const char* device) {
    std::string error;
    const auto refuse = sim::FaultRule::FromJson({{"kind", "nvme_status"},
                                                  {"device", device},
                                                  {"nvme_opcode", "0xFA"},
                                                  {"queue", "admin"},
                                                  {"sct", 0},
                                                  {"sc", "0x06"},
                                                  {"nth", 0}},
                                                 &error);
    ASSERT_TRUE(refuse) << error;
    sim::Machine::Current().GetFaults().Add(*refuse);
  }

  void WriteFile(const std::string& relative, const std::string& content) const {
    const auto path = folder_.Path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  void MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(folder_.Path() / relative);
  }
  // A package the QC1200 drives take: the image with the drives' version
  // (same short form) and NAND type, and the four tables, in the folder of
  // the NAND their system block names.
  void WritePackage() const {
    const QrxSSD* device = worker_.DeviceAt(kFirstNvme);
    CString version(device->m_szLlfFwVersion);
    if (version.IsEmpty()) version = CString(device->m_szFwRevision);
    const std::string fileVersion = platform::ToUtf8(version.Left(6).GetString()) + "99";
    std::string image(0x100000, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
    for (const size_t at : {size_t{0x33FC0}, size_t{0xFFFC0}}) image.replace(at, 8, fileVersion);
    for (const size_t at : {size_t{0x33FF8}, size_t{0xFFFF8}}) {
      image.replace(at, 4, std::string(device->m_szFlashType, 4));
    }
    // No feature words: the image declares no features.
    image.replace(0x67FEC, 12, std::string(12, '\0'));
    WriteFile("Res/B47R/bank_imem.ram", image);
    for (const char* table : {"parser_table.bin", "sequencer_table.bin",
                              "parser_sequencer_index_table.bin", "seed_table.bin"}) {
      WriteFile(std::string("Res/B47R/") + table, std::string(512, '\x5A'));
    }
  }

  // Every message posted since the last call, in order; owned texts are
  // taken over and freed.
  static std::vector<Posted> TakePosts() {
    std::vector<Posted> posts;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message < WM_USER) continue;
      Posted posted{msg.message, msg.wParam, {}};
      switch (msg.message) {
        case WM_UPDATE_DEVICE_LIST:
        case WM_SHOW_DEVICE_MESSAGE:
        case WM_SELECT_DEVICE_RESULT:
        case WM_UPDATE_FW_RESULT:
        case WM_UPDATE_SPI_RESULT: {
          const ReceivedText received(msg.lParam);
          posted.text = received.Text();
          break;
        }
        default: break;
      }
      posts.push_back(posted);
    }
    return posts;
  }
  // The posts of one message.
  static std::vector<Posted> Only(const std::vector<Posted>& posts, UINT message) {
    std::vector<Posted> picked;
    for (const Posted& post : posts) {
      if (post.message == message) picked.push_back(post);
    }
    return picked;
  }
  std::wstring UiText(int id) const { return dialog_.GetUiText(id).GetString(); }

  static bool LoggedStart(const std::string& start) {
    for (const std::string& each : test_support::DebugLines()) {
      if (each.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  static bool Logged(const std::string& line) {
    for (const std::string& each : test_support::DebugLines()) {
      if (each == line) return true;
    }
    return false;
  }

  const std::filesystem::path& Folder() const { return folder_.Path(); }

  test_support::TempFolder folder_{"fw-worker"};
  CFlashwrightApp app_;
  CFlashwrightDlg dialog_;
  Worker worker_;
};

}  // namespace worker_test
