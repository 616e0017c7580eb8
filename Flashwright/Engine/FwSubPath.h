// The firmware sub-folder of a flash type inside a firmware folder, with the
// suffix of the drive's firmware variant when the package has that folder.
#pragma once

#include <afxstr.h>

// `base` (ending with a backslash) + `name` + "_C\" when the revision
// without its last two characters holds "c" (any case), "_S\" for "s",
// else "\"; a suffixed folder that does not exist falls back to the plain
// one. The flash-type name comes from a drive or a support list: one that
// is not a plain name gives an empty path.
// Whether `name` can stand as one folder name: not empty, not "." or "..",
// without separators, wildcards or control characters.
[[nodiscard]] bool IsPlainFolderName(const CString& name);

[[nodiscard]] CString FwSubFolderPath(const CString& base, const CString& name,
                                      const CString& revision);

// The last folder name of `folder` ("T:\fw\R74B\" gives "R74B").
[[nodiscard]] CString LastFolderName(const CString& folder);
