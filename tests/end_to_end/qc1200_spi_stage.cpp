/*
 * Seeds the update record and the tag word into the drive's NOR, brings a fresh machine to state 3
 * before seeding, arms a one-shot power loss inside the SPI code, and lists the stage's expected
 * requests. ReadyForTheSpiStage seeds only after the first run left state 3, so the seed lands
 * where the stage reads.
 */
#include "qc1200_spi_stage.h"

#include "Qc1200/Qc1200UpdateRecord.h"
#include "le_words.h"
#include "test_bytes.h"

namespace road_test {

std::vector<BYTE> SeedQc1200RecordAndTag(const FlowRoad& road) {
  std::vector<BYTE> record = test_support::TestBytes(kUpdateRecordBytes, kQc1200RecordSeed);
  // If either write fails the result is empty, which callers treat as failure; the record may
  // already sit in the NOR when only the tag write failed.
  if (!road.SetMemory(kQc1200RecordUpper, record) ||
      !road.SetMemory(kQc1200ChTagAddress, test_support::LeWordBytes(kQc1200ChTag))) {
    return {};
  }
  return record;
}

std::vector<BYTE> ReadyForTheSpiStage(FlowRoad& road) {
  const RoadMachine& machine = road.Machine();
  // Short-circuits in order: a failed power cycle skips the start, and a state other than 3 skips
  // the seed.
  if (!road.Ready() || Fwsim("power-cycle", machine).exitCode != 0 || !road.Start().ended ||
      machine.RegistryDword(L"DeviceState") != 3) {
    return {};
  }
  return SeedQc1200RecordAndTag(road);
}

bool CutInTheSpiCode(FlowRoad& road) {
  const RoadMachine& machine = road.Machine();
  const nlohmann::json cut = {{"kind", "download_power_loss"},
                              {"device", kFlowNvme},
                              {"nvme_opcode", "0xFB"},
                              {"nth", 6}};  // after the two SPI access words, three blocks
  // Replaces the faults list, so the cut is the machine's only fault.
  if (!machine.Edit([&cut](nlohmann::json& m) { m["faults"] = nlohmann::json::array({cut}); })) {
    return false;
  }
  const bool reached = road.PowerCycleAndLogon().reached;
  // The clear always runs before `reached` is tested, so a failed clear also returns false.
  return machine.Edit([](nlohmann::json& m) { m["faults"] = nlohmann::json::array(); }) && reached;
}

std::vector<std::string> Qc1200SpiStageRequests() {
  return {
      "fa/00 ff501018",      "fa/00 ff501098",     "fa/00 ff501018", "fa/00 ff501020",
      "fa/00 bfc7f600",                             // record locator
      "fa/01 bfc7fa00",      "fa/01 bfc7fc00",      // update record kept
      "fa/00 bfc7fff4",                             // tag word
      "fc/00 00000000",                             // NOR erase
      "fb/00 bfd40008",      "fb/00 bfd4011c",      // SPI access
      "pieces bfc40000 x12",                        // SPI image
      "fa/01 bfc7fe00",      "pieces bfc7fe00 x1",  // tag words
      "fb/01 bfc7fa00",      "fb/01 bfc7fc00",      // record put back
      "fa/01 bfc7fa00",      "fa/01 bfc7fc00"       // and read back
  };
}

}  // namespace road_test
