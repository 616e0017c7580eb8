// The command handlers of the controller, one group per file, and the status
// shorthands they share. Each takes the controller state, the command and the
// host's data span, and never moves more than the command's own transfer.
#pragma once

#include <nvme/types.h>

#include <span>

#include "controller_state.h"

namespace sim::nvme {

[[nodiscard]] inline NvmeCompletion Generic(BYTE sc) {
  return NvmeCompletion::Error(StatusType::Generic, sc);
}
[[nodiscard]] inline NvmeCompletion InvalidField() { return Generic(NVME_SC_INVALID_FIELD); }
[[nodiscard]] inline NvmeCompletion InvalidOpcode() { return Generic(NVME_SC_INVALID_OPCODE); }
[[nodiscard]] inline NvmeCompletion InvalidNamespace() { return Generic(NVME_SC_INVALID_NS); }
// The host's buffer is shorter than the command's transfer.
[[nodiscard]] inline NvmeCompletion DataTransferError() { return Generic(NVME_SC_DATA_XFER_ERROR); }
[[nodiscard]] inline NvmeCompletion CommandSequenceError() {
  return Generic(NVME_SC_CMD_SEQ_ERROR);
}

// Copies `source` to the front of the host's buffer and zero-fills up to
// `transfer` bytes; the caller checked that the span holds `transfer`.
void ReturnData(std::span<BYTE> data, std::span<const BYTE> source, std::size_t transfer);

[[nodiscard]] NvmeCompletion ExecuteIdentify(ControllerState& state, const NvmeCommand& command,
                                             std::span<BYTE> data);
[[nodiscard]] NvmeCompletion ExecuteGetLogPage(ControllerState& state, const NvmeCommand& command,
                                               std::span<BYTE> data);
[[nodiscard]] NvmeCompletion ExecuteGetFeatures(ControllerState& state, const NvmeCommand& command,
                                                std::span<BYTE> data);
[[nodiscard]] NvmeCompletion ExecuteSetFeatures(ControllerState& state, const NvmeCommand& command,
                                                std::span<BYTE> data);
[[nodiscard]] NvmeCompletion ExecuteFirmwareDownload(ControllerState& state,
                                                     const NvmeCommand& command,
                                                     std::span<BYTE> data);
[[nodiscard]] NvmeCompletion ExecuteFormat(ControllerState& state, const NvmeCommand& command);
[[nodiscard]] NvmeCompletion ExecuteSanitize(ControllerState& state, const NvmeCommand& command);
// While a sanitize runs, the admin commands that touch the media or the
// firmware (Format, Self-test, Firmware Download and Commit, namespace
// management) end with Sanitize In Progress, as every NVM command does;
// what reports the drive's state (Identify, Get Log Page, features, the
// maker's vendor commands) still runs.
[[nodiscard]] bool AdminRefusedWhileSanitizing(BYTE opcode);
[[nodiscard]] NvmeCompletion ExecuteSelfTest(ControllerState& state, const NvmeCommand& command);
void AdvanceMaintenance(ControllerState& state);
[[nodiscard]] NvmeCompletion ExecuteNvm(ControllerState& state, const NvmeCommand& command,
                                        std::span<BYTE> data);
[[nodiscard]] NvmeCompletion ExecuteVendor(ControllerState& state, const NvmeCommand& command,
                                           std::span<BYTE> data);
// Configuration, branch, system-block items, SPI download, eMMC, ENE/I2C
// and QNM; the rest goes on to ExecuteNandVendor.
[[nodiscard]] NvmeCompletion ExecuteSideBandVendor(ControllerState& state,
                                                   const NvmeCommand& command,
                                                   std::span<BYTE> data);
[[nodiscard]] NvmeCompletion ExecuteNandVendor(ControllerState& state, const NvmeCommand& command,
                                               std::span<BYTE> data);
// What an LLF job does when it finishes, by its sub-command and parameter.
void FinishLlfJob(ControllerState& state, const LlfJobs::Job& job);
// Programs `bytes` from controller address `from` into the NOR at
// `norOffset`, as the SPI controller does for the controller's own code;
// false, with nothing changed, when the NOR is locked, the range leaves the
// NOR or the source leaves the address map.
[[nodiscard]] bool CopyIntoNor(ControllerState& state, DWORD from, std::size_t norOffset,
                               std::size_t bytes);
// The DL-SPI loader (dl_spi_loader.cpp): an LLF init whose parameter is a
// word count starts the loader that copies the staged SPI image into the
// NOR. Whether the init's parameter asks for it; why the controller refuses
// to start it (success when it starts); its effect when its job finishes.
[[nodiscard]] bool IsDlSpiRequest(WORD parameter);
[[nodiscard]] NvmeCompletion CheckDlSpiStart(ControllerState& state, WORD words);
void FinishDlSpi(ControllerState& state, WORD words);

// The 512-byte SMART / health page as the host reads it.
void BuildSmartLog(const ControllerState& state, std::span<BYTE, 512> page);

}  // namespace sim::nvme
