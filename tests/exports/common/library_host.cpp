/*
 * Loads the device library by path with dlopen for each test and unloads it in TearDown, after
 * closing every slot through its own exports so no open object outlives the library. The
 * test-facing queries read the trace records taken since the mark. Requests keeps the io records
 * for one device prefix, and Commands and Cdbs unpack the decoded NVMe commands and CDBs from
 * them. SetUp's order matters: the machine is checked, the trace is marked, then the library is
 * loaded and the captured debug lines are cleared.
 */
#include "library_host.h"

#include "platform/debug_sink.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/topology.h"

namespace exports_test {
namespace {

using nlohmann::json;

void* LoadLibrary(int flags) { return dlopen(QRXNVMED_PATH, flags); }

}  // namespace

DEVINST ControllerOf(const std::string& key) {
  const sim::ControllerInfo* controller = sim::Machine::Current().GetTopology().FindController(key);
  // A key the topology does not know gives 0, which no test treats as a real controller.
  return controller == nullptr ? 0 : controller->devInst;
}

DEVINST DiskByNumber(int number) {
  const sim::DiskInfo* disk =
      sim::Machine::Current().GetTopology().FindDiskByNumber(static_cast<DWORD>(number));
  return disk == nullptr ? 0 : disk->devInst;
}

Library::Library() : handle_(LoadLibrary(RTLD_NOW | RTLD_LOCAL)) {
  // A failed load only records a failure. Loaded() then reports false, and SetUp's assertion stops
  // the test.
  if (handle_ == nullptr) ADD_FAILURE() << dlerror();
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Library::Symbol(const char* name) const {
  void* symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
  if (symbol == nullptr) {
    ADD_FAILURE() << "the library does not export " << name;
    // Aborting here keeps a null function pointer from ever being called through Get's cast.
    std::abort();
  }
  return symbol;
}

bool LibraryMapped() {
  // With RTLD_NOLOAD, dlopen returns a handle only when the file is already mapped, and it adds a
  // reference. The dlclose drops that reference again, so the check leaves the mapping as it found
  // it.
  void* handle = LoadLibrary(RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

void ExportsTest::SetUp() {
  ASSERT_TRUE(MachineReady());
  // The machine is loaded before the library, so the mark is taken on the
  // machine the library will use.
  Mark();
  library_ = std::make_unique<Library>();
  ASSERT_TRUE(library_->Loaded());
  platform::debug::ClearCaptured();
}

void ExportsTest::TearDown() {
  // The library's objects close nothing when they are destroyed: the host
  // closes its slots before it unloads the library.
  if (library_->Loaded()) {
    // Sixteen slots, 0 through 15. The error-text tests treat slot 16 and -1 as outside the table.
    for (int slot = 0; slot < 16; ++slot) {
      (void)QRX(NvmeCloseEnable)(slot);
      (void)QRX(NvmeClose)(slot);
    }
  }
  // The library is unloaded before the faults are cleared, so faults stay in place while the slots
  // are closed.
  library_.reset();
  sim::Machine::Current().GetFaults().Clear();
}

std::vector<json> ExportsTest::Requests(const std::string& devicePrefix) const {
  std::vector<json> out;
  for (json& record : window_.Records()) {
    if (record.value("type", "") != "io") continue;
    // An empty prefix matches every device, which the refusal tests use to check that nothing at
    // all was sent.
    if (record.value("device", "").rfind(devicePrefix, 0) != 0) continue;
    out.push_back(std::move(record));
  }
  return out;
}

std::vector<json> ExportsTest::Commands(const std::string& devicePrefix) const {
  std::vector<json> out;
  for (const json& record : Requests(devicePrefix)) {
    const json decoded = record.value("decoded", json());
    if (!decoded.is_object()) continue;
    if (decoded.contains("opcode")) out.push_back(decoded);
    // A decoded record may carry a single command object or an array under either key. Both shapes
    // are flattened into one list.
    for (const char* list : {"commands", "nvme"}) {
      if (!decoded.contains(list)) continue;
      const json& commands = decoded[list];
      if (commands.is_object()) out.push_back(commands);
      if (commands.is_array()) out.insert(out.end(), commands.begin(), commands.end());
    }
  }
  return out;
}

std::vector<std::string> ExportsTest::Cdbs(const std::string& devicePrefix) const {
  std::vector<std::string> out;
  for (const json& record : Requests(devicePrefix)) {
    const json decoded = record.value("decoded", json());
    if (decoded.is_object() && decoded.contains("cdb"))
      out.push_back(decoded.value("cdb", std::string()));
  }
  return out;
}

DWORD Field(const json& command, const char* field) {
  const json value = command.value(field, json());
  if (value.is_string())
    return static_cast<DWORD>(std::stoul(value.get<std::string>(), nullptr, 16));
  if (value.is_number()) return value.get<DWORD>();
  // A field that is missing, or is neither text nor a number, gives this value instead of 0, so it
  // cannot pass for a real zero dword.
  return 0xDEADBEEF;
}

}  // namespace exports_test
