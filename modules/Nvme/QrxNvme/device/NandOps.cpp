// The raw NAND family: erase, read, write, features and identification of
// the flash by channel, CE and die, carried in a NandAddress record. Inbox
// and OFA routes only. Coordinates that do not fit their fields are refused
// (a wider value would address another position).
#include <array>

#include "device/NvmeSSD.h"

namespace {

using namespace vendor_request;

// The sub-command values repeat across names: 0x80 serves erase, read and write, 0x81 parameter
// read, power-cut write and reset, 0x82 read retry and test, and 0x83 read ID and config. Each
// name goes to its own builder (Control, Read or Write) or shape (Nand or Generic) below. Change
// an operation's value through its own name, and do not expect names that share a number to stay
// in step.
constexpr BYTE kSubNandErase = 0x80;
constexpr BYTE kSubNandRead = 0x80;
constexpr BYTE kSubNandReadPara = 0x81;
constexpr BYTE kSubNandReadRetry = 0x82;
constexpr BYTE kSubNandReadId = 0x83;
constexpr BYTE kSubNandFeature = 0x84;
constexpr BYTE kSubNandSoftRead = 0x85;
constexpr BYTE kSubNandWrite = 0x80;
constexpr BYTE kSubNandWritePowerCut = 0x81;
constexpr BYTE kSubNandReset = 0x81;
constexpr BYTE kSubNandTest = 0x82;
constexpr BYTE kSubNandConfig = 0x83;
// In the get and set feature requests, the first size argument is this 512. The caller-data length
// is kFeatureValueBytes, so a get names only 4 bytes of the caller's buffer. The page builders
// pass one size in both places.
constexpr DWORD kFeatureBytes = 512;
constexpr DWORD kFeatureValueBytes = 4;
// The power-cut count is a WORD but also travels in the 8-bit extra byte, so 255 is the largest
// count that survives the narrowing unchanged. NandWritePowerCutRequest refuses anything above it.
constexpr WORD kMaxPowerCutCount = 0xFF;

// Every request that names a NAND position passes through here. The address record is written into
// the request's Windows command words first, and then channel, CE and die are checked against the
// request. A coordinate that does not fit comes back as a refused request, which RunVendorInbox
// and RunVendorOfa answer with 0 without sending.
VendorRequest Addressed(VendorRequest request, NandAddress address) {
  nand_address::Apply(address, request.windows);
  RequireCoordinates(request, address.channel, address.ce, address.die);
  return request;
}

// Erase carries no data buffer. p4 becomes the low address part and p5 the count field, with the
// high part and extra byte left at their defaults.
VendorRequest NandEraseRequest(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5) {
  return Addressed(Control(kSubNandErase, VendorShape::Nand, IrstArea::Same),
                   {.die = die, .channel = channel, .ce = ce, .addressLow = p4, .count = p5});
}

// One mapping serves all page reads and writes: p4 to addressLow, p5 to addressHigh, extra to
// extraByte, count to count and p8 to dword15. Read retry and the power-cut write reorder their
// own parameters before calling, so which caller argument lands where depends on the caller.
NandAddress PageAddress(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE extra, WORD count,
                        DWORD p8) {
  return {.die = die,
          .channel = channel,
          .ce = ce,
          .addressLow = p4,
          .addressHigh = p5,
          .count = count,
          .extraByte = extra,
          .dword15 = p8};
}

// The request size and the caller's buffer length are both BlockBytes(address.count), so the
// buffer must hold that full size for every page-read flavour.
VendorRequest PageRead(BYTE subCommand, const NandAddress& address, BYTE* buffer) {
  const DWORD bytes = BlockBytes(address.count);
  return Addressed(Read(subCommand, VendorShape::Nand, bytes, buffer, bytes, 0), address);
}

// The size count is taken apart from the address because the power-cut write puts another value in
// address.count. For a plain write the two are equal.
VendorRequest PageWrite(BYTE subCommand, const NandAddress& address, WORD count, BYTE* buffer) {
  const DWORD bytes = BlockBytes(count);
  return Addressed(Write(subCommand, VendorShape::Nand, bytes, buffer, bytes, 0), address);
}

// The spare argument is accepted and dropped, and p6 becomes the extra byte.
VendorRequest NandReadRequest(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                              WORD count, DWORD p8, DWORD /*spare*/, BYTE* buffer) {
  return PageRead(kSubNandRead, PageAddress(channel, ce, die, p4, p5, p6, count, p8), buffer);
}

VendorRequest NandSoftReadRequest(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                                  WORD count, DWORD p8, DWORD /*spare*/, BYTE* buffer) {
  return PageRead(kSubNandSoftRead, PageAddress(channel, ce, die, p4, p5, p6, count, p8), buffer);
}

// Read retry takes count before its extra byte p7, the reverse of read and soft read. So
// PageAddress receives p7 where the others pass p6.
VendorRequest NandReadRetryRequest(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                                   BYTE p7, DWORD p8, DWORD /*spare*/, BYTE* buffer) {
  return PageRead(kSubNandReadRetry, PageAddress(channel, ce, die, p4, p5, p7, count, p8), buffer);
}

VendorRequest NandWriteRequest(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                               WORD count, DWORD p8, DWORD /*spare*/, BYTE* buffer) {
  return PageWrite(kSubNandWrite, PageAddress(channel, ce, die, p4, p5, p6, count, p8), count,
                   buffer);
}

// The power-cut write's count travels in the extra byte; its eighth
// parameter in the count field.
VendorRequest NandWritePowerCutRequest(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                                       WORD count, DWORD p7, BYTE p8, DWORD /*spare*/,
                                       BYTE* buffer) {
  // Here the extra byte is count narrowed to 8 bits, the count field is p8 and dword15 is p7,
  // while the write size still comes from the real count. Example: count 3 with p8 9 sends extra
  // byte 3, count field 9 and BlockBytes(3) bytes.
  VendorRequest request = PageWrite(
      kSubNandWritePowerCut,
      PageAddress(channel, ce, die, p4, p5, static_cast<BYTE>(count), p8, p7), count, buffer);
  // The request is built first and refused afterwards. Without this check, a count of 0x100 would
  // go out with an extra byte of 0, because the narrowing drops the high byte.
  if (count > kMaxPowerCutCount) Refuse(request, L"count above 8 bits");
  return request;
}

// The parameter page and the ID: the caller's length, padded.
VendorRequest ByPosition(BYTE subCommand, BYTE channel, BYTE ce, BYTE die, DWORD length,
                         BYTE* buffer) {
  // The request is sized by Padded(length), but only length bytes of the caller's buffer are
  // named, so the caller's buffer need only be length bytes. Only channel, CE and die are set in
  // the address.
  return Addressed(Read(subCommand, VendorShape::Nand, Padded(length), buffer, length, 0),
                   {.die = die, .channel = channel, .ce = ce});
}

VendorRequest NandReadParaRequest(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer) {
  return ByPosition(kSubNandReadPara, channel, ce, die, length, buffer);
}

VendorRequest NandReadIdRequest(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer) {
  return ByPosition(kSubNandReadId, channel, ce, die, length, buffer);
}

// The feature number travels in addressLow, and out receives the 4-byte value.
VendorRequest NandGetFeatureRequest(BYTE channel, BYTE ce, BYTE die, BYTE feature, BYTE* out) {
  return Addressed(
      Read(kSubNandFeature, VendorShape::Nand, kFeatureBytes, out, kFeatureValueBytes, 0),
      {.die = die, .channel = channel, .ce = ce, .addressLow = feature});
}

using FeatureValue = std::array<BYTE, kFeatureValueBytes>;

// The lowest byte comes first: 0x11223344 gives {0x44, 0x33, 0x22, 0x11}.
FeatureValue LittleEndian(DWORD value) {
  return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
          static_cast<BYTE>(value >> 24)};
}

// `value` lives until the request has been sent (the caller's full
// expression).
VendorRequest NandSetFeatureRequest(BYTE channel, BYTE ce, BYTE die, BYTE feature,
                                    const FeatureValue& value) {
  // This mirrors the get, with the same sub-command value and 512-byte area. It is built with
  // Write and takes its 4 data bytes from the array instead of a caller buffer.
  return Addressed(
      Write(kSubNandFeature, VendorShape::Nand, kFeatureBytes, value.data(), kFeatureValueBytes, 0),
      {.die = die, .channel = channel, .ce = ce, .addressLow = feature});
}

// Reset and test carry no address, so they skip Addressed and its coordinate check. They use the
// Generic shape rather than Nand.
VendorRequest NandResetRequest() { return Control(kSubNandReset, VendorShape::Generic); }
VendorRequest NandTestRequest() { return Control(kSubNandTest, VendorShape::Generic); }

// p1 fills the high half and p0 the low half of SetWords' first dword, and p2 is its second. CDW15
// holds p4 above p3. Example: p0 0x0001, p1 0x0002, p3 0x10 and p4 0x20 give 0x00020001 and CDW15
// 0x2010.
VendorRequest NandConfigRequest(WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4) {
  VendorRequest request = Control(kSubNandConfig, VendorShape::Generic);
  SetWords(request, static_cast<DWORD>(p1) << 16 | p0, p2);
  request.windows.cdw15 = static_cast<DWORD>(p4) << 8 | p3;
  return request;
}

}  // namespace

// Every public NAND call goes through OnDriverRoute, which picks the inbox or OFA variant by
// DriverRoute() alone; no USB or Intel RST variant exists. Both variants build the same request
// with the builders above, so a change to what is sent belongs in the builder, not in the
// variants.
int NvmeSSD::NandErase(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5) {
  return OnDriverRoute(&NvmeSSD::NandEraseInboxDriver, &NvmeSSD::NandEraseOfaDriver, channel, ce,
                       die, p4, p5);
}

int NvmeSSD::NandEraseInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5) {
  return RunVendorInbox(NandEraseRequest(channel, ce, die, p4, p5));
}

int NvmeSSD::NandEraseOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5) {
  return RunVendorOfa(NandEraseRequest(channel, ce, die, p4, p5));
}

// spare is handed on to NandReadRequest, which ignores it.
int NvmeSSD::NandRead(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                      DWORD p8, DWORD spare, BYTE* buffer) {
  return OnDriverRoute(&NvmeSSD::NandReadInboxDriver, &NvmeSSD::NandReadOfaDriver, channel, ce, die,
                       p4, p5, p6, count, p8, spare, buffer);
}

int NvmeSSD::NandReadInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                                 WORD count, DWORD p8, DWORD spare, BYTE* buffer) {
  return RunVendorInbox(NandReadRequest(channel, ce, die, p4, p5, p6, count, p8, spare, buffer));
}

int NvmeSSD::NandReadOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                               WORD count, DWORD p8, DWORD spare, BYTE* buffer) {
  return RunVendorOfa(NandReadRequest(channel, ce, die, p4, p5, p6, count, p8, spare, buffer));
}

int NvmeSSD::NandReadPara(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer) {
  return OnDriverRoute(&NvmeSSD::NandReadParaInboxDriver, &NvmeSSD::NandReadParaOfaDriver, channel,
                       ce, die, length, buffer);
}

int NvmeSSD::NandReadParaInboxDriver(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer) {
  return RunVendorInbox(NandReadParaRequest(channel, ce, die, length, buffer));
}

int NvmeSSD::NandReadParaOfaDriver(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer) {
  return RunVendorOfa(NandReadParaRequest(channel, ce, die, length, buffer));
}

// The parameter order here follows NandReadRetryRequest, with count before the extra byte p7.
int NvmeSSD::NandReadRetry(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count, BYTE p7,
                           DWORD p8, DWORD spare, BYTE* buffer) {
  return OnDriverRoute(&NvmeSSD::NandReadRetryInboxDriver, &NvmeSSD::NandReadRetryOfaDriver,
                       channel, ce, die, p4, p5, count, p7, p8, spare, buffer);
}

int NvmeSSD::NandReadRetryInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                                      BYTE p7, DWORD p8, DWORD spare, BYTE* buffer) {
  return RunVendorInbox(
      NandReadRetryRequest(channel, ce, die, p4, p5, count, p7, p8, spare, buffer));
}

int NvmeSSD::NandReadRetryOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                                    BYTE p7, DWORD p8, DWORD spare, BYTE* buffer) {
  return RunVendorOfa(NandReadRetryRequest(channel, ce, die, p4, p5, count, p7, p8, spare, buffer));
}

int NvmeSSD::NandReadId(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer) {
  return OnDriverRoute(&NvmeSSD::NandReadIdInboxDriver, &NvmeSSD::NandReadIdOfaDriver, channel, ce,
                       die, length, buffer);
}

int NvmeSSD::NandReadIdInboxDriver(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer) {
  return RunVendorInbox(NandReadIdRequest(channel, ce, die, length, buffer));
}

int NvmeSSD::NandReadIdOfaDriver(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer) {
  return RunVendorOfa(NandReadIdRequest(channel, ce, die, length, buffer));
}

// out needs room for the 4 feature-value bytes the request names.
int NvmeSSD::NandGetFeature(BYTE channel, BYTE ce, BYTE die, BYTE feature, BYTE* out) {
  return OnDriverRoute(&NvmeSSD::NandGetFeatureInboxDriver, &NvmeSSD::NandGetFeatureOfaDriver,
                       channel, ce, die, feature, out);
}

int NvmeSSD::NandGetFeatureInboxDriver(BYTE channel, BYTE ce, BYTE die, BYTE feature, BYTE* out) {
  return RunVendorInbox(NandGetFeatureRequest(channel, ce, die, feature, out));
}

int NvmeSSD::NandGetFeatureOfaDriver(BYTE channel, BYTE ce, BYTE die, BYTE feature, BYTE* out) {
  return RunVendorOfa(NandGetFeatureRequest(channel, ce, die, feature, out));
}

int NvmeSSD::NandSoftRead(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                          DWORD p8, DWORD spare, BYTE* buffer) {
  return OnDriverRoute(&NvmeSSD::NandSoftReadInboxDriver, &NvmeSSD::NandSoftReadOfaDriver, channel,
                       ce, die, p4, p5, p6, count, p8, spare, buffer);
}

int NvmeSSD::NandSoftReadInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                                     WORD count, DWORD p8, DWORD spare, BYTE* buffer) {
  return RunVendorInbox(
      NandSoftReadRequest(channel, ce, die, p4, p5, p6, count, p8, spare, buffer));
}

int NvmeSSD::NandSoftReadOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                                   WORD count, DWORD p8, DWORD spare, BYTE* buffer) {
  return RunVendorOfa(NandSoftReadRequest(channel, ce, die, p4, p5, p6, count, p8, spare, buffer));
}

int NvmeSSD::NandWrite(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                       DWORD p8, DWORD spare, BYTE* buffer) {
  return OnDriverRoute(&NvmeSSD::NandWriteInboxDriver, &NvmeSSD::NandWriteOfaDriver, channel, ce,
                       die, p4, p5, p6, count, p8, spare, buffer);
}

int NvmeSSD::NandWriteInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                                  WORD count, DWORD p8, DWORD spare, BYTE* buffer) {
  return RunVendorInbox(NandWriteRequest(channel, ce, die, p4, p5, p6, count, p8, spare, buffer));
}

int NvmeSSD::NandWriteOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                                WORD count, DWORD p8, DWORD spare, BYTE* buffer) {
  return RunVendorOfa(NandWriteRequest(channel, ce, die, p4, p5, p6, count, p8, spare, buffer));
}

// Counts above 255 return 0 on either route and nothing is sent, because NandWritePowerCutRequest
// refuses them.
int NvmeSSD::NandWritePowerCut(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                               DWORD p7, BYTE p8, DWORD spare, BYTE* buffer) {
  return OnDriverRoute(&NvmeSSD::NandWritePowerCutInboxDriver, &NvmeSSD::NandWritePowerCutOfaDriver,
                       channel, ce, die, p4, p5, count, p7, p8, spare, buffer);
}

int NvmeSSD::NandWritePowerCutInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                                          WORD count, DWORD p7, BYTE p8, DWORD spare,
                                          BYTE* buffer) {
  return RunVendorInbox(
      NandWritePowerCutRequest(channel, ce, die, p4, p5, count, p7, p8, spare, buffer));
}

int NvmeSSD::NandWritePowerCutOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                                        WORD count, DWORD p7, BYTE p8, DWORD spare, BYTE* buffer) {
  return RunVendorOfa(
      NandWritePowerCutRequest(channel, ce, die, p4, p5, count, p7, p8, spare, buffer));
}

// The value is passed on as a DWORD. Each variant turns it into the 4-byte little-endian array
// inside its own send expression.
int NvmeSSD::NandSetFeature(BYTE channel, BYTE ce, BYTE die, BYTE feature, DWORD value) {
  return OnDriverRoute(&NvmeSSD::NandSetFeatureInboxDriver, &NvmeSSD::NandSetFeatureOfaDriver,
                       channel, ce, die, feature, value);
}

// Neither reset nor test takes a position or data, yet both still go only to the inbox or OFA
// route.
int NvmeSSD::NandReset() {
  return OnDriverRoute(&NvmeSSD::NandResetInboxDriver, &NvmeSSD::NandResetOfaDriver);
}

int NvmeSSD::NandResetInboxDriver() { return RunVendorInbox(NandResetRequest()); }

int NvmeSSD::NandResetOfaDriver() { return RunVendorOfa(NandResetRequest()); }

int NvmeSSD::NandTest() {
  return OnDriverRoute(&NvmeSSD::NandTestInboxDriver, &NvmeSSD::NandTestOfaDriver);
}

int NvmeSSD::NandTestInboxDriver() { return RunVendorInbox(NandTestRequest()); }

int NvmeSSD::NandTestOfaDriver() { return RunVendorOfa(NandTestRequest()); }

// NandConfigRequest shows how the five parameters are packed into the command words.
int NvmeSSD::NandConfig(WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4) {
  return OnDriverRoute(&NvmeSSD::NandConfigInboxDriver, &NvmeSSD::NandConfigOfaDriver, p0, p1, p2,
                       p3, p4);
}

int NvmeSSD::NandConfigInboxDriver(WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4) {
  return RunVendorInbox(NandConfigRequest(p0, p1, p2, p3, p4));
}

int NvmeSSD::NandConfigOfaDriver(WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4) {
  return RunVendorOfa(NandConfigRequest(p0, p1, p2, p3, p4));
}

int NvmeSSD::NandSetFeatureInboxDriver(BYTE channel, BYTE ce, BYTE die, BYTE feature, DWORD value) {
  return RunVendorInbox(NandSetFeatureRequest(channel, ce, die, feature, LittleEndian(value)));
}

int NvmeSSD::NandSetFeatureOfaDriver(BYTE channel, BYTE ce, BYTE die, BYTE feature, DWORD value) {
  return RunVendorOfa(NandSetFeatureRequest(channel, ce, die, feature, LittleEndian(value)));
}
