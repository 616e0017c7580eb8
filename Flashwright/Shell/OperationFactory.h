// Which operation class serves a controller family, and the package files
// each family's firmware folder holds. The tables live here once; the
// worker's factory and its selection read them.
#pragma once

#include <memory>

#include "MPTestOperation.h"

// The class a drive of `icTypeCode` (and, for code 2, `icEdition`) gets.
[[nodiscard]] const wchar_t* OperationClassName(int icTypeCode, int icEdition);

// A new object of that class.
[[nodiscard]] std::unique_ptr<MPTestOperation> NewOperationObject(int icTypeCode, int icEdition);

// The family's firmware file, loader and bank image names; empty names for
// a code outside the families.
struct FamilyFileNames {
  const wchar_t* fwFile;
  const wchar_t* banka1File;
  const wchar_t* bankImageFile;
};
[[nodiscard]] FamilyFileNames FamilyFiles(int icTypeCode);
