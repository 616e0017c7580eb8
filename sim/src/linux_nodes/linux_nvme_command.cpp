/*
 * Runs an NVMe command sent to a Linux node against the machine's drive model.
 * `RunLinuxNvmeCommand` writes the command into a 64-byte entry and puts it, with the caller's
 * buffer, into an `IoRequest`. It hands that request to `DispatchLinuxNode`, which wraps a serve
 * callback in a `NodeEndpoint` so the request goes through `Dispatch` under the node's path. The
 * callback refuses transfers larger than `kMaxDataTransferBytes`; otherwise it runs the command on
 * the controller and stores the completion in the run.
 */
#include "sim/linux_nvme_command.h"

#include <array>
#include <string>

#include "sim/io_dispatch.h"
#include "sim/machine.h"
#include "sim/nvme/nvme_drive_model.h"
#include "sim/nvme_exchange.h"
#include "winerror.h"

namespace sim {
namespace {

// A request of a node as an endpoint, so that it passes the machine's one
// choke point like every other device request.
class NodeEndpoint final : public Endpoint {
 public:
  // `Handle` ignores the request it gets: the callback has already captured everything it needs.
  NodeEndpoint(std::string key, std::function<IoResult()> serve)
      : key_(std::move(key)), serve_(std::move(serve)) {}
  [[nodiscard]] std::string TraceName() const override { return key_; }
  [[nodiscard]] IoResult Handle(const IoRequest&) override { return serve_(); }

 private:
  std::string key_;
  std::function<IoResult()> serve_;
};

}  // namespace

IoResult DispatchLinuxNode(Machine& machine, const LinuxNode& node, const IoRequest& request,
                           std::function<IoResult()> serve) {
  NodeEndpoint endpoint(node.deviceKey, std::move(serve));
  // This widens each byte to a wide character, which keeps ASCII paths such as `/dev/nvme0n1`
  // unchanged.
  const std::wstring path(node.path.begin(), node.path.end());
  return Dispatch(machine, endpoint, path, request);
}

LinuxNvmeRun RunLinuxNvmeCommand(Machine& machine, const LinuxNode& node, unsigned long code,
                                 nvme::Queue queue, const nvme::NvmeCommand& command,
                                 std::span<BYTE> data) {
  LinuxNvmeRun run;
  // A missing model and a model that is not NVMe both give `ERROR_DEVICE_NOT_CONNECTED`.
  auto* model = dynamic_cast<nvme::NvmeDriveModel*>(machine.Model(node.deviceKey));
  if (model == nullptr) {
    run.error = ERROR_DEVICE_NOT_CONNECTED;
    return run;
  }
  nvme::Controller& controller = model->GetController();
  std::array<BYTE, 64> entry{};
  command.ToBytes(entry);
  IoRequest request;
  request.code = static_cast<DWORD>(code);
  request.in = entry.data();
  request.inSize = static_cast<DWORD>(entry.size());
  request.out = data.data();
  request.outSize = static_cast<DWORD>(data.size());
  // The callback writes `run.completion` by reference, so the run gets a completion only if
  // `Dispatch` actually calls serve.
  const IoResult result = DispatchLinuxNode(machine, node, request, [&] {
    const routes::Transfer transfer{routes::OpcodeDirection(command.opcode), data.size()};
    if (data.size() > nvme::kMaxDataTransferBytes) {
      // The driver's queue limit comes from MDTS: the block layer refuses
      // to map a larger buffer and the command is never sent.
      IoResult refused;
      refused.error = ERROR_INVALID_PARAMETER;
      refused.decoded = routes::DecodeNvme("linux", queue, command, transfer, std::nullopt,
                                           "transfer beyond MDTS");
      refused.decodedIsJson = true;
      return refused;
    }
    run.completion = routes::RunCommand(controller, queue, command, transfer, data);
    IoResult served;
    served.ok = TRUE;
    served.bytesReturned =
        transfer.direction == routes::Direction::FromDevice ? static_cast<DWORD>(data.size()) : 0;
    served.decoded = routes::DecodeNvme("linux", queue, command, transfer, run.completion);
    served.decodedIsJson = true;
    return served;
  });
  // If `Dispatch` reports failure, any completion is dropped, so a run that carries an error never
  // carries a completion as well.
  if (!result.ok || !run.completion) {
    run.completion.reset();
    run.error = result.error;
  }
  return run;
}

}  // namespace sim
