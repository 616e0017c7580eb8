/*
 * Unpacks the registers of an ATA PASS-THROUGH(16) CDB per the SAT layout, folding the 28-bit form
 * into the same fields.
 */
#include "ata_task_file.h"

namespace sim::sata {

std::optional<AtaTaskFile> DecodeAtaPassThrough(std::span<const BYTE> cdb) {
  if (cdb.size() < 16 || cdb[0] != kAtaPassThrough16) return std::nullopt;
  AtaTaskFile file;
  file.protocol = static_cast<BYTE>((cdb[1] >> 1) & 0x0F);
  file.extend = (cdb[1] & 0x01) != 0;
  file.checkCondition = (cdb[2] & 0x20) != 0;
  file.toHost = (cdb[2] & 0x08) != 0;
  file.features = static_cast<WORD>(cdb[3] << 8 | cdb[4]);
  file.count = static_cast<WORD>(cdb[5] << 8 | cdb[6]);
  // LBA bits 23:0 sit in CDB bytes 8, 10 and 12, and bits 47:24 in bytes 7, 9 and 11.
  file.lba = static_cast<ULONGLONG>(cdb[8]) | static_cast<ULONGLONG>(cdb[10]) << 8 |
             static_cast<ULONGLONG>(cdb[12]) << 16 | static_cast<ULONGLONG>(cdb[7]) << 24 |
             static_cast<ULONGLONG>(cdb[9]) << 32 | static_cast<ULONGLONG>(cdb[11]) << 40;
  if (!file.extend) {
    // 28-bit form: only the low bytes count, LBA 27:24 sit in DEVICE.
    file.features &= 0xFF;
    file.count &= 0xFF;
    // Example: DEVICE E5h and LBA bytes 123456h give LBA 5123456h.
    file.lba = (file.lba & 0xFFFFFF) | static_cast<ULONGLONG>(cdb[13] & 0x0F) << 24;
  }
  file.device = cdb[13];
  file.command = cdb[14];
  return file;
}

}  // namespace sim::sata
