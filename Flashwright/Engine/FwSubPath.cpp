/*
 * Turns a flash-type name into a firmware sub-folder path: the name must be a single folder name,
 * then the revision picks a "_C" or "_S" folder, and the plain folder is used when that one does
 * not exist.
 */
#include "FwSubPath.h"

#include "General.h"

bool IsPlainFolderName(const CString& name) {
  if (name.IsEmpty() || name == L"." || name == L"..") return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const wchar_t ch = name[i];
    if (ch < 0x20 || ch == 0x7F || CString(L"\\/:*?\"<>|").Find(ch) >= 0) return false;
  }
  return true;
}

CString FwSubFolderPath(const CString& base, const CString& name, const CString& revision) {
  if (!IsPlainFolderName(name)) return CString();
  CString rev = revision;
  rev.Trim();
  rev.MakeLower();
  // The last two characters are cut before the search; for example, "x1c9s" becomes "x1c", so "_C"
  // is chosen.
  rev = rev.Left(rev.GetLength() - 2);
  const CString plain = base + name;
  CString path = plain + L"\\";
  if (rev.Find(L'c') >= 0) {
    path = plain + L"_C\\";
  } else if (rev.Find(L's') >= 0) {
    path = plain + L"_S\\";
  }
  // The plain path is returned without checking whether it exists.
  if (!CGeneral::IsDirExist(path)) path = plain + L"\\";
  return path;
}

CString LastFolderName(const CString& folder) {
  CString trimmed = folder;
  trimmed.TrimRight(L'\\');
  return trimmed.Mid(trimmed.ReverseFind(L'\\') + 1);
}
