// The firmware versions of the package's release log, in release order, so
// that two versions can be compared by their positions.
#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {

BOOL ReadFwVersionFromIni(CString path) {
  return detail::ReadListFile(L"NandFlashConfig::ReadFwVersionFromIni", path, GenerateFwVersionInfo,
                              L"%s -> Read fw release log fail\n");
}

// The entry names of "FE_BE", upper-cased, in file order.
BOOL GenerateFwVersionInfo(CString path) {
  FwVersionList.RemoveAll();
  CIniFile ini{CString()};
  ini.AssignPath(path);
  (void)ini.LoadFile();  // an unreadable file shows as a missing section
  const int section = ini.SectionIndex("FE_BE");
  if (section < 0) return FALSE;
  for (unsigned j = 0; j < ini.EntryCount(static_cast<unsigned>(section)); ++j) {
    CString version = detail::Wide(ini.EntryName(static_cast<unsigned>(section), j));
    FwVersionList.Add(version.MakeUpper());
  }
  return TRUE;
}

// The first entry that contains the version, in any case.
BOOL GetFwVersionIndex(CString version, int* index) {
  *index = -1;
  version.MakeUpper();
  for (INT_PTR i = 0; i < FwVersionList.GetSize(); ++i) {
    if (FwVersionList[i].Find(version.GetString()) < 0) continue;
    *index = static_cast<int>(i);
    DebugPrint(L"%s -> Get fw verison %s\n", L"NandFlashConfig::GetFwVersionIndex",
               FwVersionList[i].GetString());
    return TRUE;
  }
  return FALSE;
}

}  // namespace NandFlashConfig
