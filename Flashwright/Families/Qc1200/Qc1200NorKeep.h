// What the QC1200 line's SPI download keeps of the NOR across its erase: the
// update record's two blocks (with the place they lay at) and the tag word
// m_chTag. From before the erase until the NOR holds them again they wait in
// the registry, where a power cut cannot take them, bound to the drive they
// came from; the next download on that drive puts them back.
#pragma once

#include <afxstr.h>
#include <windows.h>

#include "Qc1200/Qc1200UpdateRecord.h"

class QrxSSD;

// REG_BINARY under the program's key: the record's place and the tag word
// (little-endian), the record's 1024 bytes, then the drive's model, serial
// number and device instance in UTF-16LE, a tab between two.
inline constexpr wchar_t kKeptNorValue[] = L"SpiNorKept";

// The part of the NOR that the erase takes and the download writes back.
struct NorKeep {
  DWORD recordAt = 0;
  DWORD chTag = 0xFFFFFFFF;
  BYTE record[kUpdateRecordBytes] = {};
};

// What tells one drive from another: its model and serial number as it
// reports them, and its controller's device instance. The instance names
// the drive's place on the bus, which is all that is left to tell drives
// apart whose serial number is blank.
struct DriveMark {
  CString model;
  CString serial;
  CString instance;
  // The same drive: every part equal (the instance in any case), and an
  // instance known; a mark without one binds nothing.
  [[nodiscard]] bool Binds(const DriveMark& drive) const;
};

[[nodiscard]] DriveMark MarkOf(const QrxSSD& ssd);

// All ones, the record and the tag word: nothing the erase could take.
[[nodiscard]] bool IsErased(const NorKeep& nor);
// Whether `read` is what the erase and a part of the download can leave of
// `kept`: the erase sets every bit of the NOR and a write only clears bits,
// so every bit set in the kept record and tag word is set in `read` (the
// area erased, half written, written whole or with a weak cell). Read at
// another place than kept, the record is erased there.
[[nodiscard]] bool ErasedOrPartOf(const NorKeep& read, const NorKeep& kept);

enum class KeptNor { None, Found, Unreadable };
// The copy in the registry and the drive it came from.
[[nodiscard]] KeptNor ReadKeptNor(NorKeep* nor, DriveMark* owner);
[[nodiscard]] bool WriteKeptNor(const NorKeep& nor, const DriveMark& owner);
bool ForgetKeptNor();
