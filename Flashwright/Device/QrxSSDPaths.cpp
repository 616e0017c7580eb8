// The drive's place in the device tree (parent, AHCI controller and port),
// its drive letters, the system block, the block loops and the test patterns.
#include <atltrace.h>

#include <cstring>

#include "ByteFields.h"
#include "DebugPrint.h"
#include "DriveFields.h"
#include "QrxSSD.h"
#include "discovery/DeviceOperation.h"

namespace {

constexpr int kAhciLevels = 3;
constexpr int kDriveLetters = 26;
// One block transfer is 512 bytes, and block addresses advance by this amount.
constexpr DWORD kBlockBytes = 512;
// Sixteen blocks fill 8192 bytes of m_sblkData. The field offsets logged in GetSblkInfo, up to
// byte 3827, fall inside this range.
constexpr int kSblkBlocks = 16;
// Only the low 24 bits of a sector count are used. For example, 0x01000002 moves 2 blocks.
constexpr DWORD kMultiBlockSectorMask = 0xFFFFFF;

}  // namespace

BOOL QrxSSD::GetParent() {
  const CONFIGRET result = CM_Get_Parent(&m_parentInst, m_devInst, 0);
  if (result != CR_SUCCESS) {
    DebugPrint(L"%s -> [DEV %d] CM_Get_Parent fail: %u\n", L"QrxSSD::GetParent", m_nSlot, result);
    return FALSE;
  }
  return TRUE;
}

BOOL QrxSSD::GetAhciController() {
  constexpr const wchar_t* kName = L"QrxSSD::GetAhciController";
  DEVINST below = m_devInst;
  // Climbs at most three parents. The first AHCI ancestor becomes m_ahciInst and the node just
  // below it becomes m_portInst. For disk → port → controller, level 0 finds the port (not AHCI)
  // and level 1 finds the controller, so the port is kept. If no AHCI ancestor is found in three
  // levels, the result is FALSE and both members are left unchanged.
  for (int level = 0; level < kAhciLevels; ++level) {
    DEVINST parent = 0;
    const CONFIGRET result = CM_Get_Parent(&parent, below, 0);
    if (result != CR_SUCCESS) {
      DebugPrint(L"%s -> [DEV %d] CM_Get_Parent fail: %u\n", kName, m_nSlot, result);
      return FALSE;
    }
    if (DeviceOperation::IsAHCIDevice(parent)) {
      m_portInst = below;
      m_ahciInst = parent;
      DebugPrint(L"%s -> [DEV %d] Get AHCI devinst info (AHCI: %u, PORT: %u)\n", kName, m_nSlot,
                 m_ahciInst, m_portInst);
      return TRUE;
    }
    below = parent;
  }
  return FALSE;
}

BOOL QrxSSD::GetAllPath() {
  if (!DeviceOpen()) {
    DebugPrint(L"%s -> [DEV %d] DeviceOpen fail\n", L"QrxSSD::GetAllPath", m_nSlot);
    return FALSE;
  }
  BOOL found = FALSE;
  // Asks about each of the 26 partition indexes. A failed query or a drive index outside 0–25
  // skips that partition instead of ending the loop. Indexes 2 and 3 produce " C D", which the
  // trim reduces to "C D".
  for (int partition = 0; partition < kDriveLetters; ++partition) {
    int index = -1;
    if (!DeviceGetPath(partition, &index) || index < 0 || index >= kDriveLetters) continue;
    // The copy keeps Format from reading m_strDriveLetters while it is rewriting that same string.
    const CString before = m_strDriveLetters;
    m_strDriveLetters.Format(L"%s %c", before.GetString(), static_cast<wchar_t>(L'A' + index));
    found = TRUE;
  }
  m_strDriveLetters.Trim(L' ');
  DeviceClose();
  return found;
}

BOOL QrxSSD::GetSblkInfo(DWORD address) {
  constexpr const wchar_t* kName = L"QrxSSD::GetSblkInfo";
  // Needs the LLF-valid flag, which GetDiskInfo sets. Without it, nothing is opened or read.
  if (!m_bLlfInfoValid) {
    DebugPrint(L"%s -> [DEV %d] Read sblk skipped\n", kName, m_nSlot);
    return FALSE;
  }
  // Cleared before the open, so a failed open leaves zeros. A read that fails part way keeps the
  // blocks read before it.
  std::memset(m_sblkData, 0, sizeof m_sblkData);
  if (!DeviceOpen()) {
    DebugPrint(L"%s -> [DEV %d] DeviceOpen fail\n", kName, m_nSlot);
    return FALSE;
  }
  for (int i = 0; i < kSblkBlocks; ++i) {
    // Block i is read from address + i*512 into offset i*512. For example, block 3 comes from
    // address + 1536.
    if (!DeviceReadBlk(address + i * kBlockBytes, 1, kBlockBytes, m_sblkData + i * kBlockBytes)) {
      DebugPrint(L"%s -> [DEV %d] Read sblk fail\n", kName, m_nSlot);
      DeviceClose();
      return FALSE;
    }
  }
  DebugPrint(L"%s -> SBLK Flash vendor: 0x%08x\n", kName, FieldAt<DWORD>(m_sblkData, 3192));
  DebugPrint(L"%s -> SBLK Plane num: %d\n", kName, m_sblkData[3155]);
  DebugPrint(L"%s -> SBLK SLC Buffer: %d %d\n", kName, FieldAt<WORD>(m_sblkData, 3824),
             FieldAt<WORD>(m_sblkData, 3826));
  DebugPrint(L"%s -> SBLK MP Block: %d %d\n", kName, FieldAt<WORD>(m_sblkData, 3162),
             FieldAt<WORD>(m_sblkData, 3318));
  DeviceClose();
  return TRUE;
}

BOOL QrxSSD::DeviceReadMultiBlock(DWORD address, DWORD sectors, BYTE* buffer) {
  return MultiBlock(false, address, sectors, buffer);
}

BOOL QrxSSD::DeviceWriteMultiBlock(DWORD address, DWORD sectors, BYTE* buffer) {
  return MultiBlock(true, address, sectors, buffer);
}

// Moves one 512-byte block per library call, and the address and the buffer both advance 512 bytes
// per block. It stops at the first failure, with the earlier blocks already moved. A count of 0
// after masking returns TRUE with no transfer.
BOOL QrxSSD::MultiBlock(bool write, DWORD address, DWORD sectors, BYTE* buffer) {
  const wchar_t* name = write ? L"QrxSSD::DeviceWriteMultiBlock" : L"QrxSSD::DeviceReadMultiBlock";
  const DWORD chunks = sectors & kMultiBlockSectorMask;
  for (DWORD i = 0; i < chunks; ++i, address += kBlockBytes) {
    // The offset is computed in size_t, not in 32-bit DWORD arithmetic.
    BYTE* chunk = buffer + static_cast<size_t>(i) * kBlockBytes;
    ATLTRACE(write ? L"%s -> Write blk: 0x%08x\n" : L"%s -> Read blk: 0x%08x\n", name, address);
    const int moved = write ? DeviceWriteBlk(address, 1, kBlockBytes, chunk)
                            : DeviceReadBlk(address, 1, kBlockBytes, chunk);
    if (!moved) {
      ATLTRACE(write ? L"%s -> Write blk: 0x%08x fail\n" : L"%s -> Read blk: 0x%08x fail\n", name,
               address);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL QrxSSD::FillPattern(int pattern, BYTE* buffer, UINT64 length) {
  return DriveFields::FillPattern(pattern, buffer, length);
}
