// The QC1200 SPI stage's copy of what its erase takes (the update record and
// the tag word), kept in the registry across a power cut, through the real
// program. The power goes in the middle of the SPI code; what happens before
// the operator's next run and in it decides what becomes of the copy: it is
// put back on its own drive (whose serial number may be blank: its place on
// the bus tells it apart) and forgotten once the NOR reads it back; it is
// never written onto another drive, nor over a record or a tag word of the
// drive's own, nor forgotten while the NOR lacks it; a copy that is there
// but cannot be read is never taken for none.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "DriveMark.h"
#include "Qc1200/Qc1200NorKeep.h"
#include "flow_fixture.h"
#include "le_words.h"
#include "qc1200_spi_stage.h"
#include "test_bytes.h"

namespace road_test {
namespace {

using nlohmann::json;
using test_support::LeWordAt;
using test_support::LeWordBytes;

constexpr char kNamedSerial[] = "QC12A0000000001";
constexpr char kStagePass[] = "-- Step 02 -- Download Spi  -> Pass";
constexpr char kMisfit[] = "-- Step 02 -- Download Spi  -> Kept SPI data does not fit the drive";
// The vendor writes of the stage before its record: the two SPI access
// words, the twelve blocks of the SPI code, the settings block.
constexpr int kWritesBeforeRecord = 2 + 12 + 1;

// The flow's drive's controller in machine.json.
json& FlowControllerIn(json& machine) {
  for (json& controller : machine["pci"]) {
    if (controller.value("key", "") == kFlowNvme) return controller;
  }
  return machine["pci"][0];
}

test_support::MachineEdit Drive(const std::string& serial) {
  return [serial](json& machine) {
    WithQc1200Nvme({.dramLess = true})(machine);
    machine["clock"]["scale"] = 100;
    FlowControllerIn(machine)["model"]["serial"] = serial;
  };
}

bool SetSerial(const RoadMachine& machine, const std::string& serial) {
  return machine.Edit([&serial](json& m) { FlowControllerIn(m)["model"]["serial"] = serial; });
}

bool SetModel(const RoadMachine& machine, const std::string& model) {
  return machine.Edit([&model](json& m) { FlowControllerIn(m)["model"]["model"] = model; });
}

bool SetBus(const RoadMachine& machine, int bus) {
  return machine.Edit([bus](json& m) { FlowControllerIn(m)["bus"] = bus; });
}

// The one copy the registry keeps; empty when it keeps none (or more).
std::vector<BYTE> KeptCopyIn(const RoadMachine& machine) {
  const std::vector<std::vector<BYTE>> copies = machine.RegistryBinaries(kKeptNorKey);
  return copies.size() == 1 ? copies.front() : std::vector<BYTE>();
}

// Another drive's record and tag word of its own in the NOR.
bool ARecordOfItsOwn(FlowRoad& road) {
  return road.SetMemory(kQc1200RecordUpper, test_support::TestBytes(kUpdateRecordBytes, 1201)) &&
         road.SetMemory(kQc1200ChTagAddress, LeWordBytes(0x0BADF00D));
}

// The cut drive's record with a bit of its first byte cleared, as a write
// of the drive's own would leave it (which no erase and part of a download
// can), beside the tag word.
bool ARecordDifferingInItsFirstByte(FlowRoad& road) {
  std::vector<BYTE> record = test_support::TestBytes(kUpdateRecordBytes, kQc1200RecordSeed);
  if (record[0] == 0) return false;
  record[0] = static_cast<BYTE>(record[0] & (record[0] - 1));
  return road.SetMemory(kQc1200RecordUpper, record) &&
         road.SetMemory(kQc1200ChTagAddress, LeWordBytes(kQc1200ChTag));
}

// A tag word of the drive's own beside its erased record, as a write of
// its own would leave it (bits the kept tag word has set are clear).
bool ATagWordOfItsOwn(FlowRoad& road) {
  return road.SetMemory(kQc1200ChTagAddress, LeWordBytes(0x0BADF00D));
}

// A record of the drive's own at the record's lower place (the NOR's
// record locator then points there), beside its erased tag word.
bool ARecordOfItsOwnBelow(FlowRoad& road) {
  return road.SetMemory(kQc1200RecordLower, test_support::TestBytes(kUpdateRecordBytes, 1202));
}

// The kept copy grown past the longest copy the program writes: the value
// is there, but cannot be read.
std::vector<BYTE> Overgrown(const std::vector<BYTE>& kept) {
  std::vector<BYTE> value = kept;
  value.resize(kept.size() + 4096, 0x5A);
  return value;
}

// The kept copy cut short in its record: it holds no whole copy.
std::vector<BYTE> CutShort(const std::vector<BYTE>& kept) {
  return {kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(kept.size() / 2)};
}

// The kept copy with its drive's name run together (the tabs between the
// model, the serial number and the place made spaces): the NOR part whole,
// but no drive named.
std::vector<BYTE> OwnerRunTogether(const std::vector<BYTE>& kept) {
  std::vector<BYTE> value = kept;
  const size_t textAt = 2 * sizeof(DWORD) + kUpdateRecordBytes;
  for (size_t i = textAt; i + 1 < value.size(); i += 2) {
    if (value[i] == '\t' && value[i + 1] == 0) value[i] = ' ';
  }
  return value;
}

// The name an earlier version gave the copy: the key name of its drive's
// model and serial number, without the place.
std::wstring EarlierValueName(const std::vector<BYTE>& kept) {
  const size_t textAt = 2 * sizeof(DWORD) + kUpdateRecordBytes;
  std::wstring text;
  for (size_t i = textAt; i + 1 < kept.size(); i += 2) {
    text.push_back(static_cast<wchar_t>(kept[i] | (kept[i + 1] << 8)));
  }
  const size_t second = text.find(L'\t', text.find(L'\t') + 1);
  return TextKeyName(CString(text.substr(0, second).c_str())).GetString();
}

// The `nth` vendor write, or the `nth` command of the opcode `more` names.
json Faults(const std::string& kind, int nth, json more = json::object()) {
  more["kind"] = kind;
  more["device"] = kFlowNvme;
  if (!more.contains("nvme_opcode")) more["nvme_opcode"] = "0xFB";
  more["nth"] = nth;
  return json::array({more});
}

struct KeptRow {
  std::string name;
  std::string serial;
  // The power goes in the middle of the SPI code before the next run; else
  // the next run is the stage's first.
  bool cut;
  // Between the cut and the operator's next run; and before the run after
  // it, which puts things as they were.
  std::function<bool(FlowRoad&)> meanwhile;
  std::function<bool(FlowRoad&)> putBack;
  json nextFaults;
  std::vector<std::string> nextSteps;
  bool nextErases;
  // The copy waits after the next run; the NOR holds the record then.
  bool keptAfter;
  bool recordAfter;
  // The tag word the SPI code left beside the record.
  DWORD tag = kQc1200ChTag;
  // The copy as the next run finds it in the registry, from the copy kept;
  // none: as kept. The run after it finds the copy as kept again.
  std::function<std::vector<BYTE>(const std::vector<BYTE>&)> keptAs = nullptr;
  // The copy found under the name an earlier version gave it: its drive's
  // model and serial number alone.
  bool earlierName = false;
  friend void PrintTo(const KeptRow& row, std::ostream* out) { *out << row.name; }
};

class KeptCopy : public ::testing::TestWithParam<KeptRow> {};

TEST_P(KeptCopy, IsPutBackOnItsOwnDriveAlone) {
  const KeptRow& row = GetParam();
  FlowRoad road({Drive(row.serial), Qc1200NvmePackage(true, {"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  const std::vector<BYTE> record = ReadyForTheSpiStage(road);
  ASSERT_FALSE(record.empty()) << road.Debug();
  ASSERT_TRUE(road.SetMemory(kQc1200ChTagAddress, LeWordBytes(row.tag)));

  // The power goes in the fourth block of the SPI code: the NOR erased, the
  // record and the tag word in the registry alone.
  std::vector<BYTE> kept;
  if (row.cut) {
    ASSERT_TRUE(CutInTheSpiCode(road)) << road.Debug();
    kept = KeptCopyIn(machine);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(road.Memory(kQc1200RecordUpper, kUpdateRecordBytes),
              std::vector<BYTE>(kUpdateRecordBytes, 0xFF));
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
    ASSERT_TRUE(machine.KeepDriveState(kFlowNvme));
  }

  // The operator's next run.
  ASSERT_TRUE(!row.meanwhile || row.meanwhile(road));
  const std::vector<BYTE> found = row.keptAs ? row.keptAs(kept) : kept;
  if (row.keptAs) {
    ASSERT_TRUE(machine.SetRegistryBinaries(kKeptNorKey, found));
  }
  if (row.earlierName) {
    ASSERT_TRUE(machine.RenameRegistryBinary(kKeptNorKey, EarlierValueName(kept)));
  }
  ASSERT_TRUE(machine.Edit([&row](json& m) { m["faults"] = row.nextFaults; }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const ProgramEnd next = road.Start();
  ASSERT_TRUE(next.ended || next.reached) << road.Debug();
  ASSERT_TRUE(machine.Edit([](json& m) { m["faults"] = json::array(); }));
  EXPECT_EQ(road.StepTexts(), row.nextSteps) << road.Debug();
  const std::vector<std::string> requests = road.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "fc/00 00000000"), row.nextErases ? 1 : 0);
  if (!row.nextErases) {
    // Refused before the erase: nothing went to the NOR.
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const std::string& request) {
      return request.rfind("fb/", 0) == 0 || request.rfind("pieces", 0) == 0;
    })) << ::testing::PrintToString(requests);
  }
  EXPECT_EQ(machine.RegistryBinaries(kKeptNorKey), row.keptAfter
                                                       ? std::vector<std::vector<BYTE>>{found}
                                                       : std::vector<std::vector<BYTE>>());
  if (row.recordAfter) {
    EXPECT_EQ(road.Memory(kQc1200RecordUpper, kUpdateRecordBytes), record);
    EXPECT_EQ(LeWordAt(road.Memory(kQc1200ChTagAddress, 4)), row.tag);
  }
  if (!row.putBack && machine.RegistryDword(L"DeviceState") == 4) return;

  // Things as they were, the stage once more: the record and the tag word
  // back where they were, the copy forgotten.
  ASSERT_TRUE(!row.putBack || row.putBack(road));
  if (row.keptAs) {
    ASSERT_TRUE(machine.SetRegistryBinaries(kKeptNorKey, kept));
  }
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  ASSERT_TRUE(road.Start().ended) << road.Debug();
  EXPECT_EQ(road.StepTexts(), std::vector<std::string>{kStagePass}) << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4);
  EXPECT_TRUE(machine.RegistryBinaries(kKeptNorKey).empty());
  EXPECT_EQ(road.Memory(kQc1200RecordUpper, kUpdateRecordBytes), record);
  EXPECT_EQ(LeWordAt(road.Memory(kQc1200ChTagAddress, 4)), row.tag);
}

// The drive that the cut left, back in its place.
bool TheCutDriveBack(FlowRoad& road) { return road.Machine().RestoreDriveState(kFlowNvme); }

// The drive that the cut left, back in its place after another drive's
// stage passed there, with its stage next.
bool TheCutDriveBackNext(FlowRoad& road) {
  return TheCutDriveBack(road) && LeavePendingWork(road.Machine(), 3);
}

// The drive that the cut left, back in its place after another drive's
// stage passed there: its own serial number, bus and NOR, its stage next.
bool TheCutDriveBackAfterAnother(FlowRoad& road) {
  const RoadMachine& machine = road.Machine();
  return SetSerial(machine, "") && SetBus(machine, 2) && TheCutDriveBackNext(road);
}

INSTANTIATE_TEST_SUITE_P(
    Qc1200, KeptCopy,
    ::testing::Values(
        // A factory drive without a serial number, in its place on the bus.
        KeptRow{"BlankSerialInItsPlace",
                "",
                true,
                nullptr,
                nullptr,
                json::array(),
                {kStagePass},
                true,
                false,
                true},
        // A record beside an erased tag word: kept all the same.
        KeptRow{"RecordBesideAnErasedTagWord",
                kNamedSerial,
                true,
                nullptr,
                nullptr,
                json::array(),
                {kStagePass},
                true,
                false,
                true,
                0xFFFFFFFF},
        // Another drive in its place, with a record of its own and a flow of
        // its own at the same stage: its stage passes, keeping and putting
        // back its own; the copy waits for its drive, and goes back on it
        // when it returns.
        KeptRow{"AnotherDriveInItsPlace",
                kNamedSerial,
                true,
                [](FlowRoad& road) {
                  return SetSerial(road.Machine(), "QC12A0000000002") && ARecordOfItsOwn(road) &&
                         LeavePendingWork(road.Machine(), 3);
                },
                [](FlowRoad& road) {
                  return SetSerial(road.Machine(), kNamedSerial) && TheCutDriveBack(road) &&
                         LeavePendingWork(road.Machine(), 3);
                },
                json::array(),
                {kStagePass},
                true,
                true,
                false},
        // Another drive in its place, its NOR erased, its flow at the same
        // stage: nothing of it to keep; the copy waits for its own drive.
        KeptRow{"AnotherErasedDriveInItsPlace",
                kNamedSerial,
                true,
                [](FlowRoad& road) {
                  return SetSerial(road.Machine(), "QC12A0000000002") &&
                         LeavePendingWork(road.Machine(), 3);
                },
                [](FlowRoad& road) {
                  return SetSerial(road.Machine(), kNamedSerial) && TheCutDriveBack(road) &&
                         LeavePendingWork(road.Machine(), 3);
                },
                json::array(),
                {kStagePass},
                true,
                true,
                false},
        // A drive without a serial number elsewhere on the bus, with a
        // record and a flow of its own: not the drive the copy waits for.
        KeptRow{"BlankSerialElsewhereWithItsOwn",
                "",
                true,
                [](FlowRoad& road) {
                  return SetBus(road.Machine(), 6) && ARecordOfItsOwn(road) &&
                         LeavePendingWork(road.Machine(), 3);
                },
                TheCutDriveBackAfterAnother,
                json::array(),
                {kStagePass},
                true,
                true,
                false},
        // Without a serial number, a drive in its place whose NOR holds a
        // record of its own is not taken for the drive the power left.
        KeptRow{"BlankSerialRecordOfItsOwn",
                "",
                true,
                ARecordOfItsOwn,
                TheCutDriveBack,
                json::array(),
                {kMisfit},
                false,
                true,
                false},
        // The same, its own record differing from the kept one in its first
        // byte alone: still its own.
        KeptRow{"BlankSerialOwnFirstByte",
                "",
                true,
                ARecordDifferingInItsFirstByte,
                TheCutDriveBack,
                json::array(),
                {kMisfit},
                false,
                true,
                false},
        // Without a serial number, a drive there whose flow the power left
        // at the same stage is not told from the drive moved to another
        // place on the bus: it neither gets the copy nor passes.
        KeptRow{"BlankSerialMoved",
                "",
                true,
                [](FlowRoad& road) {
                  return SetBus(road.Machine(), 6) && LeavePendingWork(road.Machine(), 3);
                },
                [](FlowRoad& road) {
                  return SetBus(road.Machine(), 2) && LeavePendingWork(road.Machine(), 3);
                },
                json::array(),
                {kMisfit},
                false,
                true,
                false},
        // Without a serial number, a drive of another model in its place,
        // its NOR as the cut left it, its flow at the same stage: the model
        // tells it from the drive the copy waits for, so its stage passes
        // keeping nothing, and the copy waits for its own drive.
        KeptRow{"BlankSerialOfAnotherModelInItsPlace",
                "",
                true,
                [](FlowRoad& road) {
                  return SetModel(road.Machine(), "QRX QC1200 1TB") &&
                         LeavePendingWork(road.Machine(), 3);
                },
                [](FlowRoad& road) {
                  return SetModel(road.Machine(), "QRX QC1200 512GB") && TheCutDriveBackNext(road);
                },
                json::array(),
                {kStagePass},
                true,
                true,
                false},
        // The record written back reads back otherwise (a weak cell): the
        // copy stays, and the next stage puts it over the weak record.
        KeptRow{"RecordReadsBackOtherwise",
                kNamedSerial,
                true,
                nullptr,
                nullptr,
                Faults("weak_spi_program", kWritesBeforeRecord + 1),
                {"-- Step 02 -- Download Spi  -> Compare block(0xbfc7fa00) fail"},
                true,
                true,
                false},
        // A write of the SPI code refused: the record and the tag word put
        // back and read back, the copy forgotten; the next stage keeps them
        // anew.
        KeptRow{"ImageWriteRefused",
                kNamedSerial,
                true,
                nullptr,
                nullptr,
                Faults("nvme_status", 4, {{"queue", "admin"}, {"sct", 0}, {"sc", "0x02"}}),
                {"-- Step 02 -- Download Spi  -> Write SPI fail"},
                true,
                false,
                true},
        // A write of the SPI code refused and the record written back
        // weakly (it reads back otherwise): the copy stays, and the next
        // stage puts it over the weak record.
        KeptRow{"ImageWriteRefusedWeakWriteBack",
                kNamedSerial,
                true,
                nullptr,
                nullptr,
                [] {
                  json faults =
                      Faults("nvme_status", 4, {{"queue", "admin"}, {"sct", 0}, {"sc", "0x02"}});
                  faults.push_back(Faults("weak_spi_program", 5)[0]);
                  return faults;
                }(),
                {"-- Step 02 -- Download Spi  -> Write SPI fail"},
                true,
                true,
                false},
        // Without a serial number, a drive in its place whose record is
        // erased but whose tag word is its own: not the drive the power left.
        KeptRow{"BlankSerialTagWordOfItsOwn",
                "",
                true,
                ATagWordOfItsOwn,
                TheCutDriveBack,
                json::array(),
                {kMisfit},
                false,
                true,
                false},
        // The same with a record of its own at the record's other place.
        KeptRow{"BlankSerialRecordOfItsOwnBelow",
                "",
                true,
                ARecordOfItsOwnBelow,
                TheCutDriveBack,
                json::array(),
                {kMisfit},
                false,
                true,
                false},
        // The drive's copy there but unreadable, or cut short: not taken for
        // no copy (which would let the stage pass without the record and the
        // tag word on the erased NOR). The stage stops, the value stays.
        KeptRow{"CopyUnreadable",
                kNamedSerial,
                true,
                nullptr,
                nullptr,
                json::array(),
                {kMisfit},
                false,
                true,
                false,
                kQc1200ChTag,
                Overgrown},
        KeptRow{"CopyCutShort",
                kNamedSerial,
                true,
                nullptr,
                nullptr,
                json::array(),
                {kMisfit},
                false,
                true,
                false,
                kQc1200ChTag,
                CutShort},
        // The drive's copy whose owner cannot be read: not taken for a copy
        // of no drive in particular, which the one drive listed would take.
        KeptRow{"CopyOwnerUnreadable",
                kNamedSerial,
                true,
                nullptr,
                nullptr,
                json::array(),
                {kMisfit},
                false,
                true,
                false,
                kQc1200ChTag,
                OwnerRunTogether},
        // The same copy under the name an earlier version gave it: still the
        // drive's, so not taken for none while it cannot be read.
        KeptRow{"EarlierNamedCopyUnreadable",
                kNamedSerial,
                true,
                nullptr,
                nullptr,
                json::array(),
                {kMisfit},
                false,
                true,
                false,
                kQc1200ChTag,
                Overgrown,
                true},
        // The stage's first erase refused: the NOR reads back the record
        // and the tag word, the copy is forgotten.
        KeptRow{"EraseRefused",
                kNamedSerial,
                false,
                nullptr,
                nullptr,
                Faults("nvme_status", 1,
                       {{"nvme_opcode", "0xFC"}, {"queue", "admin"}, {"sct", 0}, {"sc", "0x02"}}),
                {"-- Step 02 -- Download Spi  -> Erase nor flash fail"},
                true,
                false,
                true}),
    RowName());

}  // namespace
}  // namespace road_test
