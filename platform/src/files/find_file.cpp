// FindFirstFileW/A, FindNextFileW/A, FindClose: a listing taken when the
// search starts, in the fixed case-insensitive name order, "." and ".."
// first below a drive root.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "file_facts.h"
#include "file_names.h"
#include "platform/kernel_object.h"
#include "platform/path_map.h"
#include "platform/text.h"
#include "wildcard.h"
#include "win/base.h"
#include "win/file.h"
#include "windows_path.h"

namespace {

using namespace platform::files;

// Holds a name in Windows spelling with the facts captured at listing time, so later changes on
// disk are not seen through the search.
struct FoundEntry {
  std::wstring name;
  FileFacts facts;
};

// A handle object holding the snapshot; Next hands the entries out in order.
class FindObject final : public platform::KernelObject {
 public:
  explicit FindObject(std::vector<FoundEntry> entries) : entries_(std::move(entries)) {}

  // The next entry, or nullptr at the end.
  [[nodiscard]] const FoundEntry* Next() {
    // next_ only grows, so after the last entry every call returns nullptr, which FindNextFileW
    // turns into ERROR_NO_MORE_FILES.
    return next_ < entries_.size() ? &entries_[next_++] : nullptr;
  }

 private:
  std::vector<FoundEntry> entries_;
  std::size_t next_ = 0;
};

[[nodiscard]] HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// The matching entries of the pattern's folder, or empty with *error set.
[[nodiscard]] std::vector<FoundEntry> ListMatches(std::wstring_view pattern, DWORD* error) {
  const SplitName split = SplitLastName(pattern);
  // An empty last name part finds nothing and reports ERROR_FILE_NOT_FOUND.
  if (split.name.empty()) {
    *error = ERROR_FILE_NOT_FOUND;
    return {};
  }
  const std::wstring folderText =
      split.folder.empty() ? std::wstring(L".") : std::wstring(split.folder);
  auto folder = LookUpName(folderText, error);
  if (!folder) return {};
  // A folder part that names a file or nothing is a path error, not a file error.
  if (!folder->facts || !folder->facts->isDirectory) {
    *error = ERROR_PATH_NOT_FOUND;
    return {};
  }

  std::vector<FoundEntry> entries;
  std::error_code ec;
  // Iteration stops at the first error; entries gathered so far are kept and the error is not
  // reported.
  for (std::filesystem::directory_iterator it(folder->host, ec), end; !ec && it != end;
       it.increment(ec)) {
    auto facts = FactsOfPath(it->path());
    if (!facts) continue;  // vanished, or a link to nothing
    // Host names are converted back from UTF-8 into the Windows spelling used for sorting and
    // matching.
    entries.push_back({FromHostName(it->path().filename().native()), *facts});
  }
  // Sorting happens before the dots are inserted, so "." and ".." stay first whatever their folded
  // order.
  std::sort(entries.begin(), entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return NameOrderLess(a.name, b.name); });

  const std::wstring full = platform::ToFullWindowsPath(folderText, error);
  // "C:\" is three characters and gets no dots; "C:\Work" is longer and gets them.
  if (full.size() > 3) {  // below a drive root
    std::vector<FoundEntry> dots;
    dots.push_back({L".", *folder->facts});
    // ".." takes the parent's facts, and falls back to the folder's own facts when the parent
    // can't be read.
    auto parent = FactsOfPath(folder->host.parent_path());
    dots.push_back({L"..", parent ? *parent : *folder->facts});
    entries.insert(entries.begin(), dots.begin(), dots.end());
  }

  // The dots go through the same pattern filter as every other entry, so they appear only when the
  // pattern matches them.
  std::erase_if(entries, [&](const FoundEntry& entry) {
    return !MatchesFilePattern(entry.name, split.name);
  });
  // *error is set only when nothing matched; a non-empty result leaves it as the lookup left it.
  if (entries.empty()) *error = ERROR_FILE_NOT_FOUND;
  return entries;
}

void FillFindData(const FoundEntry& entry, WIN32_FIND_DATAW* data) {
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = entry.facts.attributes;
  data->ftCreationTime = entry.facts.creationTime;
  data->ftLastAccessTime = entry.facts.lastAccessTime;
  data->ftLastWriteTime = entry.facts.lastWriteTime;
  // The 64-bit size is split; for example, 0x100000005 gives high 1 and low 5.
  data->nFileSizeHigh = static_cast<DWORD>(entry.facts.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.facts.size & 0xFFFFFFFFu);
  const std::size_t count = std::min(entry.name.size(), std::size(data->cFileName) - 1);
  std::copy_n(entry.name.begin(), count, data->cFileName);
}

void ToNarrowFindData(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* narrow) {
  *narrow = WIN32_FIND_DATAA{};
  narrow->dwFileAttributes = wide.dwFileAttributes;
  narrow->ftCreationTime = wide.ftCreationTime;
  narrow->ftLastAccessTime = wide.ftLastAccessTime;
  narrow->ftLastWriteTime = wide.ftLastWriteTime;
  narrow->nFileSizeHigh = wide.nFileSizeHigh;
  narrow->nFileSizeLow = wide.nFileSizeLow;
  // The name is converted to the ANSI encoding and cut to fit, with the zeroed struct supplying
  // the terminator.
  const std::string name = platform::WideToAnsi(wide.cFileName);
  const std::size_t count = std::min(name.size(), std::size(narrow->cFileName) - 1);
  std::memcpy(narrow->cFileName, name.data(), count);
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (fileName == nullptr || fileName[0] == L'\0') return Fail(ERROR_PATH_NOT_FOUND);
  if (findData == nullptr) return Fail(ERROR_NOACCESS);
  DWORD error = ERROR_SUCCESS;
  std::vector<FoundEntry> entries = ListMatches(fileName, &error);
  if (entries.empty()) return Fail(error);
  auto search = std::make_shared<FindObject>(std::move(entries));
  // entries is non-empty here, so Next can't return null. The first entry is consumed now, and
  // FindNextFileW continues from the second.
  FillFindData(*search->Next(), findData);
  return platform::RegisterHandle(std::move(search));
}

BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData) {
  auto search = platform::LookupHandleAs<FindObject>(findFile);
  if (!search) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (findData == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const FoundEntry* entry = search->Next();
  if (entry == nullptr) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  FillFindData(*entry, findData);
  return TRUE;
}

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
  if (fileName == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
  if (findData == nullptr) return Fail(ERROR_NOACCESS);
  WIN32_FIND_DATAW wide{};
  HANDLE search = FindFirstFileW(platform::AnsiToWide(fileName).c_str(), &wide);
  // The narrow data is filled only when the wide search succeeded.
  if (search != INVALID_HANDLE_VALUE) ToNarrowFindData(wide, findData);
  return search;
}

BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData) {
  if (findData == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  WIN32_FIND_DATAW wide{};
  // FindNextFileW has already set the last error on failure.
  if (!FindNextFileW(findFile, &wide)) return FALSE;
  ToNarrowFindData(wide, findData);
  return TRUE;
}

BOOL FindClose(HANDLE findFile) {
  // Checking the type first keeps FindClose from releasing a handle of another kind.
  if (!platform::LookupHandleAs<FindObject>(findFile) || !platform::ReleaseHandle(findFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
