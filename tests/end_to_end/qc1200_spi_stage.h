// The QC1200 NVMe flow's SPI stage (state 3, the drive in its ROM code):
// what an earlier whole-system flow and the SPI code left in the NOR (the
// update record and the tag word), and the requests the stage sends.
#pragma once

#include <string>
#include <vector>

#include "Qc1200/Qc1200UpdateRecord.h"
#include "flow_fixture.h"

namespace road_test {

inline constexpr DWORD kQc1200RecordUpper = 0xBFC7FA00;
// The record's lower place: the stage takes the record from there when its
// first word there is not erased.
inline constexpr DWORD kQc1200RecordLower = 0xBFC7F600;
inline constexpr DWORD kQc1200ChTagAddress = 0xBFC7FFF4;
inline constexpr DWORD kQc1200ChTag = 0x5A5A1234;
inline constexpr unsigned kQc1200RecordSeed = 1200;

// Puts the update record (bytes without a period) and the tag word into the
// drive's NOR; the record as written (empty when it could not be written).
[[nodiscard]] std::vector<BYTE> SeedQc1200RecordAndTag(const FlowRoad& road);

// The flow's first run on a fresh machine, which leaves the drive for its
// SPI stage (state 3), then the record and the tag word seeded as above;
// the record as written, empty when the run or the seed failed.
[[nodiscard]] std::vector<BYTE> ReadyForTheSpiStage(FlowRoad& road);

// The power goes in the fourth block of the stage's SPI code, in the run
// the next logon starts: the NOR erased, the record and the tag word in the
// registry alone. False when the run did not stop there.
[[nodiscard]] bool CutInTheSpiCode(FlowRoad& road);

// The stage's requests to the drive: the scan's and the selection's reads,
// the record and the tag word kept, the NOR erased and written, the record
// put back and read back.
[[nodiscard]] std::vector<std::string> Qc1200SpiStageRequests();

}  // namespace road_test
