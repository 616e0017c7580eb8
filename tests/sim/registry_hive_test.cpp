// The hive on its own: names, persistence, the file's layout, and several
// writers sharing one file (each RegistryHive object stands for a process).
#include "sim/registry_hive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "registry_test_support.h"
#include "winreg.h"

namespace {

using registry_test::Bytes;
using registry_test::TempFolder;

// Root name as the hive spells it; every returned path begins with it.
constexpr wchar_t kCu[] = L"HKEY_CURRENT_USER";

// Reads the whole file and parses it. nlohmann's parse throws on malformed text, so this is used
// only on files the hive wrote.
nlohmann::json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

class RegistryHiveTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  // Members initialise in declaration order, so folder_ exists before file_ is built from its
  // path.
  std::filesystem::path file_ = folder_.Path() / "registry.json";
};

TEST_F(RegistryHiveTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  sim::RegistryHive hive(file_);
  std::wstring path;
  bool created = false;
  // The trailing backslash is dropped. A later create or open in another case finds the same key
  // and returns its first spelling.
  ASSERT_EQ(hive.CreateKey(kCu, L"Software\\Flashwright\\", &path, &created), ERROR_SUCCESS);
  EXPECT_TRUE(created);
  EXPECT_EQ(path, L"HKEY_CURRENT_USER\\Software\\Flashwright");

  ASSERT_EQ(hive.OpenKey(L"hkey_current_user", L"SOFTWARE\\FLASHWRIGHT", &path), ERROR_SUCCESS);
  EXPECT_EQ(path, L"HKEY_CURRENT_USER\\Software\\Flashwright");
  ASSERT_EQ(hive.CreateKey(kCu, L"SOFTWARE\\flashwright", &path, &created), ERROR_SUCCESS);
  EXPECT_FALSE(created);

  ASSERT_EQ(hive.SetValue(path, L"", L"DriverName", REG_BINARY, {1}), ERROR_SUCCESS);
  // A second set in another case replaces the data but keeps the first name.
  ASSERT_EQ(hive.SetValue(path, L"", L"DRIVERNAME", REG_BINARY, {2}), ERROR_SUCCESS);
  sim::RegistryKeySnapshot snapshot;
  ASSERT_EQ(hive.ReadKey(path, L"", &snapshot), ERROR_SUCCESS);
  ASSERT_EQ(snapshot.values.size(), 1u);
  EXPECT_EQ(snapshot.values[0].name, L"DriverName");
  EXPECT_EQ(snapshot.values[0].data, Bytes({2}));
}

TEST_F(RegistryHiveTest, RefusesBadPathsAndMissingKeys) {
  sim::RegistryHive hive(file_);
  std::wstring path;
  bool created = false;
  const struct {
    const wchar_t* base;
    std::wstring subPath;
    LONG expected;
  } cases[] = {
      {kCu, L"\\Software", ERROR_BAD_PATHNAME},
      {kCu, L"Software\\\\X", ERROR_BAD_PATHNAME},
      {kCu, std::wstring(256, L'k'), ERROR_INVALID_PARAMETER},
      {L"HKEY_CURRENT_USER\\Gone", L"X", ERROR_KEY_DELETED},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hive.CreateKey(c.base, c.subPath, &path, &created), c.expected) << c.subPath;
  }
  EXPECT_EQ(hive.CreateKey(kCu, std::wstring(255, L'k'), &path, &created), ERROR_SUCCESS);
  EXPECT_EQ(hive.OpenKey(kCu, L"Missing", &path), ERROR_FILE_NOT_FOUND);
  // Root keys cannot be deleted.
  EXPECT_EQ(hive.DeleteKey(L"HKEY_CURRENT_USER", L""), ERROR_ACCESS_DENIED);  // a root stays
}

TEST_F(RegistryHiveTest, WhatOneObjectWritesTheNextReads) {
  {
    sim::RegistryHive writer(file_);
    std::wstring path;
    bool created = false;
    ASSERT_EQ(writer.CreateKey(kCu, L"SOFTWARE\\Flashwright", &path, &created), ERROR_SUCCESS);
    ASSERT_EQ(writer.SetValue(path, L"", L"RebootCount", REG_DWORD, {3, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(writer.SetValue(path, L"", L"Blob", REG_BINARY, {0xDE, 0xAD}), ERROR_SUCCESS);
  }
  // A new object on the same file must see values written by the previous one, whatever the case
  // of the lookup.
  sim::RegistryHive reader(file_);
  sim::RegistryValue value;
  ASSERT_EQ(reader.QueryValue(kCu, L"software\\flashwright", L"rebootcount", &value),
            ERROR_SUCCESS);
  EXPECT_EQ(value.type, REG_DWORD);
  EXPECT_EQ(value.data, Bytes({3, 0, 0, 0}));
  ASSERT_EQ(reader.QueryValue(kCu, L"SOFTWARE\\Flashwright", L"Blob", &value), ERROR_SUCCESS);
  EXPECT_EQ(value.type, REG_BINARY);
  EXPECT_EQ(value.data, Bytes({0xDE, 0xAD}));
}

TEST_F(RegistryHiveTest, FileHoldsTextAsUtf16LeBesideReadableText) {
  sim::RegistryHive hive(file_);
  std::wstring path;
  bool created = false;
  ASSERT_EQ(hive.CreateKey(kCu, L"SOFTWARE\\Flashwright", &path, &created), ERROR_SUCCESS);
  // U+56FA U+4EF6 and U+1F600 (a surrogate pair in UTF-16), then the terminator.
  std::vector<BYTE> text = {0xFA, 0x56, 0xF6, 0x4E, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00};
  ASSERT_EQ(hive.SetValue(path, L"", L"固件", REG_SZ, text), ERROR_SUCCESS);
  ASSERT_EQ(hive.SetValue(path, L"", L"List", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}),
            ERROR_SUCCESS);
  ASSERT_EQ(hive.SetValue(path, L"", L"Count", REG_DWORD, {0x10, 0x27, 0, 0}), ERROR_SUCCESS);

  // Keys nest as root, keys, name, keys, name. Values form an array in insertion order.
  nlohmann::json key =
      ReadJson(file_)["HKEY_CURRENT_USER"]["keys"]["SOFTWARE"]["keys"]["Flashwright"];
  const nlohmann::json& values = key["values"];
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0]["name"], "固件");
  EXPECT_EQ(values[0]["type"], "REG_SZ");
  // Raw bytes are written as lowercase hex. A readable UTF-8 text or string array is written
  // beside them.
  EXPECT_EQ(values[0]["data"], "fa56f64e3dd800de0000");
  EXPECT_EQ(values[0]["text"], "固件\xF0\x9F\x98\x80");
  EXPECT_EQ(values[1]["type"], "REG_MULTI_SZ");
  EXPECT_EQ(values[1]["text"], nlohmann::json::array({"a", "b"}));
  EXPECT_EQ(values[1]["data"],
            "6100000062000000"
            "0000");
  // DWORD bytes 10 27 00 00 are 0x2710, shown as the number 10000.
  EXPECT_EQ(values[2]["value"], 10000);
}

TEST_F(RegistryHiveTest, HandWrittenValuesWithoutBytesAreRead) {
  std::ofstream(file_) << R"({"HKEY_LOCAL_MACHINE": {"keys": {"Cfg": {"values": [
      {"name": "Mode", "type": "REG_SZ", "text": "fast"},
      {"name": "Level", "type": "REG_DWORD", "value": 258},
      {"name": "Odd", "type": "REG_0x20", "data": "01"}]}}}})";
  sim::RegistryHive hive(file_);
  sim::RegistryValue value;
  ASSERT_EQ(hive.QueryValue(L"HKEY_LOCAL_MACHINE", L"Cfg", L"Mode", &value), ERROR_SUCCESS);
  // A value with only text is stored as UTF-16LE with a terminator. A value of 258 becomes 02 01
  // 00 00, and REG_0x20 names type 0x20.
  EXPECT_EQ(value.data, Bytes({'f', 0, 'a', 0, 's', 0, 't', 0, 0, 0}));
  ASSERT_EQ(hive.QueryValue(L"HKEY_LOCAL_MACHINE", L"Cfg", L"Level", &value), ERROR_SUCCESS);
  EXPECT_EQ(value.data, Bytes({2, 1, 0, 0}));
  ASSERT_EQ(hive.QueryValue(L"HKEY_LOCAL_MACHINE", L"Cfg", L"Odd", &value), ERROR_SUCCESS);
  EXPECT_EQ(value.type, 0x20u);
}

TEST_F(RegistryHiveTest, DamagedFileIsRefusedAndNotOverwritten) {
  const std::string damaged = "{\"HKEY_CURRENT_USER\": {\"keys\": ";
  std::ofstream(file_) << damaged;
  sim::RegistryHive hive(file_);
  std::wstring path;
  bool created = false;
  // A truncated file gives ERROR_BADDB for reads and writes, and the file's text is left as it
  // was.
  EXPECT_EQ(hive.OpenKey(kCu, L"", &path), ERROR_BADDB);
  EXPECT_EQ(hive.CreateKey(kCu, L"X", &path, &created), ERROR_BADDB);
  std::ifstream in(file_);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), damaged);
}

TEST_F(RegistryHiveTest, EachWriterSeesTheOthersChanges) {
  sim::RegistryHive first(file_);
  sim::RegistryHive second(file_);
  std::wstring path;
  bool created = false;
  // Each object must see the other's latest changes, so neither write overwrites the other's
  // value.
  ASSERT_EQ(first.CreateKey(kCu, L"K", &path, &created), ERROR_SUCCESS);
  ASSERT_EQ(second.SetValue(path, L"", L"FromSecond", REG_BINARY, {2}), ERROR_SUCCESS);
  ASSERT_EQ(first.SetValue(path, L"", L"FromFirst", REG_BINARY, {1}), ERROR_SUCCESS);
  ASSERT_EQ(second.DeleteValue(path, L"", L"FromSecond"), ERROR_SUCCESS);

  sim::RegistryKeySnapshot seen;
  ASSERT_EQ(first.ReadKey(path, L"", &seen), ERROR_SUCCESS);
  ASSERT_EQ(seen.values.size(), 1u);
  EXPECT_EQ(seen.values[0].name, L"FromFirst");
}

TEST_F(RegistryHiveTest, ConcurrentWritersLoseNoUpdate) {
  constexpr int kValuesPerWriter = 40;
  auto writer = [this](const std::wstring& prefix) {
    // Each thread has its own object on one file. All 80 values must survive, so interleaved
    // writes cannot drop one another's updates.
    sim::RegistryHive hive(file_);  // its own view of the file, as another process
    for (int i = 0; i < kValuesPerWriter; ++i) {
      EXPECT_EQ(
          hive.SetValue(kCu, L"", prefix + std::to_wstring(i), REG_BINARY, {static_cast<BYTE>(i)}),
          ERROR_SUCCESS);
    }
  };
  std::thread a(writer, L"a");
  std::thread b(writer, L"b");
  a.join();
  b.join();
  sim::RegistryKeySnapshot snapshot;
  ASSERT_EQ(sim::RegistryHive(file_).ReadKey(kCu, L"", &snapshot), ERROR_SUCCESS);
  EXPECT_EQ(snapshot.values.size(), 2u * kValuesPerWriter);
}

}  // namespace
