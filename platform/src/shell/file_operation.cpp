// SHFileOperationW: deleting names whole, to the machine's recycle bin when
// undo is allowed. Every name is checked before the first is touched, so a
// list with a missing name deletes nothing.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "files/file_facts.h"
#include "platform/machine/services.h"
#include "platform/path_map.h"
#include "platform/text.h"
#include "shellapi.h"
#include "win/base.h"
#include "win/window_ui.h"

namespace {

namespace fs = std::filesystem;

// The error doubles as the return value, since SHFileOperationW returns nonzero on failure. A
// cancellation also sets fAnyOperationsAborted.
int Fail(LPSHFILEOPSTRUCTW operation, DWORD error) {
  if (error == ERROR_CANCELLED) operation->fAnyOperationsAborted = TRUE;
  SetLastError(error);
  return static_cast<int>(error);
}

// The names of a list that ends with an empty name.
std::vector<std::wstring> Names(LPCWSTR list) {
  std::vector<std::wstring> names;
  // Each step passes the name just read and its terminator, so the list must end in a double NUL.
  // "a\0bc\0\0" gives a and bc.
  for (const wchar_t* name = list; *name != L'\0'; name += names.back().size() + 1) {
    names.emplace_back(name);
  }
  return names;
}

// With two or more items the question counts them, as in "these 3 items". A single item is called
// a folder or a file.
bool Confirmed(HWND owner, bool toRecycleBin, bool folder, std::size_t count) {
  std::wstring question = L"Are you sure you want to ";
  question += toRecycleBin ? L"move " : L"permanently delete ";
  question += count > 1 ? L"these " + std::to_wstring(count) + L" items"
              : folder  ? L"this folder"
                        : L"this file";
  question += toRecycleBin ? L" to the Recycle Bin?" : L"?";
  const wchar_t* caption = count > 1 ? L"Delete Multiple Items"
                           : folder  ? L"Delete Folder"
                                     : L"Delete File";
  return MessageBoxW(owner, question.c_str(), caption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

// Moves `host` into the bin under a name of its own and notes where it came
// from in the bin's index.
std::error_code Recycle(const fs::path& host, const std::wstring& windowsName,
                        const fs::path& bin) {
  std::error_code ec;
  fs::create_directories(bin, ec);
  if (ec) return ec;
  fs::path entry;
  // Numbers climb from 1 until an unused entry name turns up, so two recycled x.txt files become
  // $R1-x.txt and $R2-x.txt.
  for (unsigned n = 1;; ++n) {
    entry = bin / ("$R" + std::to_string(n) + "-" + host.filename().string());
    if (!fs::exists(entry, ec)) break;
  }
  fs::rename(host, entry, ec);
  // A rename cannot cross file systems. Instead the item is copied recursively, and the source is
  // removed only after the copy succeeds.
  if (ec == std::errc::cross_device_link) {
    ec.clear();
    fs::copy(host, entry, fs::copy_options::recursive, ec);
    if (!ec) fs::remove_all(host, ec);
  }
  if (ec) return ec;
  // Each line of the index holds the entry name, a tab, and the UTF-8 Windows path the item came
  // from.
  std::ofstream index(bin / "index.txt", std::ios::app);
  index << entry.filename().string() << '\t' << platform::ToUtf8(windowsName) << '\n';
  return {};
}

}  // namespace

int SHFileOperationW(LPSHFILEOPSTRUCTW operation) {
  if (operation == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  // Reset first so an earlier call's value never carries into this result.
  operation->fAnyOperationsAborted = FALSE;
  // Only deletion is carried out; any other function is a parameter error.
  if (operation->wFunc != FO_DELETE || operation->pFrom == nullptr) {
    return Fail(operation, ERROR_INVALID_PARAMETER);
  }
  const std::vector<std::wstring> names = Names(operation->pFrom);
  if (names.empty()) return Fail(operation, ERROR_INVALID_PARAMETER);

  std::vector<platform::files::LookedUpName> found;
  for (const std::wstring& name : names) {
    DWORD error = ERROR_SUCCESS;
    auto looked = platform::files::LookUpName(name, &error);
    if (!looked) return Fail(operation, error);
    if (!looked->facts) return Fail(operation, looked->NotFoundError());
    // A drive's root is never deleted.
    const std::wstring full = platform::ToFullWindowsPath(name, &error);
    // A full path of three characters or fewer, such as C:\, is a drive root.
    if (full.size() <= 3) return Fail(operation, ERROR_ACCESS_DENIED);
    found.push_back(std::move(*looked));
  }

  const bool allowUndo = (operation->fFlags & FOF_ALLOWUNDO) != 0;
  const fs::path bin = allowUndo ? platform::machine::Current().RecycleBinFolder() : fs::path();
  if ((operation->fFlags & FOF_NOCONFIRMATION) == 0 &&
      !Confirmed(operation->hwnd, !bin.empty(), found.front().facts->isDirectory, found.size())) {
    return Fail(operation, ERROR_CANCELLED);
  }
  // A failure part-way stops the loop, and items handled before it stay deleted or recycled.
  for (std::size_t i = 0; i < found.size(); ++i) {
    std::error_code ec;
    if (!bin.empty()) {
      DWORD error = ERROR_SUCCESS;
      ec = Recycle(found[i].host, platform::ToFullWindowsPath(names[i], &error), bin);
    } else {
      fs::remove_all(found[i].host, ec);
    }
    // Every file system error is reported as ERROR_ACCESS_DENIED.
    if (ec) return Fail(operation, ERROR_ACCESS_DENIED);
  }
  SetLastError(ERROR_SUCCESS);
  return 0;
}
