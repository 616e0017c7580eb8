// Two of the line's drives on the PC, as a test bench or a factory line has
// them, for the flows whose pending work belongs to one of them: the second
// drive, the person's choice between them, and what tells that a flow
// reached a drive or left it alone.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flow_fixture.h"
#include "road_machine.h"
#include "test_machine.h"

namespace road_test {

inline constexpr char kOther[] = "nvme1";
inline constexpr char kSecond[] = "nvme2";
inline constexpr char kSecondSerial[] = "QC1XB0000000002";

// Where the LLF part of each line's flow leaves the bank image in the
// drive's memory.
inline constexpr DWORD kQc1500BankImage = 0xACFD4000;
inline constexpr DWORD kQc1200BankImage = 0x88002040;
// The QC1500 line's flow configuration: the drive's flash type and bank
// mapping, and a short wait for its LLF.
[[nodiscard]] std::vector<std::string> Qc1500LineParameters();

// A second drive of the flow's line: a copy of "nvme1" on the next bus with
// disk 2, running its full firmware or not, with a serial number of its own
// or the first one's (as a configuration with one serial number for every
// drive of a line leaves them).
[[nodiscard]] test_support::MachineEdit WithSecondDrive(const test_support::MachineEdit& first,
                                                        bool secondFormatted,
                                                        bool oneSerial = false);

// The person's run: the flow's drive chosen in the list (entry 1 is
// "nvme2", listed after "nvme1") and Update pressed once it is ready.
void PersonChooses(nlohmann::json& machine, int entry);
// The person, shown that pending work waits for its drive, chooses the first
// listed drive in its place and presses Update once it is ready.
void PersonTakesUpTheFirstWhileWorkWaits(nlohmann::json& machine);

// The person's run on two drives of a line: the second drive ("nvme2", a
// copy of `first` listed after it) chosen, its flow from `package`.
[[nodiscard]] FlowSetup SecondDrivesFlow(const test_support::MachineEdit& first,
                                         bool secondFormatted, LlfPackage package);

// The drive's lasting state as the machine keeps it: every file of it (the
// NOR, NAND, OTP and efuse once anything wrote them) but its lock and what
// it keeps only while powered, and its state record without the health
// counters a power cycle moves.
[[nodiscard]] std::map<std::string, std::string> LastingState(const RoadMachine& machine,
                                                              const std::string& key);

// The vendor requests a scan sends each of the line's drives (its LLF
// information, DRAM strap and edition); a drive that got only these saw
// nothing of a flow.
[[nodiscard]] bool OnlyScanRequests(const std::vector<std::string>& requests);
// Requests among them that write to the drive.
[[nodiscard]] bool HasWrites(const std::vector<std::string>& requests);

// Takes the drive `key` off the PC (its controller leaves machine.json) and
// gives back what it was, to put it back in its place later.
[[nodiscard]] nlohmann::json TakeOffThePc(nlohmann::json& machine, const std::string& key);

}  // namespace road_test
