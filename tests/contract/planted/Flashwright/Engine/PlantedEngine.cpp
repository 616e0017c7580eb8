// A source of the planted program's engine that reaches above its layer and
// past the Windows surface: the contract checks report both.
#include <windows.h>

#include "Base.h"
#include "ShellWindow.h"
#include "platform/format.h"

int PlantedEngine() {
  return kBaseId + kShellWindowId + static_cast<int>(platform::FormatW(L"").size());
}
