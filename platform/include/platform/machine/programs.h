// The machine's programs: what CreateProcessW hands to the machine once it has
// found the program file, and how the machine runs it. The platform owns the
// process (its handles, its wait and exit code); the machine runs the program
// to its end on a thread the platform gives it.
#pragma once

#include "platform/api.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/io_object.h"
#include "win/types.h"

namespace platform::machine {

struct ProgramStart {
  std::wstring imagePath;                 // full Windows path of the program file
  std::filesystem::path hostImage;        // the same file on this computer
  std::wstring commandLine;               // as the program reads it back
  std::wstring currentDirectory;          // full Windows path
  std::vector<std::wstring> environment;  // "NAME=value"
  DWORD creationFlags = 0;
  bool inheritHandles = false;
  std::size_t inheritedHandleCount = 0;  // beside the standard handles
  DWORD processId = 0;
  // Standard handles; null where the program gets none.
  std::shared_ptr<IoObject> input;
  std::shared_ptr<IoObject> output;
  std::shared_ptr<IoObject> error;
};

class PLATFORM_API Programs {
 public:
  virtual ~Programs() = default;
  // Whether the machine can run this file (ERROR_BAD_EXE_FORMAT when not).
  [[nodiscard]] virtual bool CanRun(const std::filesystem::path& hostImage) = 0;
  // Runs the program to its end and returns its exit code.
  [[nodiscard]] virtual DWORD Run(const ProgramStart& start) = 0;
  // The id of a process about to start: one no other process of the
  // machine was given, whichever process of the machine starts it.
  [[nodiscard]] virtual DWORD NewProcessId() = 0;
};

}  // namespace platform::machine
