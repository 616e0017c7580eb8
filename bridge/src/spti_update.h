// The bridge settings kept in its "risc dummy14" register (force USB 2 at the
// next restart, the PHY patch setting, further bits), the bridge restart,
// and the bridge firmware update: flash writes with read-back, the complete
// update of a bin file (bin_file.h), the boot signature and the golden
// image's header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bin_file.h"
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
  // Restarts, then opens `path` every `intervalMs` (0 counts as 1) until it
  // opened after having failed once, at most for `timeoutSeconds`; 0 after
  // the restart whatever the polls saw (the handle is left closed).
  [[nodiscard]] int fw_restart_wait(dHandle& handle, const std::string& path, BYTE forceUsb2,
                                    BYTE mode, uint32_t intervalMs, uint32_t timeoutSeconds);

  // Writes `length` bytes (at most `maxChunk`) at a flash address and reads
  // them back, up to `retries` attempts (at least one); 0 when they compare.
  [[nodiscard]] int update_write_ex(const dHandle& handle, uint32_t address, const void* data,
                                    uint32_t length, uint32_t maxChunk, uint32_t retries);
  // Unlocks the flash and reads the bin file's fwsig into `state`.
  [[nodiscard]] int update_bin_prepare(const dHandle& handle, const std::string& path,
                                       UpdateState& state);
  // The complete update: configuration cleared, image written, then the
  // configuration written last-piece-first so that fwsig lands at the end.
  [[nodiscard]] int update_bin_example_flow(const dHandle& handle, const std::string& path);
  // Sets the flash fwsig's tag (the ROM tag through the bridge's own command).
  [[nodiscard]] int change_boot_to(const dHandle& handle, uint32_t tag);
  // Writes the bin file's fwsig when its tag is `tag`.
  [[nodiscard]] int change_boot_to(const dHandle& handle, uint32_t tag, const std::string& path);
  // Whether the golden image's header carries the bin file's version.
  [[nodiscard]] bool check_golden_isSame(const dHandle& handle, const std::string& path);
  // Writes the configuration part and then the image part the bridge's
  // fwsig names into a file, in whole pages, never past the end of the flash.
  [[nodiscard]] int fw_dump(const dHandle& handle, const std::string& path);
  // Clears the link power management bit (22) of register 0xB300C700.
  [[nodiscard]] int fw_disable_lpm(const dHandle& handle);

  UpdateState state{};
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

  [[nodiscard]] int fw_restart_wait(dHandle& handle, const std::string& path, BYTE forceUsb2,
                                    BYTE mode, uint32_t intervalMs, uint32_t timeoutSeconds);
  [[nodiscard]] int fw_write_unlock(const dHandle& handle);
  [[nodiscard]] int get_fw_max_bufSize(const dHandle& handle, uint32_t& size);
  [[nodiscard]] int read_flash_id(const dHandle& handle, uint32_t& flashId);
  // User data in FWConf's first page from its offset 2048 (at most 2048
  // bytes; longer is refused with -1, nothing sent).
  [[nodiscard]] int write_conf_user_data(const dHandle& handle, const void* data, uint32_t length);
  [[nodiscard]] int read_conf_user_data(const dHandle& handle, void* out, uint32_t length);
  // The hardware-DMA byte; the write sends nothing when the value is set.
  [[nodiscard]] int read_enable_hw_dma(const dHandle& handle, BYTE* value);
  [[nodiscard]] int write_enable_hw_dma(const dHandle& handle, BYTE value);
  // The peripheral device type of the bridge's INQUIRY: 5 CD-ROM, 0 disk.
  [[nodiscard]] bool is_cdrom_mode(const dHandle& handle);
  [[nodiscard]] bool is_disk_mode(const dHandle& handle);
  // Boot kinds 1 (Rom), 2 (Flash), 3 (Golden); any other kind is refused (-1).
  [[nodiscard]] int read_boot_kind(const dHandle& handle, int& kind);
  [[nodiscard]] int change_boot_to(const dHandle& handle, int kind);
  [[nodiscard]] int change_boot_to(const dHandle& handle, int kind, const std::string& path);
  [[nodiscard]] bool check_bin_target(const std::string& path, const ICSeries& series, bool golden);
  [[nodiscard]] bool check_golden_isSame(const dHandle& handle, const std::string& path);
  [[nodiscard]] static uint32_t get_bin_size(const std::string& path);
  [[nodiscard]] static uint32_t next_write_len(uint32_t remaining, uint32_t maxChunk);

  // The object's target: a bin file's ranges, or a raw image at an address.
  // A file that cannot be read gives -1 and a cleared target.
  [[nodiscard]] int get_fwsig_from_bin(const std::string& path);
  [[nodiscard]] int set_raw_image_target(const std::string& path, uint32_t flashAddress);
  // Writes file bytes [offset, offset + length) where the target maps them;
  // -1 when the target has no range, when they straddle or miss both ranges,
  // or exceed `maxChunk`.
  [[nodiscard]] int write_flash(const dHandle& handle, uint32_t offset, const void* data,
                                uint32_t length, uint32_t maxChunk, uint32_t retries);
  [[nodiscard]] int clear_fwconf(const dHandle& handle, uint32_t maxChunk, uint32_t retries);
  [[nodiscard]] const UpdateState& target() const { return p_->state; }
  [[nodiscard]] SptiUpdate_p& impl() { return *p_; }

 private:
  std::unique_ptr<SptiUpdate_p> p_;
};
