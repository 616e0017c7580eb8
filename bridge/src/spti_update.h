// The bridge settings kept in its "risc dummy14" register (force USB 2 at the
// next restart, the PHY patch setting, further bits) and the bridge restart.
// The bridge firmware file and flash update come later.
#pragma once

#include <cstdint>
#include <memory>

#include "dhandle.h"
#include "spti_usb_p.h"

// Fields of risc dummy14 (misc register 0xF8), by selector.
namespace dummy14 {
inline constexpr int kForceUsb2 = 0;  // bit 0
inline constexpr int kPhyPatch = 1;   // bits 1-2
inline constexpr int kBits3 = 3;      // bits 3-5
inline constexpr int kBit6 = 6;       // bit 6
}  // namespace dummy14

class SptiUpdate_p : public virtual SptiUsb_p {
 public:
  ~SptiUpdate_p() override = default;

  // Reads one field; on failure the output has no meaning.
  [[nodiscard]] int read_risc_dummy14(const dHandle& handle, int selector, BYTE& value);
  // Replaces only the field's bits; -1 (nothing sent) for an unknown selector.
  [[nodiscard]] int write_risc_dummy14(const dHandle& handle, int selector, BYTE value);
  // Writes the force-USB2 bit (its failure is returned, nothing else sent),
  // sends the restart (0x30, sub-command = mode, no wait) and closes the
  // handle; 0 after the restart.
  [[nodiscard]] int fw_restart(const dHandle& handle, BYTE forceUsb2, BYTE mode);
};

class SptiUpdate {
 public:
  SptiUpdate();
  // A new private part with the default time-outs, whatever the source holds.
  SptiUpdate(const SptiUpdate& other);
  SptiUpdate& operator=(const SptiUpdate& other);
  virtual ~SptiUpdate();

  [[nodiscard]] int fw_restart(const dHandle& handle, BYTE forceUsb2, BYTE mode);
  [[nodiscard]] int read_force_usb2(const dHandle& handle, BYTE* value);
  [[nodiscard]] int write_force_usb2(const dHandle& handle, BYTE value);
  [[nodiscard]] int read_phy_patch(const dHandle& handle, BYTE* value);
  [[nodiscard]] int write_phy_patch(const dHandle& handle, BYTE value);
  [[nodiscard]] int write_dummy14_bits3(const dHandle& handle, BYTE value);
  [[nodiscard]] int write_dummy14_bit6(const dHandle& handle, BYTE value);

 private:
  std::unique_ptr<SptiUpdate_p> p_;
};
