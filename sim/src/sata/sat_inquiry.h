// INQUIRY of an ATA disk through the SCSI/ATA translation, answered as
// Linux's libata answers it from the drive's IDENTIFY DEVICE data: standard
// data of 96 bytes with the vendor "ATA", the model's first 16 characters as
// the product and, as the revision, the firmware revision's last four
// characters (its first four when those are blank, "n/a" when it has none),
// and the version descriptors SAM-3, SBC-2 and SPC-3; the vital product data
// pages 00h (the pages) and 80h (the serial number). A page it does not have
// is refused with ILLEGAL REQUEST, INVALID FIELD IN CDB.
#pragma once

#include <span>
#include <string>

#include "routes/scsi_translation.h"

namespace sim::sata {

// The IDENTIFY DEVICE texts, without their padding blanks.
struct AtaIdentity {
  std::string model;     // words 27-46, 40 characters
  std::string serial;    // words 10-19, 20 characters
  std::string revision;  // words 23-26, 8 characters
};

// Runs an INQUIRY CDB; `data` is the caller's buffer, `direction` the
// pass-through's.
[[nodiscard]] routes::ScsiOutcome SatInquiry(const AtaIdentity& identity, std::span<const BYTE> cdb,
                                             routes::Direction direction, std::span<BYTE> data);

}  // namespace sim::sata
