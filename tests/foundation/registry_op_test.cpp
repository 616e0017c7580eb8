/*
 * Tests RegistryOp against the HKEY_CURRENT_USER registry, checking its return values, the bytes
 * the simulated hive keeps and the exact debug lines it logs. Each test works under its own key,
 * named after the test, which SetUp deletes before the test runs. The tests open that key with
 * OpenKey before any read, write or listing. Failures are checked through the Win32 codes in the
 * logged lines: 2 for a missing key or value, 234 for more data, 259 for no more items and 6 for
 * an invalid handle.
 */
#include "RegistryOp.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/debug_sink.h"
#include "platform/text.h"
#include "sim/registry_hive.h"
#include "trace_records.h"

namespace {

// The parent of every test's key; Key appends the running test's name to it.
constexpr wchar_t kBase[] = L"SOFTWARE\\FlashwrightTests\\RegistryOp";

class RegistryOpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, Key().c_str());
    // Clears the captured debug output so that Logged matches only lines from this test.
    platform::debug::ClearCaptured();
  }
  std::wstring Key() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // For ValuesRoundTrip this gives kBase + L"\\ValuesRoundTrip".
    return std::wstring(kBase) + L"\\" + platform::FromUtf8(info->name());
  }
  // The bytes the hive keeps for a value (text as UTF-16LE, as Windows).
  std::vector<BYTE> Stored(const wchar_t* name) const {
    sim::RegistryValue value;
    const LONG result =
        sim::CurrentRegistry().hive->QueryValue(L"HKEY_CURRENT_USER", Key(), name, &value);
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_EQ(result, ERROR_SUCCESS);
    return value.data;
  }
  // A match needs the whole line, including its trailing "\n".
  static bool Logged(const std::string& line) {
    for (const std::string& text : test_support::DebugLines()) {
      if (text == line) return true;
    }
    return false;
  }
};

// The inner scope destroys the RegistryOp before RegOpenKeyExW checks the key, so the key is shown
// to outlive the object that created it.
TEST_F(RegistryOpTest, OpenKeyCreatesAMissingKey) {
  {
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(Key().c_str()));
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Key().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

// The path has 33 characters, so its REG_SZ data is (33 + 1) * 2 = 68 bytes.
TEST_F(RegistryOpTest, ValuesRoundTrip) {
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(Key().c_str()));
  ASSERT_TRUE(registry.Write(L"DeviceState", DWORD{3}));
  ASSERT_TRUE(registry.Write(L"RebootCount", -2));
  ASSERT_TRUE(registry.Write(L"PackagePath", L"C:\\Program Files\\Flashwright\\Res\\"));
  DWORD state = 0;
  int count = 0;
  CString path;
  ASSERT_TRUE(registry.Read(L"DeviceState", &state));
  ASSERT_TRUE(registry.Read(L"RebootCount", &count));
  ASSERT_TRUE(registry.Read(L"PackagePath", &path));
  EXPECT_EQ(state, 3u);
  EXPECT_EQ(count, -2);
  EXPECT_EQ(std::wstring(path.GetString()), L"C:\\Program Files\\Flashwright\\Res\\");
  EXPECT_TRUE(registry.VerifyValue(L"PackagePath"));
  // The text is stored as Windows stores REG_SZ: UTF-16LE with its terminator.
  EXPECT_EQ(Stored(L"PackagePath").size(), (33u + 1) * 2);
}

// A failed Read leaves the caller's output as it was: 77 and "kept" survive.
TEST_F(RegistryOpTest, AMissingValueFailsLeavesTheOutputAndLogsTheCode) {
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(Key().c_str()));
  DWORD value = 77;
  CString text(L"kept");
  EXPECT_FALSE(registry.Read(L"Missing", &value));
  EXPECT_FALSE(registry.Read(L"Missing", &text));
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(std::wstring(text.GetString()), L"kept");
  EXPECT_TRUE(Logged("RegistryOp::Read -> Missing Error return: 2\n"));
  EXPECT_FALSE(registry.VerifyValue(L"Missing"));
  EXPECT_TRUE(Logged("RegistryOp::VerifyValue -> Missing Error return: 2\n"));
}

// The limit falls between 249 characters, which read back whole, and 250, which fail with 234.
TEST_F(RegistryOpTest, StringReadsKeepTheirLimitAndEndWhereTheDataEnds) {
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(Key().c_str()));
  const std::wstring fits(249, L'x');
  const std::wstring tooLong(250, L'y');
  ASSERT_TRUE(registry.Write(L"Fits", fits.c_str()));
  ASSERT_TRUE(registry.Write(L"TooLong", tooLong.c_str()));
  CString text;
  ASSERT_TRUE(registry.Read(L"Fits", &text));
  EXPECT_EQ(text.GetLength(), 249);
  EXPECT_FALSE(registry.Read(L"TooLong", &text));
  EXPECT_TRUE(Logged("RegistryOp::Read -> TooLong Error return: 234\n"));
  // A value stored without a terminator (REG_LINK keeps what it is given).
  const wchar_t link[] = {L'a', L'b', L'c'};
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Key().c_str(), 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  // The data is 6 bytes with no terminator, yet Read still gives "abc": it stops where the data
  // ends.
  ASSERT_EQ(
      RegSetValueExW(key, L"Bare", 0, REG_LINK, reinterpret_cast<const BYTE*>(link), sizeof(link)),
      ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_TRUE(registry.Read(L"Bare", &text));
  EXPECT_EQ(std::wstring(text.GetString()), L"abc");
}

TEST_F(RegistryOpTest, MultiStringsAreStoredAsWindowsStoresThem) {
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(Key().c_str()));
  CStringArray written;
  written.Add(L"a");
  written.Add(L"b");
  ASSERT_TRUE(registry.Write(L"Pair", written));
  // These are 5 UTF-16LE units: a, NUL, b, NUL and the list's closing NUL.
  EXPECT_EQ(Stored(L"Pair"), (std::vector<BYTE>{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
  CStringArray read;
  ASSERT_TRUE(registry.Read(L"Pair", &read));
  ASSERT_EQ(read.GetSize(), 2);
  EXPECT_EQ(std::wstring(read[0].GetString()), L"a");
  EXPECT_EQ(std::wstring(read[1].GetString()), L"b");
  // A plain string holds no NUL before its last character: nothing is read.
  ASSERT_TRUE(registry.Write(L"Plain", L"abc"));
  CStringArray none;
  // A multi-string Read of "abc" finds no string to take, fails and leaves the array empty.
  EXPECT_FALSE(registry.Read(L"Plain", &none));
  EXPECT_EQ(none.GetSize(), 0);
}

TEST_F(RegistryOpTest, AMultiStringOverItsBufferIsRefusedAndNothingIsWritten) {
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(Key().c_str()));
  CStringArray exact;  // 2043 characters with their NULs: the most that fits
  exact.Add(CString(std::wstring(1000, L'p').c_str()));
  exact.Add(CString(std::wstring(1041, L'q').c_str()));
  EXPECT_TRUE(registry.Write(L"Exact", exact));
  CStringArray over;
  over.Add(CString(std::wstring(1000, L'p').c_str()));
  over.Add(CString(std::wstring(1042, L'q').c_str()));
  // This has one character more than Exact (1001 + 1043 = 2044 with NULs), so Write refuses it.
  EXPECT_FALSE(registry.Write(L"Over", over));
  EXPECT_TRUE(Logged("RegistryOp::Write -> Buffer too small\n"));
  // Proves that the refused Write stored nothing.
  EXPECT_FALSE(registry.VerifyValue(L"Over"));
}

TEST_F(RegistryOpTest, SubKeysAreListedEachOnALineAndTheEndIsLogged) {
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(Key().c_str()));
  // The subkeys are created out of order; the listing below gives them case-insensitively sorted.
  for (const wchar_t* name : {L"Beta", L"alpha", L"Gamma"}) {
    RegistryOp child(HKEY_CURRENT_USER);
    ASSERT_TRUE(child.CreateKey((Key() + L"\\" + name).c_str()));
  }
  CString text;
  ASSERT_TRUE(registry.EnumSubKeys(text));
  // Each name is followed by "\r\n", and the listing ends when enumeration returns 259.
  EXPECT_EQ(std::wstring(text.GetString()), L"alpha\r\nBeta\r\nGamma\r\n");
  EXPECT_TRUE(Logged("RegistryOp::EnumSubKeyWithIndex -> Error return: 259\n"));
  EXPECT_TRUE(registry.DeleteKey(L"alpha"));
  // Deleting the same subkey again fails with 2.
  EXPECT_FALSE(registry.DeleteKey(L"alpha"));
  EXPECT_TRUE(Logged("RegistryOp::DeleteKey -> Error return: 2\n"));
  EXPECT_TRUE(registry.DeleteKeyTree(L"Beta"));
}

TEST_F(RegistryOpTest, ValuesAreListedAsText) {
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(Key().c_str()));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Key().c_str(), 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  const BYTE binary[] = {0xF0, 0x01, 0xAB};
  const DWORD dword = 0xFFFFFFFE;
  const ULONGLONG qword = 18000000000000000000ULL;
  const wchar_t multi[] = L"a\0b\0";
  ASSERT_EQ(RegSetValueExW(key, L"None", 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);
  // The 4 WCHARs include the terminator.
  ASSERT_EQ(RegSetValueExW(key, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"),
                           4 * sizeof(WCHAR)),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, L"Bytes", 0, REG_BINARY, binary, sizeof(binary)), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword),
                           sizeof(dword)),
            ERROR_SUCCESS);
  // The 5 WCHARs are a, NUL, b, NUL and the literal's own terminator.
  ASSERT_EQ(RegSetValueExW(key, L"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi),
                           5 * sizeof(WCHAR)),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, L"Big", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&qword),
                           sizeof(qword)),
            ERROR_SUCCESS);
  RegCloseKey(key);

  struct Row {
    const wchar_t* name;
    DWORD type;
    const wchar_t* listed;   // EnumValues
    const wchar_t* indexed;  // EnumValueWithIndex
  };
  // The rows follow the order in which the values were set, which this test takes as the
  // enumeration order. The listing shows REG_BINARY as its first byte signed (0xF0 → -16) and the
  // index read as hex pairs, each followed by a space. REG_DWORD is shown signed (0xFFFFFFFE →
  // -2), REG_QWORD unsigned, and REG_MULTI_SZ with a tab after each string.
  const Row rows[] = {
      {L"None", REG_NONE, L"", L""},
      {L"Text", REG_SZ, L"abc", L"abc"},
      {L"Bytes", REG_BINARY, L"-16", L"f0 01 ab "},
      {L"Number", REG_DWORD, L"-2", L"-2"},
      {L"List", REG_MULTI_SZ, L"a\tb\t", L"a\tb\t"},
      {L"Big", REG_QWORD, L"18000000000000000000", L"18000000000000000000"},
  };
  RegistryValueInfo listed[8];
  // With room for 8, the call returns the number of values actually filled: 6.
  ASSERT_EQ(registry.EnumValues(listed, 8), 6u);
  // One record reused for every index: each read replaces what it held.
  RegistryValueInfo one;
  for (DWORD i = 0; i < 6; ++i) {
    SCOPED_TRACE(platform::ToUtf8(rows[i].name));
    EXPECT_EQ(std::wstring(listed[i].name.GetString()), rows[i].name);
    EXPECT_EQ(listed[i].type, rows[i].type);
    EXPECT_EQ(std::wstring(listed[i].text.GetString()), rows[i].listed);
    ASSERT_TRUE(registry.EnumValueWithIndex(i, one));
    EXPECT_EQ(std::wstring(one.text.GetString()), rows[i].indexed);
  }
  // Index 6 is past the last value, so the call fails with 259.
  EXPECT_FALSE(registry.EnumValueWithIndex(6, one));
  EXPECT_TRUE(Logged("RegistryOp::EnumValueWithIndex -> Error return: 259\n"));
  // The listing stops at the caller's capacity.
  RegistryValueInfo two[2];
  // A capacity of 2 stops the listing after two records even though six values exist.
  EXPECT_EQ(registry.EnumValues(two, 2), 2u);
  // A record for every value of the key: each is filled, and the end of the
  // list is met and logged as in any listing.
  RegistryValueInfo every[6];
  // Clears the output so that the 259 checked below comes from this listing alone.
  platform::debug::ClearCaptured();
  // This overload takes no capacity: it writes one record per value in the key, so the array must
  // hold all six.
  registry.EnumValues(every);
  for (DWORD i = 0; i < 6; ++i) {
    EXPECT_EQ(std::wstring(every[i].name.GetString()), rows[i].name);
    EXPECT_EQ(std::wstring(every[i].text.GetString()), rows[i].listed);
  }
  EXPECT_TRUE(Logged("RegistryOp::EnumValues -> Error return: 259\n"));
  // Without an open key there is no count of values: nothing is listed.
  RegistryOp closed(HKEY_CURRENT_USER);
  RegistryValueInfo untouched;
  untouched.name = L"kept";
  // The object has no open key, so the count of values fails with 6 and the record keeps "kept".
  closed.EnumValues(&untouched);
  EXPECT_EQ(std::wstring(untouched.name.GetString()), L"kept");
  EXPECT_TRUE(Logged("RegistryOp::EnumValues -> Error return: 6\n"));
  CStringArray names;
  ASSERT_TRUE(registry.EnumValueNames(names));
  EXPECT_EQ(names.GetSize(), 6);
  EXPECT_TRUE(registry.DeleteValue(L"Big"));
  // The second delete of "Big" fails with 2 because the value is already gone.
  EXPECT_FALSE(registry.DeleteValue(L"Big"));
  EXPECT_TRUE(Logged("RegistryOp::DeleteValue -> Error return: 2\n"));
}

}  // namespace
