// VendorOperation's vendor command builders: every shape on every route it
// has, forwards to the route's transport builder with the words of the
// shape (NvmeVendorCommand) and its NSID.
#include <span>

#include "command/InboxTransport.h"
#include "command/IrstTransport.h"
#include "command/OfaTransport.h"
#include "command/VendorOperation.h"

namespace {

// Wraps the caller's pointer as a span of `length` bytes; a null pointer becomes an empty span, so
// a null request reaches the transport builder as a buffer of zero bytes whatever `length` says.
std::span<BYTE> CallerRequest(void* request, DWORD length) {
  return request != nullptr ? std::span<BYTE>(static_cast<BYTE*>(request), length)
                            : std::span<BYTE>();
}

// Byte offset at which each route's data area starts; the Ofa case, and any value outside the
// enum, fall through to the OFA offset.
DWORD HeaderOf(VendorRoute route) {
  switch (route) {
    case VendorRoute::Inbox: return InboxTransport::kDataOffset;
    case VendorRoute::Irst: return IrstTransport::kDataOffset;
    case VendorRoute::Ofa: break;
  }
  return OfaTransport::kDataOffset;
}

// Packs a shape's fields into an NvmeVendorCommand; cdw14 defaults to 0 for the shapes that do not
// carry it. The area fields are not set here; BuildVendorRequest writes them.
NvmeVendorCommand Fields(VendorShape shape, BYTE opcode, BYTE subCommand, DWORD cdw12,
                         WORD parameter, BYTE extra, DWORD cdw14 = 0) {
  return {.opcode = opcode,
          .subCommand = subCommand,
          .shape = shape,
          .cdw12 = cdw12,
          .parameter = parameter,
          .extra = extra,
          .cdw14 = cdw14};
}

// Only opcode, sub-command and shape are set directly; nand_address::Apply then writes the address
// record's fields into the command.
NvmeVendorCommand NandFields(BYTE opcode, BYTE subCommand, const NandAddress& address) {
  NvmeVendorCommand command{.opcode = opcode, .subCommand = subCommand, .shape = VendorShape::Nand};
  nand_address::Apply(address, command);
  return command;
}

// Joins two bytes into the parameter word: low 0x34, high 0x12 gives 0x1234. The shift happens in
// int after promotion, so no bits of `high` are lost before the cast.
WORD Bytes(BYTE low, BYTE high) { return static_cast<WORD>(high << 8 | low); }

}  // namespace

bool VendorOperation::BuildVendorRequest(VendorRoute route, void* request, DWORD length,
                                         NvmeVendorCommand command, BYTE direction) {
  // The header size depends on the route, so the same `length` gives a different data area on each
  // route.
  const DWORD header = HeaderOf(route);
  // A request shorter than the header gets area 0 instead of a DWORD that wraps around; e.g.
  // length 4096 with a header of H bytes gives an area of 4096 - H.
  command.area = length >= header ? length - header : 0;
  // Overwrites whatever irstArea the caller's command held, so each builder below gets the same
  // area handling.
  command.irstArea = IrstArea::Same;
  // The route is passed along with the command, so ToCommand can give different words for the same
  // shape on different routes.
  const nvme_request::CommandWords words = vendor_command::ToCommand(command, route).words;
  // The span covers the whole request, header included, not only the data area.
  const std::span<BYTE> buffer = CallerRequest(request, length);
  switch (route) {
    case VendorRoute::Inbox: return InboxTransport::Build(buffer, words, direction);
    // The Intel RST request carries no direction: the driver takes it from
    // the opcode.
    case VendorRoute::Irst:
      // The temporary transport gets INVALID_HANDLE_VALUE as its handle, as only Build is called
      // on it; PathId() passes the low byte of m_scsiPathId.
      return IrstTransport(INVALID_HANDLE_VALUE, PathId()).Build(buffer, words, command.area);
    case VendorRoute::Ofa: break;
  }
  // The OFA case, and any route value outside the enum, builds an admin-queue request with the
  // caller's direction and the area computed above.
  return OfaTransport::Build(buffer, words, direction, NVME_ADMIN_QUEUE, command.area);
}

// ---- generic ----

bool VendorOperation::BuildSrbCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                      BYTE subCommand, BYTE direction, WORD parameter, BYTE extra) {
  // Generic shape on the OFA route: parameter and extra go in as given and cdw14 stays 0.
  return BuildVendorRequest(
      VendorRoute::Ofa, request, length,
      Fields(VendorShape::Generic, opcode, subCommand, cdw12, parameter, extra), direction);
}

bool VendorOperation::BuildInboxCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                        BYTE subCommand, BYTE direction, WORD parameter,
                                        BYTE extra) {
  // Same fields as BuildSrbCommand; only the route, and with it the header size and data area,
  // differs.
  return BuildVendorRequest(
      VendorRoute::Inbox, request, length,
      Fields(VendorShape::Generic, opcode, subCommand, cdw12, parameter, extra), direction);
}

bool VendorOperation::BuildIrstCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                       BYTE subCommand, BYTE direction, WORD parameter,
                                       BYTE extra) {
  // Intel RST form of the generic shape; its request is built with the path id of this object.
  return BuildVendorRequest(
      VendorRoute::Irst, request, length,
      Fields(VendorShape::Generic, opcode, subCommand, cdw12, parameter, extra), direction);
}

// ---- bytes ----

bool VendorOperation::BuildSrbCommandBytes(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                           BYTE subCommand, BYTE direction, BYTE low, BYTE high) {
  // Bytes shape: extra is fixed at 0 and the two bytes become one parameter word, e.g. low 0x01,
  // high 0x02 gives 0x0201.
  return BuildVendorRequest(
      VendorRoute::Ofa, request, length,
      Fields(VendorShape::Bytes, opcode, subCommand, cdw12, Bytes(low, high), 0), direction);
}

bool VendorOperation::BuildInboxCommandBytes(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                             BYTE subCommand, BYTE direction, BYTE low, BYTE high) {
  // Inbox form of the bytes shape; the fields match BuildSrbCommandBytes.
  return BuildVendorRequest(
      VendorRoute::Inbox, request, length,
      Fields(VendorShape::Bytes, opcode, subCommand, cdw12, Bytes(low, high), 0), direction);
}

bool VendorOperation::BuildIrstCommandBytes(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                            BYTE subCommand, BYTE direction, BYTE low, BYTE high) {
  // Intel RST form of the bytes shape; the fields match BuildSrbCommandBytes.
  return BuildVendorRequest(
      VendorRoute::Irst, request, length,
      Fields(VendorShape::Bytes, opcode, subCommand, cdw12, Bytes(low, high), 0), direction);
}

// ---- configuration ----

bool VendorOperation::BuildSrbConfigCommand(void* request, DWORD length, BYTE high, BYTE opcode,
                                            BYTE subCommand, BYTE direction, BYTE low, BYTE extra) {
  // Configuration shape: cdw12 is passed as 0 and the word is made from `high` and `low`, even
  // though the argument list gives `high` before the opcode and `low` after the direction.
  return BuildVendorRequest(
      VendorRoute::Ofa, request, length,
      Fields(VendorShape::Configuration, opcode, subCommand, 0, Bytes(low, high), extra),
      direction);
}

bool VendorOperation::BuildInboxConfigCommand(void* request, DWORD length, BYTE high, BYTE opcode,
                                              BYTE subCommand, BYTE direction, BYTE low,
                                              BYTE extra) {
  // Inbox form of the configuration shape, with the same byte order as the OFA form.
  return BuildVendorRequest(
      VendorRoute::Inbox, request, length,
      Fields(VendorShape::Configuration, opcode, subCommand, 0, Bytes(low, high), extra),
      direction);
}

bool VendorOperation::BuildIrstConfigCommand(void* request, DWORD length, BYTE high, BYTE opcode,
                                             BYTE subCommand, BYTE direction, BYTE low,
                                             BYTE extra) {
  // Intel RST form of the configuration shape, with the same byte order as the OFA form.
  return BuildVendorRequest(
      VendorRoute::Irst, request, length,
      Fields(VendorShape::Configuration, opcode, subCommand, 0, Bytes(low, high), extra),
      direction);
}

// ---- wide ----

bool VendorOperation::BuildSrbCommandWide(void* request, DWORD length, DWORD cdw12, DWORD cdw14,
                                          BYTE opcode, BYTE subCommand, BYTE direction,
                                          WORD parameter, BYTE extra) {
  // Wide shape: the generic fields plus cdw14, which goes in as the last Fields argument.
  return BuildVendorRequest(
      VendorRoute::Ofa, request, length,
      Fields(VendorShape::Wide, opcode, subCommand, cdw12, parameter, extra, cdw14), direction);
}

bool VendorOperation::BuildInboxCommandWide(void* request, DWORD length, DWORD cdw12, DWORD cdw14,
                                            BYTE opcode, BYTE subCommand, BYTE direction,
                                            WORD parameter, BYTE extra) {
  // Inbox form of the wide shape.
  return BuildVendorRequest(
      VendorRoute::Inbox, request, length,
      Fields(VendorShape::Wide, opcode, subCommand, cdw12, parameter, extra, cdw14), direction);
}

bool VendorOperation::BuildIrstCommandWide(void* request, DWORD length, DWORD cdw12, DWORD cdw14,
                                           BYTE opcode, BYTE subCommand, BYTE direction,
                                           WORD parameter, BYTE extra) {
  // Intel RST form of the wide shape.
  return BuildVendorRequest(
      VendorRoute::Irst, request, length,
      Fields(VendorShape::Wide, opcode, subCommand, cdw12, parameter, extra, cdw14), direction);
}

// ---- split ----

bool VendorOperation::BuildSrbCommandSplit(void* request, DWORD length, DWORD cdw14, DWORD cdw12,
                                           BYTE opcode, BYTE subCommand, BYTE direction,
                                           WORD parameter, BYTE extra) {
  // Split shape: the caller gives cdw14 before cdw12, while Fields takes cdw12 first and cdw14
  // last, so the arguments are reordered here.
  return BuildVendorRequest(
      VendorRoute::Ofa, request, length,
      Fields(VendorShape::Split, opcode, subCommand, cdw12, parameter, extra, cdw14), direction);
}

bool VendorOperation::BuildInboxCommandSplit(void* request, DWORD length, DWORD cdw14, DWORD cdw12,
                                             BYTE opcode, BYTE subCommand, BYTE direction,
                                             WORD parameter, BYTE extra) {
  // Inbox form of the split shape, with the same reordering of cdw14 and cdw12.
  return BuildVendorRequest(
      VendorRoute::Inbox, request, length,
      Fields(VendorShape::Split, opcode, subCommand, cdw12, parameter, extra, cdw14), direction);
}

// ---- NAND ----

bool VendorOperation::BuildSrbNandCommand(void* request, DWORD length, BYTE opcode, BYTE subCommand,
                                          BYTE direction, const NandAddress& address) {
  // NAND shape: NandFields applies the address record, so only the route differs among the three
  // NAND builders.
  return BuildVendorRequest(VendorRoute::Ofa, request, length,
                            NandFields(opcode, subCommand, address), direction);
}

bool VendorOperation::BuildInboxNandCommand(void* request, DWORD length, BYTE opcode,
                                            BYTE subCommand, BYTE direction,
                                            const NandAddress& address) {
  // Inbox form of the NAND shape.
  return BuildVendorRequest(VendorRoute::Inbox, request, length,
                            NandFields(opcode, subCommand, address), direction);
}

bool VendorOperation::BuildIrstNandCommand(void* request, DWORD length, BYTE opcode,
                                           BYTE subCommand, BYTE direction,
                                           const NandAddress& address) {
  // Intel RST form of the NAND shape.
  return BuildVendorRequest(VendorRoute::Irst, request, length,
                            NandFields(opcode, subCommand, address), direction);
}

// ---- namespace 1 ----

bool VendorOperation::BuildSrbCommandNs1(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                         BYTE subCommand, BYTE direction, WORD parameter,
                                         BYTE extra) {
  // Namespace-1 shape: the same arguments as the generic shape; only the shape value passed to
  // ToCommand differs.
  return BuildVendorRequest(
      VendorRoute::Ofa, request, length,
      Fields(VendorShape::Namespace1, opcode, subCommand, cdw12, parameter, extra), direction);
}

bool VendorOperation::BuildInboxCommandNs1(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                           BYTE subCommand, BYTE direction, WORD parameter,
                                           BYTE extra) {
  // Inbox form of the namespace-1 shape.
  return BuildVendorRequest(
      VendorRoute::Inbox, request, length,
      Fields(VendorShape::Namespace1, opcode, subCommand, cdw12, parameter, extra), direction);
}

// ---- standard byte ----

bool VendorOperation::BuildSrbStandardCommand(void* request, DWORD length, BYTE opcode,
                                              BYTE direction, BYTE cdw10) {
  // Skips the vendor path entirely: there is no shape and no ToCommand call, only CommandWords
  // filled by hand and built on the OFA route.
  const std::span<BYTE> buffer = CallerRequest(request, length);
  // Default-constructed words; only the opcode and cdw10 are set below.
  nvme_request::CommandWords words;
  words.opcode = opcode;
  // cdw10 is a BYTE here, so only values 0 to 255 reach the 32-bit CDW10.
  words.cdw10 = cdw10;
  // The same area rule as BuildVendorRequest, computed against the OFA header because the route is
  // fixed; a length below the header gives area 0.
  const DWORD area = length >= OfaTransport::kDataOffset ? length - OfaTransport::kDataOffset : 0;
  // Always sent on the admin queue, with the caller's direction.
  return OfaTransport::Build(buffer, words, direction, NVME_ADMIN_QUEUE, area);
}
