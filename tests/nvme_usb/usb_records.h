// What the USB route's requests look like on each bridge kind, written
// from the tunnels' and the maker's bridge's published layouts: the
// submission each tunnel carries and the CDBs of its steps.
#pragma once

#include <windows.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "request_record.h"
#include "trace_records.h"
#include "usb_machine.h"

namespace usb_test {

using test_support::Record;

// The command fields a tunnel submits.
struct Entry {
  BYTE opcode;
  DWORD nsid;
  std::array<DWORD, 5> cdws;  // CDW10 to CDW14
};

// ASMedia: the 64-byte submission entry.
inline std::string AsmediaEntry(const Entry& e) {
  Record record(64);
  record.Put(0, e.opcode, 1).Put32(4, e.nsid);
  for (std::size_t i = 0; i < e.cdws.size(); ++i) record.Put32(40 + 4 * i, e.cdws[i]);
  return record.Hex();
}

// JMicron: "NVME", 4 zero bytes, the entry at 8, the control value 0 at 72.
inline std::string JmicronBlock(const Entry& e) {
  Record record(512);
  record.Text(0, "NVME").Put(8, e.opcode, 1).Put32(12, e.nsid);
  for (std::size_t i = 0; i < e.cdws.size(); ++i) record.Put32(48 + 4 * i, e.cdws[i]);
  return record.Hex();
}

// CDBs of the three ASMedia steps for data phase `phase` and `length` bytes
// in the execute step.
inline std::vector<std::string> AsmediaCdbs(int phase, DWORD length) {
  char text[3][33];
  std::snprintf(text[0], sizeof text[0], "EA5A8000%02X0000000000000000400000", phase);
  std::snprintf(text[1], sizeof text[1], "%s5A8100%02X00000000000000%04X0000",
                phase == 2 ? "EA" : "EB", phase, static_cast<unsigned>(length));
  std::snprintf(text[2], sizeof text[2], "EB5A8200%02X0000000000000000100000", phase);
  return {text[0], text[1], text[2]};
}

// CDBs of the three JMicron steps; `step` 1 none, 2 in, 3 out.
inline std::vector<std::string> JmicronCdbs(int step, DWORD length) {
  char execute[25];
  std::snprintf(execute, sizeof execute, "A18%X00%06X000000000000", step,
                static_cast<unsigned>(length));
  return {"A18000000200000000000000", execute, "A18F00000200000000000000"};
}

// The maker's bridge's NVMe CDB: E4 (data from the device) or E5, the
// length (16 bits), the opcode and three command words, little-endian.
inline std::string MakerCdb(BYTE cdb0, WORD length, BYTE opcode, DWORD word1, DWORD word2,
                            DWORD word3) {
  test_support::Record cdb(16);
  cdb.Put(0, cdb0, 1)
      .Put(1, length, 2)
      .Put(3, opcode, 1)
      .Put32(4, word1)
      .Put32(8, word2)
      .Put32(12, word3);
  std::string hex = cdb.Hex();
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// The maker's bridge's NVMe tunnel CDBs (E4, E5) among a disk's CDBs,
// without the bridge commands its library sends on its own (the padding
// decision).
inline std::vector<std::string> MakerTunnelCdbs(const std::vector<std::string>& cdbs) {
  std::vector<std::string> out;
  for (const std::string& cdb : cdbs) {
    if (cdb.rfind("E4", 0) == 0 || cdb.rfind("E5", 0) == 0) out.push_back(cdb);
  }
  return out;
}

// The submission each step of the tunnels recorded on a port's disk.
inline std::vector<std::string> TunnelSubmissions(const test_support::TraceWindow& window,
                                                  int port) {
  std::vector<std::string> out;
  for (const nlohmann::json& record : window.Records()) {
    if (record.value("device", "") != TraceDevice(port)) continue;
    const nlohmann::json decoded = record.value("decoded", nlohmann::json());
    if (!decoded.is_object() || decoded.value("step", "") != "submission") continue;
    out.push_back(decoded.value("entry", decoded.value("block", std::string())));
  }
  return out;
}

}  // namespace usb_test
