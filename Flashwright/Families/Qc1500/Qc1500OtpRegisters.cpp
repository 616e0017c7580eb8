// The OTP's register driver. An access powers the OTP (power register bits
// 0x40400000), starts it (mode register bits 0-2), waits for the ready bit,
// writes the command word, waits for the done bit, then stops the OTP (mode
// 1, stop status bits 0-1 clear) and takes its power (bit 22). Every status
// wait ends on the machine clock; every access closes the drive it opened.
#include "DebugPrint.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "QrxSSD.h"

namespace {

constexpr DWORD kOtpPower = 0xFF50103C;
constexpr DWORD kOtpPowerOn = 0x40400000;
constexpr DWORD kOtpPowerBit = 0x00400000;
constexpr DWORD kOtpMode = 0xFF501588;
constexpr DWORD kOtpModeStart = 7;
constexpr DWORD kOtpModeStop = 1;
constexpr DWORD kOtpStopStatus = 0xFF501580;
constexpr DWORD kOtpStopBusy = 0x3;
constexpr DWORD kOtpStatus = 0xFF50160C;
constexpr DWORD kOtpReady = 0x8;
constexpr DWORD kOtpDone = 0x1;
constexpr DWORD kOtpCommand = 0xFF501604;
constexpr DWORD kOtpCommandKept = 0xFC0000C0;
constexpr DWORD kOtpWriteData = 0xFF501600;
constexpr DWORD kOtpReadData = 0xFF501608;
constexpr DWORD kOpRead = 0x05;
constexpr DWORD kOpWrite = 0x13;
constexpr DWORD kPollMs = 100;
// 50 polls' worth: a status that has not come by then never comes.
constexpr ULONGLONG kStatusTimeoutMs = 5000;

// The log's number of each failing access, numbered through the four
// operations in turn.
enum OtpLine {
  // DeviceInitOtp
  kLinePowerRead = 1,
  kLinePowerWrite,
  kLineModeRead,
  kLineModeWrite,
  kLineReady,
  // DeviceReadOtp
  kLineCommandRead,
  kLineCommandWrite,
  kLineDone,
  kLineDataRead,
  // DeviceWriteOtp
  kLineDataWrite,
  kLineWriteCommandRead,
  kLineWriteCommandWrite,
  kLineWriteDone,
  // DeviceShuntDownOtp
  kLineStopWrite,
  kLineStopped,
  kLinePowerOffRead,
  kLinePowerOffWrite,
};

// The operation whose access `line` is: its lines follow those before it.
const wchar_t* OperationOfLine(int line) {
  if (line <= kLineReady) return L"MPTestOperationQC1500Nvme::DeviceInitOtp";
  if (line <= kLineDataRead) return L"MPTestOperationQC1500Nvme::DeviceReadOtp";
  if (line <= kLineWriteDone) return L"MPTestOperationQC1500Nvme::DeviceWriteOtp";
  return L"MPTestOperationQC1500Nvme::DeviceShuntDownOtp";
}

// The count field of a read: the byte multiple that holds `bits`.
DWORD ReadCountField(unsigned bits) {
  if (bits <= 8) return 8;
  if (bits <= 16) return 16;
  if (bits <= 24) return 24;
  return 32;
}

void LogRegisterFail(int dut, int line) {
  DebugPrint(L"%s -> [DUT %d] OTP read write reg fail -- line %d\n", OperationOfLine(line), dut,
             line);
}

}  // namespace

bool MPTestOperationQC1500Nvme::ReadOtpRegister(DWORD address, DWORD* value, int line) {
  if (m_pSsd->DeviceReadReg(address, sizeof(*value), value)) return true;
  LogRegisterFail(m_nDut, line);
  return false;
}

bool MPTestOperationQC1500Nvme::WriteOtpRegister(DWORD address, DWORD value, int line) {
  if (m_pSsd->DeviceWriteReg(address, sizeof(value), &value)) return true;
  LogRegisterFail(m_nDut, line);
  return false;
}

bool MPTestOperationQC1500Nvme::AwaitOtpStatus(DWORD address, DWORD mask, DWORD want, int line) {
  const ULONGLONG end = GetTickCount64() + kStatusTimeoutMs;
  for (;;) {
    DWORD value = 0;
    if (!ReadOtpRegister(address, &value, line)) return false;
    if ((value & mask) == want) return true;
    if (GetTickCount64() >= end) break;
    Sleep(kPollMs);
  }
  LogRegisterFail(m_nDut, line);
  return false;
}

bool MPTestOperationQC1500Nvme::StartOtpCommand(DWORD opcode, int bitAddress, DWORD countField,
                                                int line) {
  DWORD command = 0;
  if (!ReadOtpRegister(kOtpCommand, &command, line)) return false;
  command = (command & kOtpCommandKept) | opcode | (static_cast<DWORD>(bitAddress) << 8) |
            (countField << 20);
  return WriteOtpRegister(kOtpCommand, command, line + 1);
}

int MPTestOperationQC1500Nvme::DeviceInitOtp() {
  if (!m_pSsd->DeviceOpen()) {
    DebugPrint(L"%s -> [DUT %d] Device open fail\n", L"MPTestOperationQC1500Nvme::DeviceInitOtp",
               m_nDut);
    return 0;
  }
  DWORD power = 0;
  DWORD mode = 0;
  const bool ready = ReadOtpRegister(kOtpPower, &power, kLinePowerRead) &&
                     WriteOtpRegister(kOtpPower, power | kOtpPowerOn, kLinePowerWrite) &&
                     ReadOtpRegister(kOtpMode, &mode, kLineModeRead) &&
                     WriteOtpRegister(kOtpMode, mode | kOtpModeStart, kLineModeWrite) &&
                     AwaitOtpStatus(kOtpStatus, kOtpReady, kOtpReady, kLineReady);
  if (!ready) {
    (void)m_pSsd->DeviceClose();
    return 0;
  }
  return 1;
}

int MPTestOperationQC1500Nvme::DeviceShuntDownOtp() {
  DWORD power = 0;
  const bool stopped = WriteOtpRegister(kOtpMode, kOtpModeStop, kLineStopWrite) &&
                       AwaitOtpStatus(kOtpStopStatus, kOtpStopBusy, 0, kLineStopped) &&
                       ReadOtpRegister(kOtpPower, &power, kLinePowerOffRead) &&
                       WriteOtpRegister(kOtpPower, power & ~kOtpPowerBit, kLinePowerOffWrite);
  return stopped ? 1 : 0;
}

int MPTestOperationQC1500Nvme::DeviceReadOtp(int bitAddress, unsigned bitCount, int* data) {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::DeviceReadOtp";
  if (!DeviceInitOtp()) {
    DebugPrint(L"%s -> [DUT %d] OTP init fail\n", where, m_nDut);
    return 0;
  }
  // The drive is open from here: every way out closes it.
  int result = 0;
  DWORD value = 0;
  if (StartOtpCommand(kOpRead, bitAddress, ReadCountField(bitCount), kLineCommandRead) &&
      AwaitOtpStatus(kOtpStatus, kOtpDone, kOtpDone, kLineDone)) {
    if (!DeviceShuntDownOtp()) {
      DebugPrint(L"%s -> [DUT %d] OTP shutdown fail\n", where, m_nDut);
    } else if (ReadOtpRegister(kOtpReadData, &value, kLineDataRead)) {
      *data = static_cast<int>(value);
      result = 1;
    }
  }
  (void)m_pSsd->DeviceClose();
  return result;
}

int MPTestOperationQC1500Nvme::DeviceWriteOtp(int bitAddress, int bitCount, int data) {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::DeviceWriteOtp";
  if (bitAddress < 0 || bitAddress >= kOtpBits) {
    DebugPrint(L"%s -> [DUT %d] OTP addr 0x%x invalid\n", where, m_nDut, bitAddress);
    return 0;
  }
  if (!DeviceInitOtp()) {
    DebugPrint(L"%s -> [DUT %d] OTP init fail\n", where, m_nDut);
    return 0;
  }
  int result = 0;
  if (WriteOtpRegister(kOtpWriteData, static_cast<DWORD>(data), kLineDataWrite) &&
      StartOtpCommand(kOpWrite, bitAddress, static_cast<DWORD>(bitCount), kLineWriteCommandRead) &&
      AwaitOtpStatus(kOtpStatus, kOtpDone, kOtpDone, kLineWriteDone)) {
    if (DeviceShuntDownOtp()) {
      result = 1;
    } else {
      DebugPrint(L"%s -> [DUT %d] OTP shutdown fail\n", where, m_nDut);
    }
  }
  (void)m_pSsd->DeviceClose();
  return result;
}
