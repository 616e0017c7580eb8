// The program's resources, as its resource script would hold them: dialog
// templates, icons and the string table. The program declares them in its
// own code (a namespace-scope Registration) and the framework finds them by
// id: CDialog by its template id, LoadIcon and LoadString by theirs.
#pragma once

#include "platform/api.h"

#include <filesystem>
#include <string>
#include <vector>

#include "win/types.h"

namespace platform::resources {

// Control classes of a template, by their Windows names.
inline constexpr wchar_t kStaticClass[] = L"Static";
inline constexpr wchar_t kButtonClass[] = L"Button";
inline constexpr wchar_t kComboBoxClass[] = L"ComboBox";
inline constexpr wchar_t kProgressClass[] = L"msctls_progress32";

struct DialogControl {
  std::wstring className;
  std::wstring text;
  int id = 0;
  // Dialog units of the dialog's font.
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  DWORD style = 0;  // WS_CHILD is implied; WS_VISIBLE shows the control
  DWORD exStyle = 0;
};

struct DialogTemplate {
  UINT id = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  std::wstring caption;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::wstring fontFace;  // the dialog's font (DS_SETFONT), e.g. L"MS Shell Dlg"
  int pointSize = 8;
  std::vector<DialogControl> controls;
};

// An icon file (.ico or .png); a relative path is taken from the folder of
// the running executable.
struct IconResource {
  UINT id = 0;
  std::filesystem::path file;
};

struct StringResource {
  UINT id = 0;
  std::wstring text;
};

struct Script {
  std::vector<DialogTemplate> dialogs;
  std::vector<IconResource> icons;
  std::vector<StringResource> strings;
};

// Adds the script's resources to the process's; an id given again replaces
// the earlier resource of its kind.
PLATFORM_API void Register(const Script& script);

// Registers a script when the program's image is loaded.
class PLATFORM_API Registration {
 public:
  explicit Registration(const Script& script) { Register(script); }
};

}  // namespace platform::resources
