/*
 * Builds an ATA disk's INQUIRY reply from its identity texts. SatInquiry checks the CDB and
 * chooses one of three replies: the standard data, the page list, or the serial number page. It
 * then copies as much of that reply as both the allocation length and the caller's buffer allow.
 * StandardData lays out the 96-byte page, with PutField blank-padding each text field and
 * ProductRevision picking four revision characters. Every refusal goes through Refused, which sets
 * ILLEGAL REQUEST with INVALID FIELD IN CDB and reports no bytes moved.
 */
#include "sat_inquiry.h"

#include <algorithm>
#include <vector>

#include "common/byte_order.h"

namespace sim::sata {
namespace {

constexpr BYTE kIllegalRequest = routes::kSenseIllegalRequest;
constexpr BYTE kAscInvalidFieldInCdb = 0x24;
constexpr std::size_t kStandardBytes = 96;
constexpr std::size_t kVendorAt = 8;
constexpr std::size_t kProductAt = 16;
constexpr std::size_t kRevisionAt = 32;
constexpr std::size_t kVersionDescriptorsAt = 58;
constexpr std::size_t kSerialBytes = 20;
constexpr std::size_t kRevisionBytes = 8;

// `text` in a field of `width` bytes, padded with blanks.
void PutField(std::vector<BYTE>& reply, std::size_t at, std::size_t width,
              const std::string& text) {
  // Characters past `width` are dropped, so a 40-character model keeps only its first 16 in the
  // product field.
  for (std::size_t i = 0; i < width; ++i)
    reply[at + i] = static_cast<BYTE>(i < text.size() ? text[i] : ' ');
}

// The firmware revision's last four characters, its first four when those
// are blank, "n/a" when it has none.
std::string ProductRevision(const std::string& revision) {
  std::string padded = revision;
  // resize cuts a longer text to 8 or pads a shorter one with blanks. For example, "1.0" becomes
  // "1.0" plus five blanks, its last four are blank, so "1.0 " is chosen; an empty revision ends
  // as "n/a ".
  padded.resize(kRevisionBytes, ' ');
  std::string chosen = padded.substr(4, 4);
  if (chosen == "    ") chosen = padded.substr(0, 4);
  return chosen[0] == ' ' ? "n/a " : chosen;
}

std::vector<BYTE> StandardData(const AtaIdentity& identity) {
  std::vector<BYTE> reply(kStandardBytes, 0);
  reply[0] = 0x00;  // direct-access block device, connected
  reply[2] = 0x05;  // SPC-3
  reply[3] = 0x02;  // response data format
  // The additional length counts the bytes after byte 4: 96 - 5 = 91.
  reply[4] = static_cast<BYTE>(kStandardBytes - 5);
  reply[7] = 0x02;  // command queuing
  PutField(reply, kVendorAt, 8, "ATA");
  PutField(reply, kProductAt, 16, identity.model);
  PutField(reply, kRevisionAt, 4, ProductRevision(identity.revision));
  constexpr WORD kVersions[] = {0x0060, 0x0320, 0x0300};  // SAM-3, SBC-2, SPC-3
  // The descriptors go two bytes each, big-endian, at offsets 58, 60 and 62.
  for (std::size_t i = 0; i < std::size(kVersions); ++i)
    PutBe(reply, kVersionDescriptorsAt + 2 * i, kVersions[i], 2);
  return reply;
}

routes::ScsiOutcome Refused() {
  routes::ScsiOutcome outcome;
  routes::SetCheckCondition(outcome, kIllegalRequest, kAscInvalidFieldInCdb);
  return outcome;
}

}  // namespace

routes::ScsiOutcome SatInquiry(const AtaIdentity& identity, std::span<const BYTE> cdb,
                               routes::Direction direction, std::span<BYTE> data) {
  // A CDB shorter than 6 bytes cannot hold the allocation length at bytes 3-4.
  if (cdb.size() < 6) return Refused();
  const bool evpd = (cdb[1] & 1) != 0;
  const BYTE page = cdb[2];
  const std::size_t allocation = GetBe(cdb.subspan(3, 2));
  // A zero allocation moves nothing, so any direction is accepted for it.
  if (allocation != 0 && direction != routes::Direction::FromDevice) return Refused();
  std::vector<BYTE> reply;
  if (!evpd) {
    if (page != 0) return Refused();
    reply = StandardData(identity);
  } else if (page == 0x00) {
    // Page list: page length 2, then pages 00h and 80h.
    reply = {0x00, 0x00, 0x00, 2, 0x00, 0x80};
  } else if (page == 0x80) {
    // A 4-byte header, then the serial blank-padded to 20 bytes; byte 3 gives that length.
    reply.assign(4 + kSerialBytes, 0);
    reply[1] = 0x80;
    reply[3] = static_cast<BYTE>(kSerialBytes);
    PutField(reply, 4, kSerialBytes, identity.serial);
  } else {
    return Refused();
  }
  routes::ScsiOutcome outcome;
  // For example, standard data (96) with allocation 36 and a 512-byte buffer moves 36 bytes.
  const std::size_t moved = std::min({reply.size(), allocation, data.size()});
  std::copy_n(reply.begin(), moved, data.begin());
  outcome.transferred = static_cast<DWORD>(moved);
  return outcome;
}

}  // namespace sim::sata
