/*
 * Serves the ioctls of NVMe controller and namespace nodes by turning the Linux nvme driver's
 * records into NvmeCommand values and running them on the machine's controller model. NvmeIoctl
 * switches on the request code. Pass-through and SUBMIT_IO build a command and pass it, with the
 * caller's buffer, to Run, which goes through sim::RunLinuxNvmeCommand and turns a request that
 * never completed into errno. Their return value is the completion's status without its phase bit.
 * A reset hands a closure that resets the controller to the node's dispatch. The block-size
 * queries answer kBlockBytes, and BLKGETSIZE64 reads Identify Namespace.
 */
#include "nvme_node.h"

#include <linux/fs.h>
#include <linux/nvme_ioctl.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "errno_map.h"
#include "sim/linux_nvme_command.h"
#include "sim/machine.h"
#include "sim/nvme/nvme_drive_model.h"
#include "sim/nvme_exchange.h"
#include "winerror.h"

namespace devnodes {
namespace {

using sim::nvme::NvmeCommand;
using sim::nvme::NvmeCompletion;
using sim::nvme::Queue;

// The one logical block size. It sets SUBMIT_IO's transfer length and is the answer to both
// BLKSSZGET and BLKPBSZGET.
constexpr DWORD kBlockBytes = sim::routes::kLogicalBlockBytes;
// The only namespace id: NVME_IOCTL_ID returns it, and it is the nsid of SUBMIT_IO and of Identify
// Namespace whatever the caller names.
constexpr int kNamespaceId = 1;

// Hands the request and the closure that serves it to the machine's dispatch for this node, and
// returns whatever result that dispatch produces.
sim::IoResult Dispatch(const OpenNode& open, const sim::IoRequest& request,
                       std::function<sim::IoResult()> serve) {
  return sim::DispatchLinuxNode(TheMachine(), open.node, request, std::move(serve));
}

// nullptr when the node's device key has no model, or its model is not an NvmeDriveModel, because
// dynamic_cast of a null pointer also yields null.
sim::nvme::Controller* ControllerOf(const OpenNode& open) {
  auto* model = dynamic_cast<sim::nvme::NvmeDriveModel*>(TheMachine().Model(open.node.deviceKey));
  return model == nullptr ? nullptr : &model->GetController();
}

bool IsNamespace(const OpenNode& open) {
  return open.node.kind == sim::LinuxNode::Kind::NvmeNamespace;
}

// Sets errno and returns -1, so a handler can return the call directly as the ioctl's failure.
int Fail(int error) {
  errno = error;
  return -1;
}

// Runs the command for the ioctl `code`; the completion, or nullopt with
// errno set when the request never completed (device gone, injected failure).
std::optional<NvmeCompletion> Run(const OpenNode& open, unsigned long code, Queue queue,
                                  const NvmeCommand& command, std::span<BYTE> data) {
  // When the run carries no completion, its Windows error is mapped to errno here, so callers only
  // return -1.
  const sim::LinuxNvmeRun run =
      sim::RunLinuxNvmeCommand(TheMachine(), open.node, code, queue, command, data);
  if (!run.completion) errno = ErrnoOf(run.error);
  return run.completion;
}

// NVME_IOCTL_RESET: a controller reset, as the driver performs it.
int ResetController(const OpenNode& open) {
  // A node whose device has no NVMe model fails with ENODEV, and nothing is dispatched.
  sim::nvme::Controller* controller = ControllerOf(open);
  if (controller == nullptr) return Fail(ENODEV);
  sim::IoRequest request;
  request.code = NVME_IOCTL_RESET;
  // The closure throws DeviceLost for an offline controller rather than resetting it. The decoded
  // JSON describes the served reset.
  const sim::IoResult result = Dispatch(open, request, [controller] {
    if (controller->Offline()) throw sim::DeviceLost{};
    controller->Reset();
    sim::IoResult served;
    served.ok = TRUE;
    served.decoded = R"({"route":"linux","reset":"controller"})";
    return served;
  });
  // 0 on success, otherwise -1 with the error the dispatch reported, mapped to errno.
  return result.ok ? 0 : Fail(ErrnoOf(result.error));
}

// The status the driver returns: the completion's status field without its
// phase bit (SC, SCT, CRD, More, DNR).
int StatusOf(const NvmeCompletion& completion) { return (completion.status >> 1) & 0x7FFF; }

// Instantiated for nvme_passthru_cmd and nvme_passthru_cmd64. The two records differ in the width
// of `result`, which is handled below.
template <typename PassThroughRecord>
int PassThrough(const OpenNode& open, unsigned long code, Queue queue, PassThroughRecord* record) {
  if (record == nullptr) return Fail(EFAULT);
  if (record->flags != 0) return Fail(EINVAL);  // the driver sets fused and PSDT itself
  // A zero data_len means no buffer, so addr may then be 0. Any nonzero length needs an address.
  if (record->data_len != 0 && record->addr == 0) return Fail(EFAULT);
  NvmeCommand command;
  command.opcode = record->opcode;
  command.nsid = record->nsid;
  command.cdw2 = record->cdw2;
  command.cdw3 = record->cdw3;
  command.mptr = record->metadata;
  // The caller's address stands as PRP1, and the data span below is built from the same address.
  command.prp1 = record->addr;
  command.cdw10 = record->cdw10;
  command.cdw11 = record->cdw11;
  command.cdw12 = record->cdw12;
  command.cdw13 = record->cdw13;
  command.cdw14 = record->cdw14;
  command.cdw15 = record->cdw15;
  std::span<BYTE> data;
  if (record->data_len != 0) {
    // addr is taken as a pointer in this process. The caller's buffer must hold data_len bytes, in
    // both directions.
    data = std::span<BYTE>(reinterpret_cast<BYTE*>(static_cast<uintptr_t>(record->addr)),
                           record->data_len);
  }
  const auto completion = Run(open, code, queue, command, data);
  // errno was already set by Run.
  if (!completion) return -1;
  // The 64-bit record gets DW0 in its low half and DW1 in its high half: dw0 0x5 and dw1 0x1 give
  // 0x100000005. The 32-bit record gets DW0 alone.
  if constexpr (sizeof(record->result) == 8) {
    record->result =
        static_cast<__u64>(completion->dw0) | (static_cast<__u64>(completion->dw1) << 32);
  } else {
    record->result = completion->dw0;
  }
  // A positive return is an NVMe status, not a failure of the ioctl. For example, a status field
  // of 0x000D shifts right to 6.
  return StatusOf(*completion);
}

// NVME_IOCTL_SUBMIT_IO: read, write or compare of logical blocks.
int SubmitIo(const OpenNode& open, nvme_user_io* io) {
  if (io == nullptr) return Fail(EFAULT);
  constexpr BYTE kWrite = 0x01, kRead = 0x02, kCompare = 0x05;
  if (io->opcode != kWrite && io->opcode != kRead && io->opcode != kCompare) return Fail(EINVAL);
  // A zero addr reports EFAULT even when flags are also set. Nonzero flags with an address report
  // EINVAL.
  if (io->flags != 0 || io->addr == 0) return Fail(io->addr == 0 ? EFAULT : EINVAL);
  NvmeCommand command;
  command.opcode = io->opcode;
  command.nsid = kNamespaceId;
  // The 64-bit starting LBA is split: the low word goes in CDW10, the high word in CDW11.
  command.cdw10 = static_cast<DWORD>(io->slba);
  command.cdw11 = static_cast<DWORD>(io->slba >> 32);
  // nblocks is zero-based in the low 16 bits, and control fills the high 16.
  command.cdw12 = io->nblocks | (static_cast<DWORD>(io->control) << 16);
  command.cdw13 = io->dsmgmt;
  command.cdw14 = io->reftag;
  command.cdw15 = io->apptag | (static_cast<DWORD>(io->appmask) << 16);
  // Since nblocks is zero-based, nblocks 7 moves 8 blocks, that is 8 * kBlockBytes bytes from
  // addr.
  const size_t bytes = (static_cast<size_t>(io->nblocks) + 1) * kBlockBytes;
  const auto completion =
      Run(open, NVME_IOCTL_SUBMIT_IO, Queue::Io, command,
          std::span<BYTE>(reinterpret_cast<BYTE*>(static_cast<uintptr_t>(io->addr)), bytes));
  return completion ? StatusOf(*completion) : -1;
}

// The namespace's size in bytes, from Identify Namespace as the driver reads it.
int NamespaceBytes(const OpenNode& open, unsigned long long* out) {
  if (out == nullptr) return Fail(EFAULT);
  // A zeroed 4096-byte buffer, so fields the model leaves unwritten read as 0.
  std::array<BYTE, 4096> identify{};
  NvmeCommand command;
  command.opcode = 0x06;  // Identify, CNS 0: namespace
  command.nsid = kNamespaceId;
  // Runs on the admin queue, with BLKGETSIZE64 as the request code handed to the machine.
  const auto completion = Run(open, BLKGETSIZE64, Queue::Admin, command, identify);
  if (!completion) return -1;
  // A completion with an error status fails the ioctl with EIO rather than returning the status.
  if (!completion->Ok()) return Fail(EIO);
  unsigned long long blocks = 0;
  // The first eight bytes are the namespace size in blocks, copied in host byte order.
  std::memcpy(&blocks, identify.data(), sizeof(blocks));
  // The low nibble of byte 26 picks the active LBA format.
  const BYTE format = identify[26] & 0x0F;
  // LBA formats start at byte 128, four bytes each, with the block size's log2 in the third byte:
  // format 1 reads byte 134. Values below 9 count as 9 (512 bytes). For example, 1000 blocks with
  // lbads 12 give 4096000 bytes.
  const BYTE lbads = identify[128 + 4 * format + 2];
  *out = blocks << (lbads >= 9 ? lbads : 9);
  return 0;
}

}  // namespace

// Requests that need a namespace fail with ENOTTY on the controller node, and reset and rescan
// fail the same way on the namespace node.
int NvmeIoctl(OpenNode& open, unsigned long request, void* argument) {
  switch (request) {
    case NVME_IOCTL_ID:
      // The controller node has no namespace of its own.
      return IsNamespace(open) ? kNamespaceId : Fail(ENOTTY);
    // Pass-through is served on both node kinds, and the queue follows the request code.
    case NVME_IOCTL_ADMIN_CMD:
      return PassThrough(open, request, Queue::Admin, static_cast<nvme_passthru_cmd*>(argument));
    case NVME_IOCTL_ADMIN64_CMD:
      return PassThrough(open, request, Queue::Admin, static_cast<nvme_passthru_cmd64*>(argument));
    case NVME_IOCTL_IO_CMD:
      return PassThrough(open, request, Queue::Io, static_cast<nvme_passthru_cmd*>(argument));
    case NVME_IOCTL_IO64_CMD:
      return PassThrough(open, request, Queue::Io, static_cast<nvme_passthru_cmd64*>(argument));
    case NVME_IOCTL_SUBMIT_IO:
      return IsNamespace(open) ? SubmitIo(open, static_cast<nvme_user_io*>(argument))
                               : Fail(ENOTTY);
    case NVME_IOCTL_RESET:
    case NVME_IOCTL_RESCAN:
      if (IsNamespace(open)) return Fail(ENOTTY);
      // A rescan does nothing and reports success.
      return request == NVME_IOCTL_RESET ? ResetController(open) : 0;
    case BLKGETSIZE64:
      return IsNamespace(open) ? NamespaceBytes(open, static_cast<unsigned long long*>(argument))
                               : Fail(ENOTTY);
    case BLKSSZGET:
    case BLKPBSZGET:
      if (!IsNamespace(open)) return Fail(ENOTTY);
      if (argument == nullptr) return Fail(EFAULT);
      *static_cast<int*>(argument) = kBlockBytes;
      return 0;
    default:
      // NVM subsystem reset among them: the simulated controllers have none.
      if (Debugging())
        std::fprintf(stderr, "fwsim devnodes: %s: ioctl 0x%lx not served\n", open.node.path.c_str(),
                     request);
      return Fail(ENOTTY);
  }
}

}  // namespace devnodes
