// Malformed requests through the real path (CreateFileW, DeviceIoControl) on
// template machines: each gets the refusal the driver or the controller
// gives, as the call's error or inside the answer.
#include <functional>
#include <map>

#include "machine_route_support.h"

namespace {

using namespace machine_route_test;
using namespace route_test;

using PathOf = std::function<std::wstring(const sim::Topology&)>;

// Paths are resolved only after the machine exists, because the controller's interface path comes
// from the created topology; the key must name a controller in that topology.
PathOf Port(const char* key) {
  return [key](const sim::Topology& t) { return t.FindController(key)->interfacePath; };
}
// The disk number is fixed, so the topology is ignored; Disk(0) is the drive these cases call
// foreign.
PathOf Disk(DWORD number) {
  return [number](const sim::Topology&) { return PhysicalDrive(number); };
}
// The SCSI adapter is reached by the port number the topology records for the controller, the way
// RST drives are addressed.
PathOf Adapter(const char* key) {
  return [key](const sim::Topology& t) { return ScsiAdapter(t.FindController(key)->scsiPort); };
}

// The completion is read from CplEntry in the answer, where the miniport writes the controller's
// status for the command.
NVME_COMPLETION_ENTRY OfaCompletion(const Bytes& b) {
  return Get<NVME_COMPLETION_ENTRY>(b, offsetof(NVME_PASS_THROUGH_IOCTL, CplEntry));
}

// A vendor register read of the chip register (4 bytes), as the host sends it.
NVME_COMMAND ChipRead() { return Command(0xFA, 0, 1, 0, 0xFF501098, 4); }

// Each entry is one malformed request and its expected refusal: either the call fails with error
// and the buffer is left as sent, or it succeeds and answer inspects the returned bytes.
struct RefusalCase {
  const char* what;
  const char* templateName;
  PathOf path;
  DWORD code;
  std::function<Bytes()> build;
  BOOL ok;                                   // what DeviceIoControl returns
  DWORD error;                               // the last error when it fails
  std::function<void(const Bytes&)> answer;  // checks of the answer when it succeeds
};

// The table is built once on first use; its entries live for the whole run, so the raw pointers
// the test collects into byTemplate stay valid.
const std::vector<RefusalCase>& Cases() {
  static const std::vector<RefusalCase> cases = {
      {"SRB header of 24 bytes",
       "default",
       Port("nvme1"),
       IOCTL_SCSI_MINIPORT,
       [] {
         Bytes b = FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, 1, 4096);
         // SRB_IO_CONTROL is 28 bytes, so a HeaderLength of 24 makes the port refuse the record as
         // another revision.
         Put(b, offsetof(SRB_IO_CONTROL, HeaderLength), DWORD{24});
         return b;
       },
       FALSE,
       ERROR_REVISION_MISMATCH,
       {}},
      {"NvmeMini on the inbox driver's port",
       "default",
       Port("nvme1"),
       IOCTL_SCSI_MINIPORT,
       [] {
         return OfaRequest(Command(0x06, 0, 1), NVME_FROM_DEV_TO_HOST, NVME_ADMIN_QUEUE, 4096, 0);
       },
       FALSE,
       ERROR_INVALID_FUNCTION,
       {}},
      {"FIRMWARE on the OFA port",
       "ofa",
       Port("nvme1"),
       IOCTL_SCSI_MINIPORT,
       [] { return FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, 1, 4096); },
       FALSE,
       ERROR_INVALID_FUNCTION,
       {}},
      {"FIRMWARE with another control code",
       "default",
       Port("nvme1"),
       IOCTL_SCSI_MINIPORT,
       [] {
         Bytes b = FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, 1, 4096);
         // The "FIRMWARE" signature is kept and only the control code changes, which the port
         // answers as an invalid function.
         Put(b, offsetof(SRB_IO_CONTROL, ControlCode), DWORD{0x1B0FF});
         return b;
       },
       FALSE,
       ERROR_INVALID_FUNCTION,
       {}},
      {"unknown control code on the disk",
       "default",
       Disk(1),
       CTL_CODE(IOCTL_STORAGE_BASE, 0x7FF, METHOD_BUFFERED, FILE_ANY_ACCESS),
       [] { return Bytes(64, 0); },
       FALSE,
       ERROR_INVALID_FUNCTION,
       {}},
      {"protocol command record of another length",
       "default",
       Disk(1),
       IOCTL_STORAGE_PROTOCOL_COMMAND,
       [] {
         Bytes b = ProtocolCommand(ChipRead(), 4, true);
         // A Length that is not the record's own size is refused as a bad parameter before the
         // command inside is looked at.
         Put(b, offsetof(STORAGE_PROTOCOL_COMMAND, Length), DWORD{72});
         return b;
       },
       FALSE,
       ERROR_INVALID_PARAMETER,
       {}},
      {"NDT that disagrees with the transfer length",
       "default",
       Disk(1),
       IOCTL_STORAGE_PROTOCOL_COMMAND,
       [] { return ProtocolCommand(Command(0xFA, 0, 2, 0, 0xFF501098, 4), 4, true); },
       FALSE,
       ERROR_INVALID_PARAMETER,
       {}},
      {"standard opcode through the protocol command",
       "default",
       Disk(1),
       IOCTL_STORAGE_PROTOCOL_COMMAND,
       [] { return ProtocolCommand(Command(0x06, 0, 1), 4096, true); },
       FALSE,
       ERROR_INVALID_FUNCTION,
       {}},
      {"vendor command on the foreign drive", "default", Disk(0), IOCTL_STORAGE_PROTOCOL_COMMAND,
       [] { return ProtocolCommand(ChipRead(), 4, true); }, TRUE, 0,
       [](const Bytes& b) {
         // The call itself succeeds; the refusal comes from the controller, through ReturnStatus
         // and the NVMe status copied into ErrorCode.
         EXPECT_EQ(Get<DWORD>(b, offsetof(STORAGE_PROTOCOL_COMMAND, ReturnStatus)),
                   DWORD{STORAGE_PROTOCOL_STATUS_ERROR});
         // The status field: SC in bits 7:0, SCT in 10:8, DNR in 14.
         const DWORD status = Get<DWORD>(b, offsetof(STORAGE_PROTOCOL_COMMAND, ErrorCode));
         EXPECT_EQ(status & 0xFF, DWORD{NVME_STATUS_INVALID_COMMAND_OPCODE});
         // SCT 0 is the generic status type, so the invalid opcode is the generic code, not a
         // command-specific one.
         EXPECT_EQ((status >> 8) & 7, 0u);
       }},
      {"unknown admin opcode through NvmeMini", "ofa", Port("nvme1"), IOCTL_SCSI_MINIPORT,
       [] { return OfaRequest(Command(0x7F, 0, 0), NVME_NO_DATA_TX, NVME_ADMIN_QUEUE, 4, 4); },
       TRUE, 0,
       [](const Bytes& b) {
         // The miniport accepted the request, so ReturnCode reports success; the controller's
         // refusal appears only in the completion.
         EXPECT_EQ(ReturnCode(b), DWORD{NVME_IOCTL_SUCCESS});
         EXPECT_EQ(OfaCompletion(b).DW3.Status.SCT, 0);
         EXPECT_EQ(OfaCompletion(b).DW3.Status.SC, NVME_STATUS_INVALID_COMMAND_OPCODE);
       }},
      {"NvmeMini data length below the command's transfer", "ofa", Port("nvme1"),
       IOCTL_SCSI_MINIPORT,
       [] {
         // NUMD 1023 asks for 1024 dwords, 4096 bytes, but the request's data length claims only
         // 512, so the miniport answers insufficient input buffer while the call still succeeds.
         return OfaRequest(Command(0x11, 0, 1023, 0), NVME_FROM_HOST_TO_DEV, NVME_ADMIN_QUEUE, 4096,
                           512);
       },
       TRUE, 0,
       [](const Bytes& b) { EXPECT_EQ(ReturnCode(b), DWORD{NVME_IOCTL_INSUFFICIENT_IN_BUFFER}); }},
      {"IntelNvm to a path id without a drive",
       "irst",
       Adapter("rst0"),
       IOCTL_SCSI_MINIPORT,
       [] { return IrstRequest(Command(0x06, 0, 1), 5, 4096, 4096); },
       FALSE,
       ERROR_INVALID_PARAMETER,
       {}},
      {"IntelNvm with a data offset of its own",
       "irst",
       Adapter("rst0"),
       IOCTL_SCSI_MINIPORT,
       [] {
         // Path id 0 is a real drive on this adapter; only the data offset is wrong.
         Bytes b = IrstRequest(Command(0x06, 0, 1), 0, 4096, 4096);
         // The data is placed 4 bytes past IRST_NVME_DATA_OFFSET, where the miniport expects it to
         // start, and the request is refused as a bad parameter.
         Put(b, offsetof(IRST_NVME_PASS_THROUGH, DataBufferOffset),
             DWORD{IRST_NVME_DATA_OFFSET + 4});
         return b;
       },
       FALSE,
       ERROR_INVALID_PARAMETER,
       {}},
      {"protocol command on an RST disk",
       "irst",
       Disk(1),
       IOCTL_STORAGE_PROTOCOL_COMMAND,
       [] { return ProtocolCommand(ChipRead(), 4, true); },
       FALSE,
       ERROR_NOT_SUPPORTED,
       {}},
      {"SCSI pass-through record of another build",
       "default",
       Disk(1),
       IOCTL_SCSI_PASS_THROUGH,
       [] {
         Bytes b = ScsiBuffered({0x12, 0, 0, 0, 36, 0}, SCSI_IOCTL_DATA_IN, 36);
         // The record's Length is set to 44, the size this case treats as another build; the disk
         // refuses it as a revision mismatch.
         Put(b, offsetof(SCSI_PASS_THROUGH, Length), WORD{44});
         return b;
       },
       FALSE,
       ERROR_REVISION_MISMATCH,
       {}},
      {"ATA SMART on an NVMe disk",
       "default",
       Disk(1),
       SMART_RCV_DRIVE_DATA,
       [] { return Bytes(600, 0); },
       FALSE,
       ERROR_INVALID_FUNCTION,
       {}},
  };
  return cases;
}

class StrictnessTest : public MachineRouteTest {};

// Cases are grouped by template so each machine is built once and all of its cases run against it;
// std::map runs the templates in name order.
TEST_F(StrictnessTest, MalformedRequestsGetTheRealRefusal) {
  std::map<std::string, std::vector<const RefusalCase*>> byTemplate;
  for (const RefusalCase& c : Cases()) byTemplate[c.templateName].push_back(&c);
  for (const auto& [templateName, cases] : byTemplate) {
    // The previous machine is closed before its folder is deleted, then the emptied folder is
    // filled from the next template.
    Close();
    std::filesystem::remove_all(Dir());
    Create(templateName);
    for (const RefusalCase* c : cases) {
      SCOPED_TRACE(c->what);
      // Each case resolves its path against the machine just created.
      Device device(c->path(Machine().GetTopology()));
      ASSERT_TRUE(device.Valid()) << device.OpenError();
      Bytes request = c->build();
      // A copy of the request as sent, so a refused call can be shown to have written nothing
      // back.
      const Bytes sent = request;
      const IoOutcome outcome = Ioctl(device.Get(), c->code, request);
      EXPECT_EQ(outcome.ok, c->ok);
      if (!c->ok) {
        EXPECT_EQ(outcome.error, c->error);
        EXPECT_EQ(request, sent);  // a failed buffered request leaves the caller's buffer alone
      } else if (c->answer) {
        c->answer(request);
      }
    }
  }
}

}  // namespace
