// The timing layer of machine_time.h. The platform looks the machine's entry
// point up in the whole process before it loads the machine's library, so
// the one defined here is found first; it hands out the machine's own
// services (the next definition of the same name) wrapped in timers. The
// file search is wrapped the same way: this definition of FindFirstFileW
// comes before the platform's, which it calls.
#include "machine_time.h"

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <utility>

#include "platform/machine/services.h"
#include "sim/io_dispatch.h"
#include "win/base.h"
#include "win/file.h"
#include "winerror.h"

namespace bench_support {
namespace {

using Clock = std::chrono::steady_clock;
namespace machine = platform::machine;

// Host time spent inside outermost machine calls, in nanoseconds, with the simulator's
// request-serving time already taken out; TimeInMachine adds that time back. Relaxed ordering
// suffices because the totals are only read before and after a whole run of the work.
std::atomic<std::int64_t> g_nanoseconds{0};
// Counts outermost machine calls only; MachineCalls adds sim's count of dispatched device requests
// to it.
std::atomic<std::uint64_t> g_calls{0};
// Set once, when the entry point below finds the machine's own services and wraps them; while it
// stays false, MeasureAgainstCopy skips the benchmark.
std::atomic<bool> g_servicesTimed{false};
// Nesting depth of MachineCall on this thread. Only the outermost call starts and stops the clock,
// so a wrapped call made from inside another wrapped call is neither counted twice nor timed
// twice.
thread_local int t_depth = 0;

// Times one call to the machine; a call made inside another counts with
// it. Device requests inside the call are left to sim's own count.
class MachineCall {
 public:
  // The post-increment tests the old depth, so the timer starts only when no call is already open
  // on this thread.
  MachineCall() {
    if (t_depth++ == 0) {
      start_ = Clock::now();
      dispatchStart_ = sim::TimeInDispatch();
    }
  }
  MachineCall(const MachineCall&) = delete;
  MachineCall& operator=(const MachineCall&) = delete;
  // Only the destructor that brings the depth back to zero records anything, and it records
  // exactly one call.
  ~MachineCall() {
    if (--t_depth != 0) return;
    // Dispatch time spent during the call is taken out because TimeInMachine adds
    // sim::TimeInDispatch() separately. For example, a 50 µs call that spends 30 µs serving
    // requests adds 20 µs here, and TimeInMachine still grows by 50 µs.
    const auto spent = (Clock::now() - start_) - (sim::TimeInDispatch() - dispatchStart_);
    g_nanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(),
                            std::memory_order_relaxed);
    g_calls.fetch_add(1, std::memory_order_relaxed);
  }

 private:
  // Both start values are meaningful only in the outermost MachineCall of a thread.
  Clock::time_point start_{};
  std::chrono::nanoseconds dispatchStart_{};
};

// Every method opens a MachineCall and forwards unchanged to the inner store. The shared_ptr keeps
// that store alive as long as any wrapper handed out by Registry() exists.
class TimedRegistry final : public machine::RegistryStore {
 public:
  explicit TimedRegistry(std::shared_ptr<machine::RegistryStore> inner)
      : inner_(std::move(inner)) {}
  LONG CreateKey(std::wstring_view base, std::wstring_view subPath, std::wstring* fullPath,
                 bool* created) override {
    const MachineCall call;
    return inner_->CreateKey(base, subPath, fullPath, created);
  }
  LONG OpenKey(std::wstring_view base, std::wstring_view subPath, std::wstring* fullPath) override {
    const MachineCall call;
    return inner_->OpenKey(base, subPath, fullPath);
  }
  LONG DeleteKey(std::wstring_view base, std::wstring_view subPath) override {
    const MachineCall call;
    return inner_->DeleteKey(base, subPath);
  }
  LONG DeleteTree(std::wstring_view base, std::wstring_view subPath, bool keepKey) override {
    const MachineCall call;
    return inner_->DeleteTree(base, subPath, keepKey);
  }
  LONG ReadKey(std::wstring_view base, std::wstring_view subPath,
               machine::RegistryKeySnapshot* snapshot) override {
    const MachineCall call;
    return inner_->ReadKey(base, subPath, snapshot);
  }
  LONG QueryValue(std::wstring_view base, std::wstring_view subPath, std::wstring_view name,
                  machine::RegistryValue* value) override {
    const MachineCall call;
    return inner_->QueryValue(base, subPath, name, value);
  }
  LONG SetValue(std::wstring_view base, std::wstring_view subPath, std::wstring_view name,
                DWORD type, std::vector<BYTE> data) override {
    const MachineCall call;
    return inner_->SetValue(base, subPath, name, type, std::move(data));
  }
  LONG DeleteValue(std::wstring_view base, std::wstring_view subPath,
                   std::wstring_view name) override {
    const MachineCall call;
    return inner_->DeleteValue(base, subPath, name);
  }

 private:
  std::shared_ptr<machine::RegistryStore> inner_;
};

// Owns the machine's session. Every query, and the session's close, is timed as a machine call.
class TimedDeviceTree final : public machine::DeviceTreeSession {
 public:
  explicit TimedDeviceTree(std::unique_ptr<machine::DeviceTreeSession> inner)
      : inner_(std::move(inner)) {}
  // The inner session is reset inside the destructor body, while `call` is still alive. If it were
  // left to member destruction, it would run after the body ends and the close would go untimed.
  ~TimedDeviceTree() override {
    const MachineCall call;  // closing the session lets the machine go on
    inner_.reset();
  }
  TimedDeviceTree(const TimedDeviceTree&) = delete;
  TimedDeviceTree& operator=(const TimedDeviceTree&) = delete;
  DWORD Root() const override {
    const MachineCall call;
    return inner_->Root();
  }
  std::uint64_t Version() const override {
    const MachineCall call;
    return inner_->Version();
  }
  const machine::DeviceNode* Node(DWORD devInst) const override {
    const MachineCall call;
    return inner_->Node(devInst);
  }
  const machine::DeviceNode* NodeByInstanceId(std::wstring_view instanceId) const override {
    const MachineCall call;
    return inner_->NodeByInstanceId(instanceId);
  }
  void Reenumerate(DWORD subtreeRoot) override {
    const MachineCall call;
    inner_->Reenumerate(subtreeRoot);
  }
  bool SetEnabled(DWORD devInst, bool enabled) override {
    const MachineCall call;
    return inner_->SetEnabled(devInst, enabled);
  }
  DWORD PropertyChangeFlags(DWORD devInst) const override {
    const MachineCall call;
    return inner_->PropertyChangeFlags(devInst);
  }

 private:
  std::unique_ptr<machine::DeviceTreeSession> inner_;
};

// Holds a reference, not ownership. The inner runner comes from the machine's services, which the
// entry point keeps for the life of the process.
class TimedPrograms final : public machine::Programs {
 public:
  explicit TimedPrograms(machine::Programs& inner) : inner_(inner) {}
  bool CanRun(const std::filesystem::path& hostImage) override {
    const MachineCall call;
    return inner_.CanRun(hostImage);
  }
  DWORD Run(const machine::ProgramStart& start) override {
    const MachineCall call;
    return inner_.Run(start);
  }
  DWORD NewProcessId() override {
    const MachineCall call;
    return inner_.NewProcessId();
  }

 private:
  machine::Programs& inner_;
};

class TimedServiceRecords final : public machine::ServiceRecords {
 public:
  explicit TimedServiceRecords(machine::ServiceRecords& inner) : inner_(inner) {}
  std::optional<machine::ServiceRecord> Find(std::wstring_view name) override {
    const MachineCall call;
    return inner_.Find(name);
  }
  std::vector<machine::ServiceRecord> All() override {
    const MachineCall call;
    return inner_.All();
  }
  bool Update(std::wstring_view name,
              const std::function<bool(std::optional<machine::ServiceRecord>&)>& edit) override {
    const MachineCall call;
    return inner_.Update(name, edit);
  }
  ULONGLONG StopDelayMs() override {
    const MachineCall call;
    return inner_.StopDelayMs();
  }

 private:
  machine::ServiceRecords& inner_;
};

// Each access to physical memory or PCI configuration space goes through a MachineCall, so any
// device work it triggers is split out by the dispatch subtraction.
class TimedHardware final : public machine::Hardware {
 public:
  explicit TimedHardware(machine::Hardware& inner) : inner_(inner) {}
  bool Decodes(ULONGLONG address, std::size_t length) override {
    const MachineCall call;
    return inner_.Decodes(address, length);
  }
  bool ReadPhysical(ULONGLONG address, void* buffer, std::size_t length) override {
    const MachineCall call;
    return inner_.ReadPhysical(address, buffer, length);
  }
  bool WritePhysical(ULONGLONG address, const void* bytes, std::size_t length) override {
    const MachineCall call;
    return inner_.WritePhysical(address, bytes, length);
  }
  ULONG ReadPciConfig(ULONG bus, ULONG device, ULONG function, ULONG offset, void* buffer,
                      ULONG length) override {
    const MachineCall call;
    return inner_.ReadPciConfig(bus, device, function, offset, buffer, length);
  }
  ULONG WritePciConfig(ULONG bus, ULONG device, ULONG function, ULONG offset, const void* bytes,
                       ULONG length) override {
    const MachineCall call;
    return inner_.WritePciConfig(bus, device, function, offset, bytes, length);
  }

 private:
  machine::Hardware& inner_;
};

// Wraps the machine's services once for the process. Calls that hand back sub-objects return timed
// wrappers instead of the inner ones.
class TimedServices final : public machine::Services {
 public:
  explicit TimedServices(machine::Services& inner) : inner_(inner) {}

  // The platform opens the machine before it asks for anything else.
  bool Open(std::string* error) override {
    const MachineCall call;
    // The wrappers are built only after the inner Open succeeds, because they take the inner
    // objects from it. Until then programs_, serviceRecords_ and hardware_ are null, so the three
    // accessors below must not be called.
    if (!inner_.Open(error)) return false;
    programs_ = std::make_unique<TimedPrograms>(inner_.ProgramRunner());
    serviceRecords_ = std::make_unique<TimedServiceRecords>(inner_.ServiceDatabase());
    hardware_ = std::make_unique<TimedHardware>(inner_.MachineHardware());
    return true;
  }
  const machine::OsFacts& Os() override {
    const MachineCall call;
    return inner_.Os();
  }
  machine::ClockBase Clock() override {
    const MachineCall call;
    return inner_.Clock();
  }
  void SetClock(const machine::ClockBase& base) override {
    const MachineCall call;
    inner_.SetClock(base);
  }
  std::filesystem::path DebugCaptureFile() override {
    const MachineCall call;
    return inner_.DebugCaptureFile();
  }
  std::shared_ptr<platform::IoObject> OpenDevice(const platform::DeviceOpenRequest& request,
                                                 DWORD* error) override {
    const MachineCall call;
    return inner_.OpenDevice(request, error);
  }
  std::unique_ptr<machine::DeviceTreeSession> OpenDeviceTree() override {
    const MachineCall call;
    // The inner OpenDeviceTree runs inside the timer. The returned wrapper then times every later
    // use of the session and its close.
    return std::make_unique<TimedDeviceTree>(inner_.OpenDeviceTree());
  }
  std::shared_ptr<machine::RegistryStore> Registry() override {
    const MachineCall call;
    // A new wrapper is made on each call; all of them share ownership of the one inner store.
    return std::make_shared<TimedRegistry>(inner_.Registry());
  }
  void RecordRegistryEvent(std::string_view operation, std::wstring_view keyPath,
                           std::wstring_view valueName, LONG result) override {
    const MachineCall call;
    inner_.RecordRegistryEvent(operation, keyPath, valueName, result);
  }
  void RecordLibraryCall(std::string_view library, std::string_view function,
                         std::string_view arguments, int result) override {
    const MachineCall call;
    inner_.RecordLibraryCall(library, function, arguments, result);
  }
  machine::MessageBoxAnswers MessageBoxes() override {
    const MachineCall call;
    return inner_.MessageBoxes();
  }
  machine::UserActions ScriptedUserActions() override {
    const MachineCall call;
    return inner_.ScriptedUserActions();
  }
  // These three accessors are not timed themselves; they only return the wrappers built in Open,
  // whose own methods do the timing.
  machine::Programs& ProgramRunner() override { return *programs_; }
  machine::ServiceRecords& ServiceDatabase() override { return *serviceRecords_; }
  machine::Hardware& MachineHardware() override { return *hardware_; }
  void RecordDriverRequest(const DriverRequest& request) override {
    const MachineCall call;
    inner_.RecordDriverRequest(request);
  }
  bool PowerOff(std::string* error) override {
    const MachineCall call;
    return inner_.PowerOff(error);
  }
  std::filesystem::path RecycleBinFolder() override {
    const MachineCall call;
    return inner_.RecycleBinFolder();
  }
  void RecordEvent(std::string_view kind, std::string_view fields) override {
    const MachineCall call;
    inner_.RecordEvent(kind, fields);
  }
  std::unique_ptr<machine::ObjectNameClaim> ClaimObjectName(std::wstring_view name,
                                                            bool* heldElsewhere,
                                                            std::string* error) override {
    const MachineCall call;
    return inner_.ClaimObjectName(name, heldElsewhere, error);
  }

 private:
  machine::Services& inner_;
  std::unique_ptr<TimedPrograms> programs_;
  std::unique_ptr<TimedServiceRecords> serviceRecords_;
  std::unique_ptr<TimedHardware> hardware_;
};

// The definition that the name has after this process's own.
template <typename Function>
Function NextDefinition(Function own) {
  // dladdr finds the exported name of `own`. dlsym with RTLD_NEXT then looks that name up in the
  // objects loaded after this one, which yields the platform's or the machine's definition rather
  // than this file's.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(own), &info) == 0 || info.dli_sname == nullptr) {
    // Without a symbol name there is nothing to look up, so the caller gets null and must handle
    // it.
    return nullptr;
  }
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, info.dli_sname));
}

}  // namespace

// Total machine time is the host share recorded here plus the simulator's time serving device
// requests.
std::chrono::nanoseconds TimeInMachine() {
  return std::chrono::nanoseconds(g_nanoseconds.load(std::memory_order_relaxed)) +
         sim::TimeInDispatch();
}

// Device requests are counted by sim, not here, so the two counts add up without overlap.
std::uint64_t MachineCalls() {
  return g_calls.load(std::memory_order_relaxed) + sim::RequestsDispatched();
}

bool ServicesTimed() { return g_servicesTimed.load(); }

}  // namespace bench_support

// The static is initialised once, and thread-safely, on the first call. Every later call returns
// the same wrapper, or null if the machine's own entry point was not found.
extern "C" platform::machine::Services* FlashwrightMachineServices() {
  // Lives as long as the process, like the machine's own services.
  static const std::unique_ptr<bench_support::TimedServices> timed = [] {
    // The name is looked up through this function's own address, so the result is the machine
    // library's definition, not this one.
    const auto machines = bench_support::NextDefinition(&FlashwrightMachineServices);
    platform::machine::Services* inner = machines != nullptr ? machines() : nullptr;
    // On failure the function returns null, and g_servicesTimed stays false, so the benchmarks
    // skip instead of reporting a host share that would include the machine's work.
    if (inner == nullptr) return std::unique_ptr<bench_support::TimedServices>();
    bench_support::g_servicesTimed.store(true);
    return std::make_unique<bench_support::TimedServices>(*inner);
  }();
  return timed.get();
}

// Replaces the platform's file search process-wide. The next definition is looked up once and
// cached in the static.
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  static const auto platforms = bench_support::NextDefinition(&FindFirstFileW);
  if (platforms == nullptr) {
    // With no platform definition to call, it fails the way a missing entry point would:
    // ERROR_PROC_NOT_FOUND and INVALID_HANDLE_VALUE, with nothing timed.
    SetLastError(ERROR_PROC_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The search is counted and timed as one machine call. If it happens inside another machine
  // call, it counts as part of that call instead.
  const bench_support::MachineCall call;
  return platforms(fileName, findData);
}
