// Requests the library refuses before sending anything, and CDBs the
// simulated bridge refuses with CHECK CONDITION and sense data.
#include <functional>
#include <vector>

#include "bridge_machine.h"
#include "spti_nvme.h"
#include "spti_update.h"

namespace bridge_test {
namespace {

class LibraryRefusals : public BridgeTest {};

struct RefusalCase {
  const char* name;
  std::function<int(const dHandle&)> call;
};

// Each call must return -1 with no request reaching the port; Mark() before it keeps earlier
// cases' traffic out of the count.
TEST_F(LibraryRefusals, NothingIsSentForARequestThatDoesNotFit) {
  // Keep the padding decision out of the picture.
  handle_.impl().padding_checked = 1;
  // 0x10000 bytes is one more than a 16-bit length field holds, so both tunnel calls overflow it.
  std::vector<BYTE> big(0x10000, 0);
  const RefusalCase cases[] = {
      {"tunnel length above 16 bits",
       [&](const dHandle& h) {
         return SptiNvme().nvme_read(h, 0x06, 1, 0, 0, big.data(), 0x10000);
       }},
      {"tunnel write length above 16 bits",
       [&](const dHandle& h) {
         return SptiNvme().nvme_write(h, 0x11, 0, 0, 0, big.data(), 0x10000);
       }},
      {"code spilling into the command bytes",
       [&](const dHandle& h) {
         // 0x10092 does not fit the vendor code byte and would spill into the neighbouring CDB
         // bytes.
         return SptiUsb_p().read_flash(h, VendorCommand{0x10092, 0, 4}, big.data(), 10, false,
                                       nullptr);
       }},
      {"buffered sender beyond its data area",
       [&](const dHandle& h) {
         SptiCommand inquiry{12, {0x12}};
         // One byte past the buffered sender's data area.
         return spti_buffered(h, true, &inquiry, big.data(), kBufferedDataBytes + 1, 10, false,
                              nullptr);
       }},
      {"flash write with a chunk that is not whole pages",
       [&](const dHandle& h) {
         // Same whole-page rule as split_pages: 1000 is not a multiple of 4096.
         return SptiUsb_p().write_data(h, kFwsigAddress, big.data(), 100, 1000);
       }},
      {"unknown settings field",
       [&](const dHandle& h) {
         SptiUpdate_p update;
         return update.write_risc_dummy14(h, 2, 1);
       }},
      {"command without its data buffer",
       [&](const dHandle& h) {
         SptiCommand read{16, {0xE2}};
         return spti_direct(h, true, &read, nullptr, 4, 10, false, nullptr);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mark();
    EXPECT_EQ(c.call(handle_), -1);
    EXPECT_TRUE(Requests().empty());
  }
  // vendor_code puts the second argument in the byte above the first, so (0x30, 3) gives 0x330,
  // and it refuses either part above 0xFF.
  EXPECT_FALSE(vendor_code(0x130, 0).has_value());
  EXPECT_FALSE(vendor_code(0x30, 0x100).has_value());
  EXPECT_EQ(vendor_code(0x30, 3).value(), 0x330u);
}

// length is the DataTransferLength sent, which can disagree with the length in the CDB, as in the
// data-phase cases.
struct SenseCase {
  const char* name;
  std::array<BYTE, 16> cdb;
  bool dataIn;
  uint32_t length;
  BYTE senseKey;
  BYTE asc;
};

class BridgeRefusals : public BridgeTest {};

// Each CDB must draw status 2, CHECK CONDITION, with fixed-format sense: response code 0x70,
// additional length 10, sense key 5 (ILLEGAL REQUEST) and an ASC of 0x20 for the unknown opcode,
// 0x24 for a bad field and 0x2C for the page written out of order.
TEST_F(BridgeRefusals, CheckConditionWithFixedSenseData) {
  handle_.impl().padding_checked = 1;
  const SenseCase cases[] = {
      {"unknown operation code", {0xE7}, true, 0, 5, 0x20},
      {"unknown vendor read code", {0xE2, 0, 0, 0, 0x77, 0, 0, 0, 0, 0, 0, 0, 4}, true, 4, 5, 0x24},
      {"reserved byte set", {0xE2, 1, 0, 0, 0xA6, 0, 0, 0, 0, 0, 0, 0, 1}, true, 1, 5, 0x24},
      {"register at the bare offset",
       {0xE2, 0, 0, 0, 0xA2, 0, 0, 0, 0xC8, 0, 0, 0, 4},
       true,
       4,
       5,
       0x24},
      {"register read of two bytes",
       {0xE2, 0, 0, 0, 0xA2, 0, 0, 0, 0x0C, 0xC7, 0, 0xB3, 2},
       true,
       2,
       5,
       0x24},
      {"data phase shorter than the length",
       {0xE2, 0, 0, 0, 0x92, 0, 0, 0, 0, 0x40, 0, 0xAC, 96},
       true,
       32,
       5,
       0x24},
      {"memory outside the flash",
       {0xE2, 0, 0, 0, 0x92, 0, 0, 0, 0, 0, 0, 0x10, 16},
       true,
       16,
       5,
       0x24},
      {"jig power mode 2", {0xE3, 0, 0, 0, 0x31, 0, 0, 0, 2}, false, 0, 5, 0x24},
      {"page write before its address",
       {0xE3, 0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0x10},
       false,
       4096,
       5,
       0x2C},
      {"tunnel data phase not matching", {0xE4, 0x00, 0x10, 0x06, 1}, true, 512, 5, 0x24},
  };
  std::vector<BYTE> data(4096, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The command starts zeroed and the case's CDB is copied over it; bytes a case leaves out of
    // its brace list are zero too.
    SptiCommand command{16, {}};
    std::copy(c.cdb.begin(), c.cdb.end(), command.cdb);
    BYTE sense[kSenseBytes] = {};
    EXPECT_EQ(spti_direct(handle_, c.dataIn, &command, data.data(), c.length, 10, false, sense), 2);
    EXPECT_EQ(sense[0], 0x70);
    EXPECT_EQ(sense[2], c.senseKey);
    EXPECT_EQ(sense[7], 10);
    EXPECT_EQ(sense[12], c.asc);
  }
}

}  // namespace
}  // namespace bridge_test
