/*
 * Tests sim::Machine in this process: templates build machines whose facts survive a reopen,
 * volume letters map to drive folders, Create and Open refuse bad input with a message, and
 * Current follows FLASHWRIGHT_MACHINE. For the power tests, CountingModel is registered as a drive
 * model kind and written into machine.json's pci[1] entry. Its power-cycle and save calls can then
 * be counted, and its counter file checked across Machine objects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "sim/drive_model.h"
#include "sim/faults.h"
#include "sim/os_facts.h"
#include "sim/templates.h"
#include "sim/trace.h"
#include "test_machine.h"

namespace {

using test_support::TempFolder;
using test_support::TempMachine;

// Each case gives a template's expected counts of controllers, disks and ACPI tables. A reopen
// must give back the same description and the same number of present devices, and every template
// is expected to carry the same OS language and ANSI code page.
TEST(MachineTemplates, EachTemplateCreatesAMachineThatReopensWithTheSameFacts) {
  struct Case {
    const char* name;
    std::size_t controllers;
    std::size_t disks;
    std::size_t acpiTables;
  };
  for (const Case& c : {Case{"default", 2, 2, 2}, Case{"foreign-only", 1, 1, 2},
                        Case{"no-mcfg", 2, 2, 1}, Case{"discovery", 8, 12, 2}}) {
    SCOPED_TRACE(c.name);
    TempMachine created(c.name);
    ASSERT_TRUE(created.machine) << created.error;
    EXPECT_EQ(created.machine->GetTopology().controllers.size(), c.controllers);
    EXPECT_EQ(created.machine->GetTopology().disks.size(), c.disks);
    EXPECT_EQ(created.machine->Os().acpiTables.size(), c.acpiTables);

    std::string error;
    auto reopened = sim::Machine::Open(created.machine->Folder(), &error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_EQ(reopened->Description(), created.machine->Description());
    EXPECT_EQ(reopened->Devices().PresentInOrder().size(),
              created.machine->Devices().PresentInOrder().size());
    EXPECT_EQ(reopened->Os().uiLanguage, 0x0409);
    EXPECT_EQ(reopened->Os().ansiCodePage, 1252u);
  }
}

TEST(MachineTemplates, DefaultHoldsTheQc1200DataDriveAndAForeignSystemDrive) {
  TempMachine m;
  ASSERT_TRUE(m.machine) << m.error;
  const sim::Topology& t = m.machine->GetTopology();
  // Controllers are looked up by key: nvme1 carries the maker's vendor and device ids and the
  // stornvme service, while nvme0 has another vendor and its disk 0 is the system disk.
  const sim::ControllerInfo* maker = t.FindController("nvme1");
  const sim::ControllerInfo* foreign = t.FindController("nvme0");
  ASSERT_TRUE(maker && foreign);
  EXPECT_EQ(maker->vendorId, 0x1FAB);
  EXPECT_EQ(maker->deviceId, 0x4C22);
  EXPECT_EQ(maker->service, L"stornvme");
  EXPECT_EQ(maker->model.value("kind", ""), "qrx_nvme");
  EXPECT_EQ(foreign->vendorId, 0x144D);
  EXPECT_TRUE(t.FindDiskByNumber(0)->system);
  EXPECT_FALSE(t.FindDiskByNumber(1)->system);
  // Letter lookup ignores case, so 'd' and 'D' find the same volume, the one on disk 1.
  ASSERT_TRUE(t.FindVolumeByLetter(L'd'));
  EXPECT_EQ(t.FindVolumeByLetter(L'D')->diskNumber, 1u);
  EXPECT_EQ(t.FindVolumeByLetter(L'C')->diskNumber, 0u);
  EXPECT_TRUE(std::filesystem::is_directory(m.machine->Os().drives.at(L'C')));
}

TEST(MachineDrives, EveryVolumeLetterIsADriveOnItsOwnFolderUnlessMapped) {
  TempMachine m;
  ASSERT_TRUE(m.machine) << m.error;
  // Adds a volume E on disk 1, partition 1, and maps drive E to "elsewhere", which resolves under
  // the machine folder; only the reopen sees the edit.
  ASSERT_TRUE(sim::Machine::EditDescription(m.machine->Folder(), [](nlohmann::json& j) {
    j["volumes"].push_back({{"letter", "e"}, {"disk", 1}, {"partition", 1}});
    j["drives"]["E"] = "elsewhere";
  }));
  std::string error;
  auto reopened = sim::Machine::Open(m.machine->Folder(), &error);
  ASSERT_TRUE(reopened) << error;
  const auto& drives = reopened->Os().drives;
  // C: and E: as "drives" maps them; D: (volume only) on volumes/D.
  EXPECT_EQ(drives.at(L'C'), reopened->Folder() / "drive_c");
  EXPECT_EQ(drives.at(L'D'), reopened->Folder() / "volumes" / "D");
  EXPECT_EQ(drives.at(L'E'), reopened->Folder() / "elsewhere");
  EXPECT_EQ(drives.size(), 3u);
  EXPECT_TRUE(std::filesystem::is_directory(drives.at(L'D')));
}

TEST(MachineCreate, RefusesAnExistingMachineUnlessOverwriting) {
  TempMachine m;
  ASSERT_TRUE(m.machine);
  std::string error;
  EXPECT_FALSE(sim::Machine::Create(m.machine->Folder(), "foreign-only", false, &error));
  EXPECT_NE(error.find("already holds a machine"), std::string::npos);
  // With overwrite set, the folder is rebuilt from the other template, as its single controller
  // shows. An unknown template name fails even with overwrite set.
  auto replaced = sim::Machine::Create(m.machine->Folder(), "foreign-only", true, &error);
  ASSERT_TRUE(replaced) << error;
  EXPECT_EQ(replaced->GetTopology().controllers.size(), 1u);
  EXPECT_FALSE(sim::Machine::Create(m.machine->Folder(), "no-such-template", true, &error));
}

TEST(MachineOpen, ReportsWhatIsWrongWithADescription) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> edit;
    const char* reason;
  };
  // Each edit breaks one rule of the default description. The reason is matched as a substring of
  // Open's error, which names the field path, e.g. volumes[1].partition.
  const std::vector<Case> cases = {
      {"duplicate disk number", [](nlohmann::json& j) { j["pci"][1]["disks"][0]["number"] = 0; },
       "used twice"},
      {"volume on a missing partition", [](nlohmann::json& j) { j["volumes"][1]["partition"] = 9; },
       "volumes[1].partition: disk 1 has no partition 9"},
      {"unknown controller kind", [](nlohmann::json& j) { j["pci"][0]["kind"] = "scsi"; },
       "pci[0].kind: \"scsi\" is none of nvme, rst, ahci, usb_host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempMachine m;
    ASSERT_TRUE(m.machine);
    ASSERT_TRUE(sim::Machine::EditDescription(m.machine->Folder(), c.edit));
    std::string error;
    EXPECT_FALSE(sim::Machine::Open(m.machine->Folder(), &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // A folder with no machine.json fails Open with a non-empty message.
  TempFolder empty;
  std::string error;
  EXPECT_FALSE(sim::Machine::Open(empty.Path(), &error));
  EXPECT_FALSE(error.empty());
}

// Needs FLASHWRIGHT_MACHINE set in the test's environment. Current resolves it to an absolute
// folder and returns the same object on every call.
TEST(MachineCurrent, UsesTheFolderNamedByTheEnvironment) {
  const char* selected = std::getenv("FLASHWRIGHT_MACHINE");
  ASSERT_NE(selected, nullptr);
  sim::Machine& current = sim::Machine::Current();
  EXPECT_EQ(current.Folder(), std::filesystem::absolute(selected));
  EXPECT_TRUE(std::filesystem::exists(current.Folder() / "machine.json"));
  EXPECT_EQ(&current, &sim::Machine::Current());
}

// A drive model that counts what the machine asks of it and keeps one
// persistent counter in its state folder.
struct CountingModel : sim::DriveModel {
  // Reads the persisted count. When the file is missing or unreadable, the extraction fails and
  // saved stays 0.
  explicit CountingModel(const sim::ModelConfig& config) : file(config.stateFolder / "count") {
    std::ifstream in(file);
    in >> saved;
  }
  std::optional<sim::IoResult> HandlePort(const sim::IoRequest&) override { return std::nullopt; }
  std::optional<sim::IoResult> HandleDisk(int, const sim::IoRequest&) override {
    return std::nullopt;
  }
  // Counts in memory only; the value reaches the file only through Save, so persistence depends on
  // the machine saving its models.
  void PowerCycle() override {
    ++powerCycles;
    ++saved;
  }
  void Save() override {
    ++saves;
    std::ofstream(file) << saved;
  }
  std::filesystem::path file;
  int saved = 0;
  int powerCycles = 0;
  int saves = 0;
};

// The kind is registered on every call. The created Machine is dropped before the edit, so that
// the Open at the end builds its models from the edited description. Returns null if Create or
// Open fails.
std::unique_ptr<sim::Machine> MachineWithCountingModel(const std::filesystem::path& folder) {
  sim::RegisterDriveModel("test_counting", [](const sim::ModelConfig& config) {
    return std::make_unique<CountingModel>(config);
  });
  std::string error;
  auto created = sim::Machine::Create(folder, "default", false, &error);
  if (!created) return nullptr;
  created.reset();
  (void)sim::Machine::EditDescription(folder, [](nlohmann::json& j) {
    j["pci"][1]["model"] = {{"kind", "test_counting"}};
  });
  return sim::Machine::Open(folder, &error);
}

// One cycle must reach the model once, save it at least once, leave the boot time no earlier than
// before, raise the count to 1 and end the trace with a power-cycle record.
TEST(MachinePower, PowerCycleCyclesAndSavesEveryModelAndMovesTheBootTime) {
  TempFolder folder;
  auto machine = MachineWithCountingModel(folder.Path() / "m");
  ASSERT_TRUE(machine);
  auto* model = dynamic_cast<CountingModel*>(machine->Model("nvme1"));
  ASSERT_NE(model, nullptr);
  const ULONGLONG bootBefore = machine->BootUtc();
  machine->PowerCycle();
  EXPECT_EQ(model->powerCycles, 1);
  EXPECT_GE(model->saves, 1);
  EXPECT_GE(machine->BootUtc(), bootBefore);
  EXPECT_EQ(machine->PowerCycleCount(), 1u);
  const auto records = machine->GetTrace().Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["type"], "power-cycle");
}

// Two cycles in the first object. Its destruction at the closing brace must have saved the model,
// since the second object reads saved as 2 from the count file in nvme1's state folder.
TEST(MachinePower, DeviceStateAndPowerCountPersistAcrossMachineObjects) {
  TempFolder folder;
  {
    auto first = MachineWithCountingModel(folder.Path() / "m");
    ASSERT_TRUE(first);
    first->PowerCycle();
    first->PowerCycle();
  }
  std::string error;
  auto second = sim::Machine::Open(folder.Path() / "m", &error);
  ASSERT_TRUE(second) << error;
  auto* model = dynamic_cast<CountingModel*>(second->Model("nvme1"));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->saved, 2);
  EXPECT_EQ(second->PowerCycleCount(), 2u);
  EXPECT_EQ(model->file.parent_path(), second->StateFolder("nvme1"));
}

}  // namespace
