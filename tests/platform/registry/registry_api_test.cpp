// Conformance tables of the Reg* functions over a hive in a temp folder.
// Reg functions report through their result only: each call starts from a
// sentinel last error and must leave it as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel_object.h"
#include "platform/text.h"
#include "registry_test_support.h"
#include "sim/registry_hive.h"
#include "sim/trace.h"
#include "win/base.h"
#include "winreg.h"

namespace {

using registry_test::Bytes;
using registry_test::TempFolder;

// Reg writes this before each call and expects to read it back unchanged afterward.
constexpr DWORD kSentinel = 0xDEADBEEF;
// Bytes per UTF-16 code unit. Sizes in these tables are characters times W, so six characters give
// 12 bytes.
constexpr DWORD W = sizeof(WCHAR);

// Runs one Reg* call from the sentinel last error and checks it stayed.
template <class Call>
LONG Reg(Call&& call) {
  // Set just before the call, so only the call itself can change it before the check.
  SetLastError(kSentinel);
  LONG result = call();
  // EXPECT rather than ASSERT: a touched last error is recorded, but the result still returns for
  // the caller's own check.
  EXPECT_EQ(GetLastError(), kSentinel) << "a Reg function touched the last error";
  return result;
}

// Copies the raw code units of the view and adds no terminator. WideBytes(L"abc") gives 6 bytes,
// while a view of length 4 over L"abc" takes in the null and gives 8.
std::vector<BYTE> WideBytes(std::wstring_view text) {
  std::vector<BYTE> bytes(text.size() * W);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// Each test gets a fresh hive file in its own temp folder, installed as the current registry with
// a trace. It also gets key_, open on HKEY_CURRENT_USER\SOFTWARE\Flashwright, which every helper
// writes to.
class RegistryApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new hive file per test, so keys and values from one test never reach another.
    hive_ = std::make_shared<sim::RegistryHive>(folder_.Path() / "registry.json");
    // Routes the Reg* functions to this hive and records their calls into trace_. TearDown
    // detaches it again.
    sim::SetCurrentRegistry({hive_, &trace_});
    key_ = Create(HKEY_CURRENT_USER, L"SOFTWARE\\Flashwright");
    // ASSERT in SetUp stops the test when the fixture key could not be created, since every test
    // works under it.
    ASSERT_NE(key_, nullptr);
  }
  void TearDown() override {
    // Closing key_ here also checks that each test leaves the fixture key's handle valid, even
    // after a test empties the key.
    EXPECT_EQ(RegCloseKey(key_), ERROR_SUCCESS);
    sim::SetCurrentRegistry({});
  }

  // key starts null, so a failed create returns nullptr after the EXPECT has recorded the failure.
  static HKEY Create(HKEY parent, const wchar_t* subKey, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  // Opens with exactly the given rights, for tests that need a handle weaker than key_.
  static HKEY Open(HKEY parent, const wchar_t* subKey, REGSAM access) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(parent, subKey, 0, access, &key), ERROR_SUCCESS);
    return key;
  }
  // Stores exactly the code units of the view. Callers pass views whose length includes L'\0' when
  // they want a terminator stored, as with length 6 for L"Flash".
  void Set(const wchar_t* name, DWORD type, std::wstring_view text) {
    std::vector<BYTE> bytes = WideBytes(text);
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  void SetBinary(const wchar_t* name, DWORD type, const std::vector<BYTE>& bytes) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  // Reads straight from the hive rather than through RegQueryValueExW. Tests can then compare what
  // is kept with what a query hands back.
  std::vector<BYTE> Stored(const wchar_t* name) {
    sim::RegistryValue value;
    // The whole key path goes in the first argument and an empty subkey path in the second.
    EXPECT_EQ(hive_->QueryValue(L"HKEY_CURRENT_USER\\SOFTWARE\\Flashwright", L"", name, &value),
              ERROR_SUCCESS);
    return value.data;
  }

  TempFolder folder_;
  // The trace is given an empty path; the tests read what it gathered through Records().
  sim::Trace trace_{std::filesystem::path{}};
  std::shared_ptr<sim::RegistryHive> hive_;
  HKEY key_ = nullptr;
};

// Four kinds of bad handle: a closed key, a live handle that is not a key, null, and a value never
// issued. Every Reg* function must answer each with ERROR_INVALID_HANDLE.
TEST_F(RegistryApiTest, EveryFunctionRefusesABadHandle) {
  HKEY closed = Create(key_, L"Closed");
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // A real handle-table entry of another object type, so the functions must check the kind of
  // handle, not only whether it exists.
  HANDLE notAKey = platform::RegisterHandle(std::make_shared<platform::KernelObject>());
  const HKEY badKeys[] = {closed, notAKey, nullptr,
                          reinterpret_cast<HKEY>(0x1235) /* never issued */};
  for (HKEY bad : badKeys) {
    HKEY out = nullptr;
    DWORD size = 0;
    DWORD chars = 16;
    WCHAR name[16];
    BYTE data[4] = {};
    EXPECT_EQ(Reg([&] { return RegCloseKey(bad); }), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] { return RegFlushKey(bad); }), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] { return RegOpenKeyExW(bad, L"", 0, KEY_READ, &out); }),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] {
                return RegCreateKeyExW(bad, L"X", 0, nullptr, 0, KEY_READ, nullptr, &out, nullptr);
              }),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] { return RegQueryValueExW(bad, L"V", nullptr, nullptr, nullptr, &size); }),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] { return RegSetValueExW(bad, L"V", 0, REG_BINARY, data, 1); }),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] {
                return RegEnumKeyExW(bad, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
              }),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] {
                return RegEnumValueW(bad, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
              }),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] {
                return RegQueryInfoKeyW(bad, nullptr, nullptr, nullptr, &size, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
              }),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] { return RegDeleteValueW(bad, L"V"); }), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] { return RegDeleteKeyW(bad, L"X"); }), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg([&] { return RegDeleteTreeW(bad, nullptr); }), ERROR_INVALID_HANDLE);
  }
  // The Reg* calls above refused this handle, so it is still open and CloseHandle must succeed.
  EXPECT_TRUE(CloseHandle(notAKey));
  // Closing a predefined key is allowed and leaves it usable.
  EXPECT_EQ(Reg([] { return RegCloseKey(HKEY_CURRENT_USER); }), ERROR_SUCCESS);
  // Opening a subkey through HKEY_CURRENT_USER after closing it shows the predefined key still
  // works.
  EXPECT_EQ(RegCloseKey(Open(HKEY_CURRENT_USER, L"SOFTWARE", KEY_READ)), ERROR_SUCCESS);
}

TEST_F(RegistryApiTest, CreateMakesIntermediateKeysAndTellsWhatItDid) {
  // Counted before, so that both keys opened below are shown released, one of them through
  // CloseHandle.
  const std::size_t handlesBefore = platform::OpenHandleCount();
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(Reg([&] {
              return RegCreateKeyExW(key_, L"A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                     &disposition);
            }),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The same path in lower case. Key names compare without case, so this opens the three keys
  // created above and reports REG_OPENED_EXISTING_KEY.
  ASSERT_EQ(Reg([&] {
              return RegCreateKeyExW(key_, L"a\\b\\c", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                     &disposition);
            }),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_TRUE(CloseHandle(key));  // key handles live in the one handle table
  EXPECT_EQ(platform::OpenHandleCount(), handlesBefore);

  // Opens relative to key_. A trailing backslash and a null subkey both succeed; a missing last
  // part gives ERROR_FILE_NOT_FOUND; a leading backslash gives ERROR_BAD_PATHNAME.
  const struct {
    const wchar_t* subKey;
    LONG expected;
  } opens[] = {
      {L"A\\B", ERROR_SUCCESS},     {L"A\\B\\C\\", ERROR_SUCCESS},
      {nullptr, ERROR_SUCCESS},     {L"A\\Missing", ERROR_FILE_NOT_FOUND},
      {L"\\A", ERROR_BAD_PATHNAME},
  };
  for (const auto& c : opens) {
    // A nonzero marker: a failing open must reset the output to null, which a null start value
    // could not show.
    key = reinterpret_cast<HKEY>(0x1);
    EXPECT_EQ(Reg([&] { return RegOpenKeyExW(key_, c.subKey, 0, KEY_READ, &key); }), c.expected);
    if (c.expected == ERROR_SUCCESS) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(key, nullptr);
    }
  }
  // A null output pointer is refused, as is a nonzero reserved argument in the create below.
  EXPECT_EQ(Reg([&] { return RegOpenKeyExW(key_, L"A", 0, KEY_READ, nullptr); }),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Reg([&] {
              return RegCreateKeyExW(key_, L"A", 1, nullptr, 0, KEY_READ, nullptr, &key, nullptr);
            }),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryApiTest, QueryNegotiatesSizesInCallerCharacters) {
  // The length 6 includes the terminator, so the value holds 6 code units, 12 bytes.
  Set(L"PackagePath", REG_SZ, std::wstring_view(L"Flash", 6));
  const DWORD needed = 6 * W;                     // five characters and the terminator
  ASSERT_EQ(Stored(L"PackagePath").size(), 12u);  // UTF-16LE in the hive

  // Each row says whether a data buffer and a size pointer are passed, the bytes offered, the
  // expected result and the size written back. The needed 12 bytes come back both when only the
  // size is asked and when the buffer is short by even one byte. Data without a size is refused. A
  // null name looks up the default value, which is absent here.
  const struct {
    const wchar_t* name;
    bool withData;
    bool withSize;
    DWORD offered;
    LONG expected;
    DWORD sizeAfter;
  } cases[] = {
      {L"PackagePath", false, true, 0, ERROR_SUCCESS, needed},
      {L"packagepath", true, true, needed, ERROR_SUCCESS, needed},
      {L"PackagePath", true, true, 64 * W, ERROR_SUCCESS, needed},
      {L"PackagePath", true, true, needed - 1, ERROR_MORE_DATA, needed},
      {L"PackagePath", true, true, 0, ERROR_MORE_DATA, needed},
      {L"PackagePath", false, false, 0, ERROR_SUCCESS, 0},
      {L"PackagePath", true, false, 0, ERROR_INVALID_PARAMETER, 0},
      {L"Missing", false, true, 0, ERROR_FILE_NOT_FOUND, 0},
      {nullptr, false, true, 0, ERROR_FILE_NOT_FOUND, 0},
  };
  for (const auto& c : cases) {
    WCHAR buffer[64];
    // Filled with '#' so data copied without its terminator would fail the string compare below.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    DWORD size = c.offered;
    DWORD type = 0xFFFF;
    LONG result = Reg([&] {
      return RegQueryValueExW(key_, c.name, nullptr, &type,
                              c.withData ? reinterpret_cast<BYTE*>(buffer) : nullptr,
                              c.withSize ? &size : nullptr);
    });
    SCOPED_TRACE(testing::Message() << "offered " << c.offered << " data " << c.withData);
    EXPECT_EQ(result, c.expected);
    // Size and type are checked only where the value was found and the arguments accepted.
    if (c.withSize && c.expected != ERROR_FILE_NOT_FOUND && c.expected != ERROR_INVALID_PARAMETER) {
      EXPECT_EQ(size, c.sizeAfter);
      EXPECT_EQ(type, REG_SZ);
    }
    if (result == ERROR_SUCCESS && c.withData) {
      EXPECT_STREQ(buffer, L"Flash");
    }
  }
  // The reserved argument must be null. Any pointer there is refused even when the other arguments
  // are valid.
  DWORD size = 0;
  EXPECT_EQ(
      Reg([&] { return RegQueryValueExW(key_, L"PackagePath", &size, nullptr, nullptr, &size); }),
      ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryApiTest, ValuesKeepTheirTypeAndBytes) {
  // Each row stores callerData as given, then checks the query result and the bytes the hive
  // keeps. These can differ from the input: L"abc" goes in as 6 bytes, then comes back and is kept
  // as 8. Binary, DWORD and big-endian data come back byte for byte.
  const struct {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> callerData;
    std::vector<BYTE> queried;  // what a query returns, in the caller's form
    std::size_t storedBytes;    // what the hive keeps
  } cases[] = {
      {L"Dword", REG_DWORD, Bytes({1, 2, 3, 4}), Bytes({1, 2, 3, 4}), 4},
      {L"Qword", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8}), Bytes({1, 2, 3, 4, 5, 6, 7, 8}), 8},
      {L"Binary", REG_BINARY, Bytes({0xFF, 0, 0x7F}), Bytes({0xFF, 0, 0x7F}), 3},
      {L"None", REG_NONE, {}, {}, 0},
      {L"BigEndian", REG_DWORD_BIG_ENDIAN, Bytes({0, 0, 1, 0}), Bytes({0, 0, 1, 0}), 4},
      // Text without its terminator is stored terminated.
      {L"Unterminated", REG_SZ, WideBytes(L"abc"), WideBytes(std::wstring_view(L"abc", 4)), 8},
      {L"Expand", REG_EXPAND_SZ, WideBytes(L"%TEMP%"), WideBytes(std::wstring_view(L"%TEMP%", 7)),
       14},
      {L"Multi", REG_MULTI_SZ, WideBytes(std::wstring_view(L"a\0bc\0", 6)),
       WideBytes(std::wstring_view(L"a\0bc\0", 6)), 12},
      {L"Chinese", REG_SZ, WideBytes(std::wstring_view(L"固件\U0001F600", 4)),
       WideBytes(std::wstring_view(L"固件\U0001F600", 4)), 10},
      {L"", REG_SZ, WideBytes(std::wstring_view(L"default", 8)),
       WideBytes(std::wstring_view(L"default", 8)), 16},
  };
  for (const auto& c : cases) {
    // Writes every row first; the second loop then reads each one back while all the others exist.
    SetBinary(c.name, c.type, c.callerData);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << testing::PrintToString(std::wstring(c.name)));
    // 64 bytes covers the largest row, 16 bytes, so every query here should succeed.
    BYTE buffer[64] = {};
    DWORD size = sizeof(buffer);
    DWORD type = 0xFFFF;
    ASSERT_EQ(Reg([&] { return RegQueryValueExW(key_, c.name, nullptr, &type, buffer, &size); }),
              ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    // Only the first size bytes count, size being the byte count the query wrote back.
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + size), c.queried);
    EXPECT_EQ(Stored(c.name).size(), c.storedBytes);
  }
  // The default value answers to a null name as well.
  DWORD size = 0;
  EXPECT_EQ(Reg([&] { return RegQueryValueExW(key_, nullptr, nullptr, nullptr, nullptr, &size); }),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 8 * W);
  // A nonzero size with null data gives ERROR_NOACCESS, not ERROR_INVALID_PARAMETER.
  EXPECT_EQ(Reg([&] { return RegSetValueExW(key_, L"V", 0, REG_BINARY, nullptr, 4); }),
            ERROR_NOACCESS);
}

TEST_F(RegistryApiTest, SubkeysEnumerateInCaseInsensitiveOrder) {
  for (const wchar_t* name : {L"beta", L"_under", L"Zeta", L"ALPHA2", L"gamma", L"Alpha"}) {
    EXPECT_EQ(RegCloseKey(Create(key_, name)), ERROR_SUCCESS);
  }
  // Windows compares upper-cased names: '_' sorts after the letters.
  const std::vector<std::wstring> expected = {L"Alpha", L"ALPHA2", L"beta",
                                              L"gamma", L"Zeta",   L"_under"};
  std::vector<std::wstring> seen;
  // Runs until ERROR_NO_MORE_ITEMS. chars is reset to 32 each round because a successful call
  // overwrites it.
  for (DWORD index = 0;; ++index) {
    WCHAR name[32];
    DWORD chars = 32;
    LONG result = Reg([&] {
      return RegEnumKeyExW(key_, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    });
    if (result == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(result, ERROR_SUCCESS);
    // On success chars holds the name's length without the terminator.
    EXPECT_EQ(chars, std::wcslen(name));
    seen.emplace_back(name);
    // With six keys the index reaches 6 at the end. The cap makes an enumeration that never ends
    // fail instead of hang.
    ASSERT_LT(index, 10u);
  }
  EXPECT_EQ(seen, expected);

  WCHAR name[8];
  DWORD chars = 5;  // "Alpha" without room for its terminator
  EXPECT_EQ(
      Reg([&] { return RegEnumKeyExW(key_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr); }),
      ERROR_MORE_DATA);
  // On ERROR_MORE_DATA chars comes back as passed in, 5, not as the 6 needed.
  EXPECT_EQ(chars, 5u);
  chars = 8;
  // A null name buffer is refused even though chars offers room.
  EXPECT_EQ(Reg([&] {
              return RegEnumKeyExW(key_, 0, nullptr, &chars, nullptr, nullptr, nullptr, nullptr);
            }),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryApiTest, ValuesEnumerateInCreationOrderWithCallerSizes) {
  // The lengths include terminators. zeta holds 2 code units and mid holds 5 (a, null, b, null,
  // null), giving 4 and 10 bytes.
  Set(L"zeta", REG_SZ, std::wstring_view(L"z", 2));
  SetBinary(L"Alpha", REG_DWORD, Bytes({7, 0, 0, 0}));
  Set(L"mid", REG_MULTI_SZ, std::wstring_view(L"a\0b\0", 5));
  // Enumeration still reports the first spelling, Alpha, and only three values exist.
  SetBinary(L"ALPHA", REG_DWORD, Bytes({8, 0, 0, 0}));  // a rewrite keeps its place

  const struct {
    const wchar_t* name;
    DWORD type;
    DWORD bytes;
  } expected[] = {
      {L"zeta", REG_SZ, 2 * W}, {L"Alpha", REG_DWORD, 4}, {L"mid", REG_MULTI_SZ, 5 * W}};
  DWORD index = 0;
  for (const auto& e : expected) {
    WCHAR name[16];
    DWORD chars = 16;
    DWORD type = 0;
    // Size 0 with no data buffer asks only for the byte size.
    DWORD size = 0;
    ASSERT_EQ(Reg([&] {
                return RegEnumValueW(key_, index, name, &chars, nullptr, &type, nullptr, &size);
              }),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, e.name);
    EXPECT_EQ(chars, std::wcslen(e.name));
    EXPECT_EQ(type, e.type);
    EXPECT_EQ(size, e.bytes);
    ++index;
  }
  WCHAR name[16];
  DWORD chars = 16;
  EXPECT_EQ(
      Reg([&] { return RegEnumValueW(key_, 3, name, &chars, nullptr, nullptr, nullptr, nullptr); }),
      ERROR_NO_MORE_ITEMS);

  chars = 4;  // "zeta" needs 5 with its terminator
  EXPECT_EQ(
      Reg([&] { return RegEnumValueW(key_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr); }),
      ERROR_MORE_DATA);
  BYTE data[8];
  // One byte short of mid's 10 bytes. The call fails with ERROR_MORE_DATA and reports the 10 it
  // needs.
  DWORD size = 5 * W - 1;
  chars = 16;
  EXPECT_EQ(
      Reg([&] { return RegEnumValueW(key_, 2, name, &chars, nullptr, nullptr, data, &size); }),
      ERROR_MORE_DATA);
  EXPECT_EQ(size, 5 * W);
}

TEST_F(RegistryApiTest, QueryInfoCountsInCallerUnits) {
  // Expected maxima: the longest subkey name, LongerSub, is 9 characters. The longest value name,
  // LongestName, is 11. The largest data, Text, is 11 code units, 22 bytes. Names are counted
  // without terminator and data in bytes.
  EXPECT_EQ(RegCloseKey(Create(key_, L"Sub")), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(Create(key_, L"LongerSub")), ERROR_SUCCESS);
  Set(L"Text", REG_SZ, std::wstring_view(L"0123456789", 11));
  SetBinary(L"LongestName", REG_BINARY, Bytes({1, 2, 3}));

  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
  FILETIME written{};
  ASSERT_EQ(Reg([&] {
              return RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subKeys, &maxSubKey,
                                      nullptr, &values, &maxName, &maxData, nullptr, &written);
            }),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(maxSubKey, 9u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 11u);
  EXPECT_EQ(maxData, 11 * W);
  // Only checks that a last write time was filled in at all.
  EXPECT_NE(written.dwLowDateTime | written.dwHighDateTime, 0u);
}

TEST_F(RegistryApiTest, DeletingKeysAndValues) {
  // parent stays open through the deletes below, to show what a handle to a deleted key still
  // does.
  HKEY parent = Create(key_, L"Parent");
  EXPECT_EQ(RegCloseKey(Create(parent, L"Child\\Grandchild")), ERROR_SUCCESS);
  SetBinary(L"Kept", REG_BINARY, Bytes({1}));

  // The steps run in order, each relying on those before. Parent cannot be deleted while it has
  // Child. The lower-case leaf delete removes only Grandchild. A value deletes once, then is gone.
  // The tree delete removes Parent with Child, and a second tree delete finds nothing.
  const struct {
    const char* what;
    std::function<LONG()> call;
    LONG expected;
  } steps[] = {
      {"key with subkeys", [&] { return RegDeleteKeyW(key_, L"Parent"); }, ERROR_ACCESS_DENIED},
      {"missing key", [&] { return RegDeleteKeyW(key_, L"Nothing"); }, ERROR_FILE_NOT_FOUND},
      {"null subkey", [&] { return RegDeleteKeyW(key_, nullptr); }, ERROR_INVALID_PARAMETER},
      {"leaf", [&] { return RegDeleteKeyExW(parent, L"child\\grandchild", KEY_WOW64_64KEY, 0); },
       ERROR_SUCCESS},
      {"missing value", [&] { return RegDeleteValueW(key_, L"Nothing"); }, ERROR_FILE_NOT_FOUND},
      {"value", [&] { return RegDeleteValueW(key_, L"KEPT"); }, ERROR_SUCCESS},
      {"value again", [&] { return RegDeleteValueW(key_, L"Kept"); }, ERROR_FILE_NOT_FOUND},
      {"tree", [&] { return RegDeleteTreeW(key_, L"Parent"); }, ERROR_SUCCESS},
      {"tree again", [&] { return RegDeleteTreeW(key_, L"Parent"); }, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& step : steps) {
    // Reg also checks that each step leaves the last error untouched.
    EXPECT_EQ(Reg(step.call), step.expected) << step.what;
  }
  // The handle of a deleted key stays open but reaches nothing.
  DWORD size = 0;
  // parent now names a deleted key. Calls through it give ERROR_KEY_DELETED, yet RegCloseKey below
  // still succeeds.
  EXPECT_EQ(Reg([&] { return RegQueryValueExW(parent, L"V", nullptr, nullptr, nullptr, &size); }),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);

  // A null subkey empties the key and keeps it.
  EXPECT_EQ(RegCloseKey(Create(key_, L"X\\Y")), ERROR_SUCCESS);
  SetBinary(L"V", REG_BINARY, Bytes({1}));
  EXPECT_EQ(Reg([&] { return RegDeleteTreeW(key_, nullptr); }), ERROR_SUCCESS);
  // Started at 1, so a call that left them unwritten would fail the sum check.
  DWORD subKeys = 1, values = 1;
  ASSERT_EQ(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys + values, 0u);
}

TEST_F(RegistryApiTest, AccessRightsOfTheHandleApply) {
  EXPECT_EQ(RegCloseKey(Create(key_, L"Existing")), ERROR_SUCCESS);
  SetBinary(L"V", REG_BINARY, Bytes({1}));
  enum Op { kQuery, kSet, kDeleteValue, kEnumKeys, kCreateNew, kOpenExisting, kEmptyTree };
  // KEY_READ allows query, subkey enumeration, and opening an existing subkey through
  // RegCreateKeyExW. It refuses set, value delete, making a new subkey and emptying the tree.
  // KEY_WRITE refuses query and enumeration but allows set and create. The WOW64 view bits leave
  // each outcome as it is without them. GENERIC_READ allows query but not set.
  const struct {
    REGSAM access;
    Op op;
    LONG expected;
  } cases[] = {
      {KEY_READ, kQuery, ERROR_SUCCESS},
      {KEY_READ, kSet, ERROR_ACCESS_DENIED},
      {KEY_READ, kDeleteValue, ERROR_ACCESS_DENIED},
      {KEY_READ, kEnumKeys, ERROR_SUCCESS},
      {KEY_READ, kCreateNew, ERROR_ACCESS_DENIED},
      {KEY_READ, kOpenExisting, ERROR_SUCCESS},
      {KEY_READ, kEmptyTree, ERROR_ACCESS_DENIED},
      {KEY_READ | KEY_WOW64_32KEY, kSet, ERROR_ACCESS_DENIED},
      {KEY_WRITE, kQuery, ERROR_ACCESS_DENIED},
      {KEY_WRITE, kEnumKeys, ERROR_ACCESS_DENIED},
      {KEY_WRITE, kSet, ERROR_SUCCESS},
      {KEY_WRITE, kCreateNew, ERROR_SUCCESS},
      {KEY_ALL_ACCESS | KEY_WOW64_64KEY, kQuery, ERROR_SUCCESS},
      {KEY_ALL_ACCESS | KEY_WOW64_64KEY, kDeleteValue, ERROR_SUCCESS},
      {0x80000000 /* GENERIC_READ */, kQuery, ERROR_SUCCESS},
      {0x80000000 /* GENERIC_READ */, kSet, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    // Restores V each round, since a kDeleteValue row removes it.
    SetBinary(L"V", REG_BINARY, Bytes({1}));
    // A fresh handle to the same key as key_, carrying only the row's rights.
    HKEY key = Open(HKEY_CURRENT_USER, L"SOFTWARE\\Flashwright", c.access);
    BYTE data = 1;
    DWORD size = 1;
    WCHAR name[16];
    DWORD chars = 16;
    HKEY child = nullptr;
    LONG result = Reg([&]() -> LONG {
      switch (c.op) {
        case kQuery: return RegQueryValueExW(key, L"V", nullptr, nullptr, &data, &size);
        case kSet: return RegSetValueExW(key, L"V", 0, REG_BINARY, &data, 1);
        case kDeleteValue: return RegDeleteValueW(key, L"V");
        case kEnumKeys:
          return RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
        case kCreateNew:
          return RegCreateKeyExW(key, L"New", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr);
        case kOpenExisting:
          return RegCreateKeyExW(key, L"Existing", 0, nullptr, 0, KEY_READ, nullptr, &child,
                                 nullptr);
        case kEmptyTree: return RegDeleteTreeW(key, nullptr);
      }
      // Reached only for an op the switch does not handle.
      return ERROR_GEN_FAILURE;
    });
    EXPECT_EQ(result, c.expected) << "access 0x" << std::hex << c.access << " op " << c.op;
    if (child != nullptr) {
      EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Removes New if a kCreateNew row made it, so the next such row creates it afresh. The result
    // is ignored because most rows leave nothing to delete.
    RegDeleteKeyW(key_, L"New");
  }
}

TEST_F(RegistryApiTest, GetValueFiltersTypes) {
  HKEY sub = Create(key_, L"Sub");
  ASSERT_NE(sub, nullptr);
  // Text holds "on" with its terminator: 3 code units, 6 bytes.
  const BYTE four[] = {1, 0, 0, 0};
  const BYTE three[] = {1, 2, 3};
  ASSERT_EQ(RegSetValueExW(sub, L"Dword", 0, REG_DWORD, four, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(sub, L"Bin4", 0, REG_BINARY, four, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(sub, L"Bin3", 0, REG_BINARY, three, 3), ERROR_SUCCESS);
  std::vector<BYTE> text = WideBytes(std::wstring_view(L"on", 3));
  ASSERT_EQ(RegSetValueExW(sub, L"Text", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);

  // RRF_RT_DWORD takes a 4-byte REG_BINARY as well as REG_DWORD, but a 3-byte binary gives
  // ERROR_DATATYPE_MISMATCH. A stored type outside the flags gives ERROR_UNSUPPORTED_TYPE. Flags
  // of 0, or of only RRF_RT_REG_EXPAND_SZ, give ERROR_INVALID_PARAMETER.
  const struct {
    const wchar_t* value;
    DWORD flags;
    LONG expected;
    DWORD size;
  } cases[] = {
      {L"Dword", RRF_RT_REG_DWORD, ERROR_SUCCESS, 4},
      {L"Dword", RRF_RT_DWORD, ERROR_SUCCESS, 4},
      {L"Bin4", RRF_RT_DWORD, ERROR_SUCCESS, 4},
      {L"Bin3", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, 0},
      {L"Bin3", RRF_RT_REG_BINARY, ERROR_SUCCESS, 3},
      {L"Text", RRF_RT_REG_DWORD, ERROR_UNSUPPORTED_TYPE, 0},
      {L"Text", RRF_RT_REG_SZ, ERROR_SUCCESS, 3 * W},
      {L"Text", RRF_RT_ANY, ERROR_SUCCESS, 3 * W},
      {L"Text", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0},
      {L"Text", 0, ERROR_INVALID_PARAMETER, 0},
      {L"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0},
  };
  for (const auto& c : cases) {
    BYTE buffer[32];
    DWORD size = sizeof(buffer);
    // RegGetValueW takes the subkey path itself, so key_ is the parent and the call reaches Sub on
    // its own.
    EXPECT_EQ(
        Reg([&] { return RegGetValueW(key_, L"Sub", c.value, c.flags, nullptr, buffer, &size); }),
        c.expected)
        << testing::PrintToString(std::wstring(c.value)) << " flags 0x" << std::hex << c.flags;
    if (c.expected == ERROR_SUCCESS) {
      EXPECT_EQ(size, c.size);
    }
  }
  BYTE buffer[8];
  // The 0xAA fill shows that RRF_ZEROONFAILURE zeroes all 8 offered bytes when the type does not
  // match.
  std::memset(buffer, 0xAA, sizeof(buffer));
  DWORD size = sizeof(buffer);
  EXPECT_EQ(Reg([&] {
              return RegGetValueW(key_, L"Sub", L"Text", RRF_RT_REG_DWORD | RRF_ZEROONFAILURE,
                                  nullptr, buffer, &size);
            }),
            ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 8), std::vector<BYTE>(8, 0));
}

TEST_F(RegistryApiTest, ChangesPersistAndAreTraced) {
  Set(L"DriverName", REG_SZ, std::wstring_view(L"nvme", 5));
  // A second hive object on the same file. Finding the value through it shows the set reached the
  // file.
  sim::RegistryHive otherProcess(hive_->File());
  sim::RegistryValue value;
  // The path is split differently and spelled in other case than when written, yet the lookup
  // succeeds.
  ASSERT_EQ(otherProcess.QueryValue(L"HKEY_CURRENT_USER", L"software\\flashwright", L"drivername",
                                    &value),
            ERROR_SUCCESS);
  // Kept as UTF-16LE with its terminator, 10 bytes.
  EXPECT_EQ(value.data, Bytes({'n', 0, 'v', 0, 'm', 0, 'e', 0, 0, 0}));

  DWORD size = 0;
  // Not wrapped in Reg: this failing query only has to leave a trace record.
  EXPECT_EQ(RegQueryValueExW(key_, L"Missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  // Finds any record whose type, op, full key path, value name and result all match. The key path
  // is compared in the spelling it was created with, the value name as the caller spelled it.
  auto traced = [this](const std::string& op, const std::string& valueName, LONG result) {
    for (const nlohmann::json& record : trace_.Records()) {
      if (record.value("type", "") == "registry" && record.value("op", "") == op &&
          record.value("key", "") == "HKEY_CURRENT_USER\\SOFTWARE\\Flashwright" &&
          record.value("value", "") == valueName && record.value("result", -1) == result) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(traced("set", "DriverName", ERROR_SUCCESS));
  EXPECT_TRUE(traced("query", "Missing", ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryApiTest, AnsiFunctionsConvertThroughTheCodePage) {
  // The ANSI calls below convert their bytes above 0x7F through the code page set here.
  ASSERT_TRUE(platform::SetAnsiCodePage(1252));
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(Reg([&] {
              return RegCreateKeyExA(key_, "Caf\xE9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                     &disposition);
            }),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const char text[] = "na\xEFve";  // with its terminator: 6 bytes
  ASSERT_EQ(Reg([&] {
              return RegSetValueExA(key, "Word", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                    sizeof(text));
            }),
            ERROR_SUCCESS);

  WCHAR wide[8];
  DWORD size = sizeof(wide);
  // The ANSI set stored its 6 bytes as 6 UTF-16 units, 12 bytes; as the compare below shows, the
  // byte 0xEF became U+00EF.
  ASSERT_EQ(RegQueryValueExW(key, L"Word", nullptr, nullptr, reinterpret_cast<BYTE*>(wide), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 6 * W);
  EXPECT_STREQ(wide, L"na\u00EFve");

  char narrow[8] = {};
  DWORD type = 0;
  // One byte short of the 6 the ANSI form needs. Size comes back in ANSI bytes, 6, not the 12 the
  // hive keeps.
  size = 5;
  EXPECT_EQ(Reg([&] {
              // WORD in capitals still finds Word.
              return RegQueryValueExA(key, "WORD", nullptr, &type, reinterpret_cast<BYTE*>(narrow),
                                      &size);
            }),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, REG_SZ);
  size = sizeof(narrow);
  EXPECT_EQ(Reg([&] {
              return RegQueryValueExA(key, "Word", nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(narrow), &size);
            }),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(narrow, text);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  char name[8];
  // For the ANSI enumeration chars counts single-byte characters; 4 comes back without the
  // terminator.
  DWORD chars = sizeof(name);
  ASSERT_EQ(
      Reg([&] { return RegEnumKeyExA(key_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr); }),
      ERROR_SUCCESS);
  EXPECT_STREQ(name, "Caf\xE9");
  EXPECT_EQ(chars, 4u);
  // The name spelled with capitals opens the same key, and the delete below finds it spelled in
  // lower case.
  ASSERT_EQ(Reg([&] { return RegOpenKeyExA(key_, "CAF\xC9", 0, KEY_READ, &key); }), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(Reg([&] { return RegDeleteKeyA(key_, "caf\xE9"); }), ERROR_SUCCESS);
}

}  // namespace
