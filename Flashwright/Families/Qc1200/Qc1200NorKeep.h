// What the QC1200 line's SPI download keeps of the NOR across its erase: the
// update record's two blocks (with the place they lay at) and the tag word
// m_chTag. From before the erase until the NOR holds them again they wait in
// the registry, where a power cut cannot take them, one copy per drive, bound
// to the drive they came from; the next download on that drive puts them
// back. A copy that waits for its drive never stops another drive's
// download, unless that drive may be the one it waits for and nothing tells.
#pragma once

#include <afxstr.h>
#include <windows.h>

#include <vector>

#include "DriveMark.h"
#include "Qc1200/Qc1200UpdateRecord.h"

// The key under the program's key that holds the copies: one REG_BINARY per
// drive, named by MarkKeyName of the drive's mark (an earlier version named
// it by the CRC-32 of the mark's name, model and serial number; such a copy
// is read all the same): the record's place and the tag word
// (little-endian), the record's 1024 bytes, then the mark's text in
// UTF-16LE. Whose drive a copy is for, the list of drives decides
// (ChooseListedDrive), as for all the work the program keeps.
inline constexpr wchar_t kKeptNorKey[] = L"SOFTWARE\\Flashwright\\SpiNorKept";

// The part of the NOR that the erase takes and the download writes back.
struct NorKeep {
  DWORD recordAt = 0;
  DWORD chTag = 0xFFFFFFFF;
  BYTE record[kUpdateRecordBytes] = {};
};

// All ones, the record and the tag word: nothing the erase could take.
[[nodiscard]] bool IsErased(const NorKeep& nor);
// Whether `read` is what the erase and a part of the download can leave of
// `kept`: the erase sets every bit of the NOR and a write only clears bits,
// so every bit set in the kept record and tag word is set in `read` (the
// area erased, half written, written whole or with a weak cell). Read at
// another place than kept, the record is erased there.
[[nodiscard]] bool ErasedOrPartOf(const NorKeep& read, const NorKeep& kept);

struct KeptCopy {
  NorKeep nor;
  DriveMark owner;
  CString value;  // the registry value that holds it
};

// Every copy the registry keeps that can be read; `unreadable` gets the
// names of the values that cannot.
[[nodiscard]] std::vector<KeptCopy> KeptNors(std::vector<CString>* unreadable);
// A value of those names may hold the drive's own copy.
[[nodiscard]] bool MayHoldCopyOf(const CString& value, const DriveMark& drive);
// Keeps the drive's copy; the value that holds it, or empty when it could
// not be kept.
[[nodiscard]] CString WriteKeptNor(const NorKeep& nor, const DriveMark& drive);
bool ForgetKeptNor(const CString& value);
