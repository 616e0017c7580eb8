// The controller's registers: plain read/write words, the read-only chip,
// strap and SPI version registers, the SPI controller's control word (its
// power-on value), and the register interfaces of the efuse (byte select),
// the OTP (1024 bits) and the MDIO bus; on the families that latch it, the
// LLF mode of the device mode register, kept across power cycles.
#pragma once

#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/nvme/family.h"
#include "win/types.h"

namespace sim {
class StateBytes;
}

namespace sim::nvme {

inline constexpr std::size_t kEfuseBytes = 32;
inline constexpr std::size_t kEfuseUnitBytes = 2;  // the unit-select kinds
inline constexpr std::size_t kWideEfuseUnits = 128;
[[nodiscard]] inline bool EfuseByUnit(FuseKind fuse) {
  return fuse == FuseKind::EfuseUnitSelect || fuse == FuseKind::EfuseWideUnitSelect;
}
// The efuse's size: 32 bytes, 32 units of 16 bits, or 128 units.
[[nodiscard]] inline std::size_t EfuseSize(FuseKind fuse) {
  if (fuse == FuseKind::EfuseWideUnitSelect) return kWideEfuseUnits * kEfuseUnitBytes;
  return fuse == FuseKind::EfuseUnitSelect ? kEfuseBytes * kEfuseUnitBytes : kEfuseBytes;
}
// Burns `value` into the efuse `fuse` at word `index` (a byte or a unit),
// as programming does: bits are only ever set.
void BurnEfuseWord(FuseKind fuse, std::vector<BYTE>& efuse, std::size_t index, DWORD value);
inline constexpr std::size_t kOtpBytes = 128;  // 1024 bits, unprogrammed bits read 1

class RegisterFile {
 public:
  RegisterFile(const FamilyInfo& family, DWORD chipValue, DWORD strapValue, BYTE spiVersionTag);

  [[nodiscard]] DWORD Read(DWORD address);
  void Write(DWORD address, DWORD value);
  // Clears the volatile registers (MDIO too) after power-on or a reboot; the
  // device mode register tells whether the SPI code runs.
  void PowerOn(DWORD deviceMode);

  [[nodiscard]] WORD MdioRead(WORD reg) const;
  void MdioWrite(WORD reg, WORD value) { mdio_[reg] = value; }
  // The sensor's word, which the temperature register answers only after
  // the MDIO set-up that turns the sensor on (0 before).
  void SetThermalSensor(DWORD word) { temperature_ = word; }
  // Bits that read 0 whatever is written (a machine fault): mask per address.
  void SetStuckBits(std::map<DWORD, DWORD> stuck) { stuck_ = std::move(stuck); }

  // The registers that hold their values while the controller is powered
  // (plain words, MDIO, the OTP interface's state), as JSON for the state
  // folder, and back; false for a text that is no such state.
  [[nodiscard]] nlohmann::json VolatileState() const;
  [[nodiscard]] bool RestoreVolatileState(const nlohmann::json& state);
  // The same values as bytes, for the state's change check (state_bytes.h).
  void LayVolatileState(StateBytes& out) const;

  // A dead OTP controller: its status never shows ready, done or stopped.
  void SetOtpDead(bool dead) { otpDead_ = dead; }
  // Bits 5-7 of the device mode register, once written set, stay set until
  // an LLF clears them; with all three set the SPI code does not start the
  // full firmware. Persisted by the controller.
  [[nodiscard]] bool LlfModeLatched() const { return latchedModeBits_ == kLlfModeBits; }
  [[nodiscard]] DWORD LatchedModeBits() const { return latchedModeBits_; }
  void SetLatchedModeBits(DWORD bits) { latchedModeBits_ = bits & kLlfModeBits; }
  static constexpr DWORD kLlfModeBits = 0xE0;

  // The one-time-programmable content, persisted by the controller.
  [[nodiscard]] std::vector<BYTE>& Efuse() { return efuse_; }
  [[nodiscard]] std::vector<BYTE>& Otp() { return otp_; }
  [[nodiscard]] const std::vector<BYTE>& Efuse() const { return efuse_; }
  [[nodiscard]] const std::vector<BYTE>& Otp() const { return otp_; }

 private:
  void WriteEfuseSelect(DWORD value);
  void WriteEfuseUnitSelect(DWORD value);
  void WriteWideEfuseSelect(DWORD value);
  void WriteOtpCommand(DWORD value);
  void WriteMdio(DWORD value);
  [[nodiscard]] bool ThermalSensorOn() const;

  const FamilyInfo& family_;
  DWORD chip_;
  DWORD strap_;
  BYTE spiVersionTag_;
  DWORD temperature_ = 0;
  std::map<DWORD, DWORD> plain_;
  std::map<WORD, WORD> mdio_;
  std::map<DWORD, DWORD> stuck_;
  std::vector<BYTE> efuse_;
  std::vector<BYTE> otp_ = std::vector<BYTE>(kOtpBytes, 0xFF);
  bool otpStarted_ = false;
  bool otpDone_ = false;
  bool otpDead_ = false;
  DWORD latchedModeBits_ = 0;
};

}  // namespace sim::nvme
