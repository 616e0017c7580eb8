/*
 * Checks simulated Windows calls that answer from sim::OsFacts: version, WOW64 and architecture,
 * directories, computer name, ACPI firmware tables, adapters, privileges, version resources and
 * module lookup. Tests use the default facts unless a FactsOverride installs another set for its
 * scope. Most checks cover buffer-size negotiation and the last-error value. kSentinel is set
 * before a call, so a test can tell whether the call left the error untouched or replaced it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "iphlpapi.h"
#include "sim/os_facts.h"
#include "windows.h"

namespace {

// This value is set as the last error before a call, so a test can see whether the call left the
// error untouched.
constexpr DWORD kSentinel = 0xDEADBEEF;
constexpr DWORD kMcfg = 0x4746434D;

// Answers from given facts for the test's duration.
class FactsOverride {
 public:
  // The facts are kept in the member and its address is handed over, so the override stays valid
  // for this object's lifetime.
  explicit FactsOverride(sim::OsFacts facts) : facts_(std::move(facts)) {
    sim::OverrideOsFacts(&facts_);
  }
  // Clearing the override returns later tests to the default facts.
  ~FactsOverride() { sim::OverrideOsFacts(nullptr); }
  // A copy would clear the override in its destructor while the original's facts were still in
  // use, so copying is deleted.
  FactsOverride(const FactsOverride&) = delete;
  FactsOverride& operator=(const FactsOverride&) = delete;

 private:
  sim::OsFacts facts_;
};

TEST(GetVersionEx, SizeFieldDecides) {
  struct Case {
    DWORD size;
    BOOL result;
    DWORD error;
  };
  // Only the wide and wide-extended sizes succeed without touching the last error. Zero, one byte
  // short, and the smaller narrow size fail with ERROR_INSUFFICIENT_BUFFER.
  for (const Case& c :
       {Case{sizeof(OSVERSIONINFOW), TRUE, kSentinel},
        Case{sizeof(OSVERSIONINFOEXW), TRUE, kSentinel}, Case{0, FALSE, ERROR_INSUFFICIENT_BUFFER},
        Case{sizeof(OSVERSIONINFOW) - 1, FALSE, ERROR_INSUFFICIENT_BUFFER},
        Case{sizeof(OSVERSIONINFOA), FALSE, ERROR_INSUFFICIENT_BUFFER}}) {
    SCOPED_TRACE(c.size);
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = c.size;
    SetLastError(kSentinel);
    EXPECT_EQ(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)), c.result);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(GetVersionEx, WindowsTenIsReportedAsSixTwoWithoutAManifest) {
  struct Case {
    DWORD major, minor, build;
    DWORD reportedMajor, reportedMinor, reportedBuild;
  };
  // Without a manifest, 10.0 and 6.3 are both reported as 6.2 build 9200, while 6.1 is reported
  // unchanged.
  for (const Case& c : {Case{10, 0, 19045, 6, 2, 9200}, Case{6, 3, 9600, 6, 2, 9200},
                        Case{6, 1, 7601, 6, 1, 7601}}) {
    sim::OsFacts facts;
    facts.major = c.major;
    facts.minor = c.minor;
    facts.build = c.build;
    // Only the 6.1 case carries a service-pack string, and both the wide and narrow answers must
    // return it as given.
    facts.csdVersion = c.major == 6 && c.minor == 1 ? L"Service Pack 1" : L"";
    FactsOverride use(facts);
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)));
    EXPECT_EQ(info.dwMajorVersion, c.reportedMajor);
    EXPECT_EQ(info.dwMinorVersion, c.reportedMinor);
    EXPECT_EQ(info.dwBuildNumber, c.reportedBuild);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(std::wstring(info.szCSDVersion), facts.csdVersion);

    OSVERSIONINFOA narrow{};
    narrow.dwOSVersionInfoSize = sizeof narrow;
    ASSERT_TRUE(GetVersionExA(&narrow));
    EXPECT_EQ(narrow.dwMajorVersion, c.reportedMajor);
    EXPECT_EQ(std::string(narrow.szCSDVersion),
              c.major == 6 && c.minor == 1 ? "Service Pack 1" : "");
  }
}

TEST(Wow64AndSystemInfo, FollowTheMachine) {
  struct Case {
    bool os64, wow64;
    BOOL answer;
    WORD process, native;
  };
  for (const Case& c :
       {Case{true, true, TRUE, PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_ARCHITECTURE_AMD64},
        Case{true, false, FALSE, PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_AMD64},
        Case{false, true, FALSE, PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_ARCHITECTURE_INTEL}}) {
    sim::OsFacts facts;
    facts.os64Bit = c.os64;
    // A 32-bit OS never runs a WOW64 process, so the third case's wow64 flag is dropped and the
    // call answers FALSE.
    facts.wow64Process = c.os64 && c.wow64;
    FactsOverride use(facts);
    // 2 is neither TRUE nor FALSE, so the checks show whether the call wrote the flag.
    BOOL wow = 2;
    SetLastError(kSentinel);
    EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow));
    EXPECT_EQ(wow, c.answer);
    EXPECT_EQ(GetLastError(), kSentinel);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(info.u.s.wProcessorArchitecture, c.process);
    GetNativeSystemInfo(&info);
    EXPECT_EQ(info.u.s.wProcessorArchitecture, c.native);
  }
  BOOL wow = 2;
  SetLastError(kSentinel);
  // An unknown handle fails with ERROR_INVALID_HANDLE and leaves the flag unwritten.
  EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(0x1234), &wow));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(wow, 2);
}

TEST(Directories, SizeRules) {
  const std::wstring system = L"C:\\Windows\\system32";
  const UINT length = static_cast<UINT>(system.size());
  struct Case {
    UINT size;
    UINT result;
    bool written;
  };
  // The path is 19 characters. Sizes up to 19 return 20 (room for the terminator) and write
  // nothing. Sizes from 20 return 19 and copy the path. The last error is untouched either way.
  for (const Case& c : {Case{0, length + 1, false}, Case{length, length + 1, false},
                        Case{length + 1, length, true}, Case{500, length, true}}) {
    SCOPED_TRACE(c.size);
    std::vector<WCHAR> buffer(501, L'#');
    SetLastError(kSentinel);
    EXPECT_EQ(GetSystemDirectoryW(buffer.data(), c.size), c.result);
    EXPECT_EQ(GetLastError(), kSentinel);
    if (c.written) {
      EXPECT_EQ(std::wstring(buffer.data()), system);
    } else {
      EXPECT_EQ(buffer[0], L'#');
    }
  }
  WCHAR windows[MAX_PATH];
  // 10 is the length of the returned path, without its terminator.
  EXPECT_EQ(GetWindowsDirectoryW(windows, MAX_PATH), 10u);
  EXPECT_EQ(std::wstring(windows), L"C:\\Windows");
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0409);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
}

TEST(ComputerName, BufferOverflowGivesTheNeededSize) {
  DWORD size = 4;
  WCHAR name[32];
  SetLastError(kSentinel);
  // A 4-character buffer fails with ERROR_BUFFER_OVERFLOW and sets size to 15 (name plus
  // terminator). On success, size is the 14-character length without it.
  EXPECT_FALSE(GetComputerNameW(name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 15u);  // "FLASHWRIGHT-PC" and its terminator
  size = 32;
  EXPECT_TRUE(GetComputerNameW(name, &size));
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(std::wstring(name), L"FLASHWRIGHT-PC");
}

TEST(FirmwareTables, ListAndTableSizeNegotiation) {
  SetLastError(kSentinel);
  // 8 bytes is room for two 4-byte table IDs, and the size query must give the same answer when
  // repeated.
  const UINT listSize = EnumSystemFirmwareTables(FIRMWARE_PROVIDER_ACPI, nullptr, 0);
  ASSERT_EQ(listSize, 8u);
  EXPECT_EQ(EnumSystemFirmwareTables(FIRMWARE_PROVIDER_ACPI, nullptr, 0), listSize);
  char list[8] = {};
  // A buffer one byte short still returns the needed size but copies nothing.
  EXPECT_EQ(EnumSystemFirmwareTables(FIRMWARE_PROVIDER_ACPI, list, 7), listSize);  // too small
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(EnumSystemFirmwareTables(FIRMWARE_PROVIDER_ACPI, list, sizeof list), listSize);
  EXPECT_EQ(std::string(list, 8), "APICMCFG");
  EXPECT_EQ(GetLastError(), kSentinel);

  const UINT tableSize = GetSystemFirmwareTable(FIRMWARE_PROVIDER_ACPI, kMcfg, nullptr, 0);
  ASSERT_EQ(tableSize, 60u);
  std::vector<BYTE> table(1024, 0);
  // The table call follows the same rule: a 10-byte buffer returns 60 and leaves the buffer zero.
  EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_ACPI, kMcfg, table.data(), 10), tableSize);
  EXPECT_EQ(table[0], 0);  // nothing copied when too small
  EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_ACPI, kMcfg, table.data(), 1024), tableSize);
  DWORD base = 0;
  // Offset 44 holds the first entry's base address, after the 36-byte table header and 8 reserved
  // bytes.
  std::memcpy(&base, table.data() + 44, sizeof base);
  EXPECT_EQ(base, 0xE0000000u);
  BYTE sum = 0;
  // All 60 bytes must sum to zero modulo 256, the table checksum.
  for (UINT i = 0; i < tableSize; ++i) sum = static_cast<BYTE>(sum + table[i]);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(GetLastError(), kSentinel);

  struct Refusal {
    DWORD provider, table;
  };
  // An unlisted ACPI table and an unknown provider both return 0 with ERROR_INVALID_PARAMETER.
  for (const Refusal& r : {Refusal{FIRMWARE_PROVIDER_ACPI, 0x50434146 /* FACP */},
                           Refusal{0x52534D42 /* RSMB */, 0}}) {
    SetLastError(kSentinel);
    EXPECT_EQ(GetSystemFirmwareTable(r.provider, r.table, table.data(), 1024), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(FirmwareTables, MachineWithoutMcfgListsNothing) {
  sim::OsFacts facts;  // no ACPI tables, as the no-mcfg template
  FactsOverride use(facts);
  // A 0 list size means there is nothing to enumerate, and the table lookup then fails as for any
  // unlisted table.
  EXPECT_EQ(EnumSystemFirmwareTables(FIRMWARE_PROVIDER_ACPI, nullptr, 0), 0u);
  SetLastError(kSentinel);
  BYTE table[256];
  EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_ACPI, kMcfg, table, sizeof table), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Adapters, OverflowThenLinkedListInTheCallersBuffer) {
  // 376 bytes is too small. The call reports the needed size, which must exceed the bare structure
  // because the strings are stored after it.
  ULONG size = 376;
  std::vector<BYTE> small(size);
  ASSERT_EQ(GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr,
                                 reinterpret_cast<PIP_ADAPTER_ADDRESSES>(small.data()), &size),
            static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  ASSERT_GT(size, sizeof(IP_ADAPTER_ADDRESSES));
  std::vector<BYTE> buffer(size);
  auto* first = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data());
  ASSERT_EQ(GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr, first, &size),
            static_cast<ULONG>(ERROR_SUCCESS));
  EXPECT_EQ(first->Next, nullptr);
  EXPECT_EQ(first->PhysicalAddressLength, 6u);
  const BYTE mac[6] = {0x00, 0x1B, 0x21, 0x3A, 0x4F, 0x5C};
  EXPECT_EQ(std::memcmp(first->PhysicalAddress, mac, 6), 0);
  EXPECT_EQ(std::wstring(first->FriendlyName), L"Ethernet");
  EXPECT_EQ(std::string(first->AdapterName), "{7A3F1C52-0D1E-4B8A-9C11-3E5B2F6D8A01}");
  // Every string lies inside the caller's buffer.
  const BYTE* end = buffer.data() + buffer.size();
  EXPECT_LT(reinterpret_cast<const BYTE*>(first->Description), end);
  EXPECT_GT(reinterpret_cast<const BYTE*>(first->Description), buffer.data());
  // A null size pointer is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, first, nullptr),
            static_cast<ULONG>(ERROR_INVALID_PARAMETER));
}

TEST(Adapters, TwoAdaptersAreChainedInOrder) {
  sim::OsFacts facts;
  // Adapters are chained in the order listed. An empty physical address gives a length of 0.
  facts.adapters = {{"{A}", L"first", L"Ethernet", {1, 2, 3, 4, 5, 6}, 6, 1, true},
                    {"{B}", L"second", L"Wi-Fi", {}, 71, 2, true}};
  FactsOverride use(facts);
  ULONG size = 0;
  // A null buffer with size 0 asks only for the needed size.
  ASSERT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, &size),
            static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  std::vector<BYTE> buffer(size);
  auto* first = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data());
  ASSERT_EQ(GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, first, &size), 0u);
  ASSERT_NE(first->Next, nullptr);
  EXPECT_EQ(std::wstring(first->Next->FriendlyName), L"Wi-Fi");
  EXPECT_EQ(first->Next->PhysicalAddressLength, 0u);
  EXPECT_EQ(first->Next->Next, nullptr);
}

TEST(Privileges, TokenLookupAndAdjust) {
  HANDLE token = nullptr;
  SetLastError(kSentinel);
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  struct Case {
    LPCWSTR name;
    BOOL found;
    DWORD error;
  };
  for (const Case& c :
       {Case{SE_DEBUG_NAME, TRUE, kSentinel}, Case{SE_SHUTDOWN_NAME, TRUE, kSentinel},
        Case{SE_LOAD_DRIVER_NAME, TRUE, kSentinel},
        Case{L"SeMadeUpPrivilege", FALSE, ERROR_NO_SUCH_PRIVILEGE}}) {
    SCOPED_TRACE(c.name);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    SetLastError(kSentinel);
    // Known names succeed without touching the last error. An unknown name fails with
    // ERROR_NO_SUCH_PRIVILEGE.
    EXPECT_EQ(LookupPrivilegeValueW(nullptr, c.name, &privileges.Privileges[0].Luid), c.found);
    EXPECT_EQ(GetLastError(), c.error);
    if (!c.found) continue;
    SetLastError(kSentinel);
    // A successful adjust sets the last error to ERROR_SUCCESS, which replaces the sentinel.
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  }
  LUID luid{};
  // The narrow lookup gives the same fixed LUID as the wide one.
  EXPECT_TRUE(LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid));
  EXPECT_EQ(luid.LowPart, 19u);

  // An unknown LUID still returns TRUE but leaves ERROR_NOT_ALL_ASSIGNED, so only the last error
  // reveals the partial result.
  TOKEN_PRIVILEGES unknown{1, {{{999, 0}, SE_PRIVILEGE_ENABLED}}};
  EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &unknown, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));

  EXPECT_TRUE(CloseHandle(token));
  SetLastError(kSentinel);
  // A closed token fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &unknown, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(FileVersion, ProgramCarriesTheBuildsVersion) {
  const wchar_t* program = L"C:\\Program Files\\Flashwright\\Flashwright.exe";
  // The handle starts at 7 so the test shows that the call writes 0.
  DWORD handle = 7;
  const DWORD size = GetFileVersionInfoSizeW(program, &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  SetLastError(kSentinel);
  // One byte less than the reported size fails with ERROR_INSUFFICIENT_BUFFER.
  EXPECT_FALSE(GetFileVersionInfoW(program, 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(GetFileVersionInfoW(program, 0, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
  // The high word 1 and low word 0 give version 1.0.
  EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 0u);  // the build's 1.0.0

  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
  const auto* pair = static_cast<const WORD*>(value);
  // Language 0x0409 and code page 0x04B0 form the 040904b0 key used below.
  EXPECT_EQ(pair[0], 0x0409);
  EXPECT_EQ(pair[1], 0x04B0);
  struct Case {
    const wchar_t* key;
    std::wstring expected;
  };
  for (const Case& c :
       {Case{L"\\StringFileInfo\\040904b0\\FileVersion", L"1.0.0.0"},
        Case{L"\\StringFileInfo\\040904b0\\ProductVersion", L"1.0.0.0"},
        Case{L"\\StringFileInfo\\040904b0\\OriginalFilename", L"Flashwright.exe"}}) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(VerQueryValueW(block.data(), c.key, &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const WCHAR*>(value)), c.expected);
    EXPECT_EQ(length, c.expected.size() + 1);
  }
  // The build date, as the build gives it (YYYY-MM-DD); the key is not case-sensitive.
  ASSERT_TRUE(
      VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\BuildDate", &value, &length));
  const std::wstring date(static_cast<const WCHAR*>(value));
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date[4], L'-');
  EXPECT_EQ(date[7], L'-');
  SetLastError(kSentinel);
  EXPECT_FALSE(
      VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\Nothing", &value, &length));
  // A missing key fails and replaces the sentinel, though this test checks no particular code.
  EXPECT_NE(GetLastError(), kSentinel);

  SetLastError(kSentinel);
  // Any other file has no version resource.
  EXPECT_EQ(GetFileVersionInfoSizeW(L"C:\\Windows\\notepad.exe", &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

// The program is found by its path whatever the case, accented letters
// included, as Windows compares file names.
TEST(FileVersion, ProgramPathComparesWithoutCase) {
  sim::OsFacts facts;
  facts.programFolder = L"C:\\Caf\u00e9\\Tools\\";
  facts.programFile = L"Flashwright.exe";
  FactsOverride override(facts);
  DWORD handle = 0;
  // Uppercase É matches é, and a bare file name matches too. The unaccented "Cafe" does not match,
  // because accents are not dropped.
  EXPECT_GT(GetFileVersionInfoSizeW(L"c:\\CAF\u00c9\\tools\\FLASHWRIGHT.EXE", &handle), 0u);
  EXPECT_GT(GetFileVersionInfoSizeW(L"flashwright.exe", &handle), 0u);
  SetLastError(kSentinel);
  EXPECT_EQ(GetFileVersionInfoSizeW(L"C:\\Cafe\\Tools\\Flashwright.exe", &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(ModuleLookup, Kernel32FunctionsAreOurs) {
  struct Case {
    const wchar_t* module;
    const char* name;
    FARPROC expected;
    DWORD error;
  };
  // Casting through a plain function pointer turns every signature into the FARPROC that
  // GetProcAddress returns.
  auto proc = [](auto* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
  };
  const std::vector<Case> cases = {
      {L"kernel32.dll", "EnumSystemFirmwareTables", proc(&EnumSystemFirmwareTables), kSentinel},
      {L"KERNEL32.DLL", "GetSystemFirmwareTable", proc(&GetSystemFirmwareTable), kSentinel},
      {L"kernel32", "IsWow64Process", proc(&IsWow64Process), kSentinel},
      {L"kernel32.dll", "NoSuchFunction", nullptr, ERROR_PROC_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(kSentinel);
    // Module names match in any case and without the .dll ending. Found functions are the
    // simulator's own, and the last error is left untouched.
    HMODULE module = GetModuleHandleW(c.module);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, c.name), c.expected);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(kSentinel);
  // An unknown module gives null with ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetModuleHandleW(L"nosuch.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
