// The pass-through senders and the device handle: one retry of
// ERROR_GEN_FAILURE, no-wait commands, bounced buffers, status texts.
#include <cstring>
#include <vector>

#include "bridge_machine.h"
#include "spti_usb_p.h"

namespace bridge_test {
namespace {

class Senders : public BridgeTest {
 protected:
  // Makes the nth direct pass-through request on this fixture's port, counted from 1, fail with
  // the given error; a second rule for 2 fails the retry as well.
  void FailDirectRequest(DWORD nth, DWORD error) {
    sim::FaultRule rule;
    rule.code = IOCTL_SCSI_PASS_THROUGH_DIRECT;
    rule.device = TraceDevice(port_);
    rule.nth = nth;
    rule.error = error;
    sim::Machine::Current().GetFaults().Add(rule);
  }
  [[nodiscard]] static std::size_t CountLines(const char* prefix) {
    std::size_t count = 0;
    for (const auto& line : LogLines()) count += line.starts_with(prefix) ? 1 : 0;
    return count;
  }
};

// A single ERROR_GEN_FAILURE is retried once, so two requests are traced and only a warning is
// logged; the system message ends in CRLF, hence the "\r\n\n" at the end of the line.
TEST_F(Senders, OneGeneralFailureIsRetriedWithAWarning) {
  FailDirectRequest(1, ERROR_GEN_FAILURE);
  SptiUsb_p usb;
  BYTE fwsig[kFwsigBytes] = {};
  EXPECT_EQ(usb.read_fwsig(handle_, fwsig), 0);
  EXPECT_EQ(Requests().size(), 2u);
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[WARNING]spti_direct_with_buffer("));
  EXPECT_TRUE(lines[0].ends_with(
      ") Retry due to (0x1f) A device attached to the system is not functioning.\r\n\n"));
}

// With the retry failing too, the error reaches the caller and both the sender and read_flash log
// it, the last line naming vendor code 0x92.
TEST_F(Senders, ASecondGeneralFailureIsReturned) {
  FailDirectRequest(1, ERROR_GEN_FAILURE);
  FailDirectRequest(2, ERROR_GEN_FAILURE);
  SptiUsb_p usb;
  BYTE fwsig[kFwsigBytes] = {};
  EXPECT_EQ(usb.read_fwsig(handle_, fwsig), ERROR_GEN_FAILURE);
  EXPECT_EQ(Requests().size(), 2u);
  EXPECT_EQ(CountLines("[WARNING]"), 1u);
  EXPECT_EQ(CountLines("[CRITICAL]spti_direct_with_buffer("), 1u);
  EXPECT_EQ(CountLines("[CRITICAL]SptiUsb_p::read_flash("), 1u);
  EXPECT_NE(LogLines().back().find("Error: 0x1f. (QKV_CMD = 0x92)"), std::string::npos);
}

// The true argument before the sense buffer asks not to wait; even a failed request then reports 0
// and logs nothing.
TEST_F(Senders, NoWaitReportsSuccessAndLogsNothing) {
  FailDirectRequest(1, ERROR_IO_DEVICE);
  SptiCommand command{16, {0xE2, 0, 0, 0, 0xA6, 0, 0, 0, 0, 0, 0, 0, 1}};
  BYTE value = 0;
  EXPECT_EQ(spti_direct(handle_, true, &command, &value, 1, 10, true, nullptr), 0);
  EXPECT_TRUE(LogLines().empty());
}

// When the boot-source read fails, read_fwsig_sig still returns 0 and gives kTagRom rather than
// leaving the tag alone.
TEST_F(Senders, BootSourceThatDoesNotAnswerReadsAsRom) {
  FailDirectRequest(1, ERROR_IO_DEVICE);
  SptiUsb_p usb;
  uint32_t tag = 1;
  EXPECT_EQ(usb.read_fwsig_sig(handle_, tag), 0);
  EXPECT_EQ(tag, kTagRom);
}

// storage + 1 is off the 8-byte alignment, so that read goes through a bounce buffer; both reads
// must give the same bytes, the first word being kTagFlash.
TEST_F(Senders, UnalignedBufferIsBouncedAndCopiedBack) {
  SptiUsb_p usb;
  alignas(8) BYTE aligned[kFwsigBytes] = {};
  alignas(8) BYTE storage[kFwsigBytes + 1] = {};
  ASSERT_EQ(usb.read_fwsig(handle_, aligned), 0);
  ASSERT_EQ(usb.read_fwsig(handle_, storage + 1), 0);
  EXPECT_EQ(std::memcmp(aligned, storage + 1, kFwsigBytes), 0);
  uint32_t tag = 0;
  std::memcpy(&tag, aligned, sizeof tag);
  EXPECT_EQ(tag, kTagFlash);
}

TEST(SptiStatusNames, ListedAndUnlisted) {
  EXPECT_STREQ(scsi_status_name(0x02), "Check condition.");
  EXPECT_STREQ(scsi_status_name(0x08), "Busy.");
  EXPECT_STREQ(scsi_status_name(0x40), "Task aborted.");
  // A status the table does not list falls back to "Unhandled error."
  EXPECT_STREQ(scsi_status_name(0x22), "Unhandled error.");
}

// A default handle and one whose open failed are both invalid and refuse close with -1.
TEST(DeviceHandle, OpenCloseAndCopies) {
  dHandle never;
  EXPECT_TRUE(never.is_invalid());
  EXPECT_EQ(never.close(), -1);

  dHandle missing;
  EXPECT_NE(missing.open("\\\\?\\usbstor#disk&ven_none#0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"),
            0);
  EXPECT_TRUE(missing.is_invalid());
  EXPECT_EQ(missing.close(), -1);

  dHandle open;
  ASSERT_EQ(open.open(DiskPath(kMain)), 0);
  open.impl().misc_reg_base = 0xB3700000;
  open.impl().padding_checked = 1;
  // A copy shares the OS handle and carries the cached register base.
  const dHandle copy(open);
  EXPECT_EQ(copy.impl().handle, open.impl().handle);
  EXPECT_EQ(copy.impl().misc_reg_base, 0xB3700000u);
  // An assigned handle takes every decision of the bridge it now holds, the
  // register base too: its own could be another bridge's.
  dHandle assigned;
  assigned.impl().misc_reg_base = 0xB3500000;
  assigned = open;
  EXPECT_EQ(assigned.impl().handle, open.impl().handle);
  EXPECT_EQ(assigned.impl().padding_checked, 1);
  EXPECT_EQ(assigned.impl().misc_reg_base, 0xB3700000u);
  EXPECT_EQ(open.close(), 0);
  EXPECT_TRUE(open.is_invalid());
  EXPECT_EQ(open.impl().misc_reg_base, 0xB3700000u);  // caches survive the close
}

}  // namespace
}  // namespace bridge_test
