/*
 * Declares the machine's implementation of the platform program interface: checking a host image,
 * running a start, and issuing process ids.
 */
#pragma once

#include "platform/machine/programs.h"

namespace sim {

class MachinePrograms final : public platform::machine::Programs {
 public:
  [[nodiscard]] bool CanRun(const std::filesystem::path& hostImage) override;
  [[nodiscard]] DWORD Run(const platform::machine::ProgramStart& start) override;
  [[nodiscard]] DWORD NewProcessId() override;
};

}  // namespace sim
