// The update image of the QC1200 line and the lines after it (QC1300 to
// QC1800 SATA, QC1500 and QC1700 NVMe), assembled in the operation object's
// firmware buffer from the package folder:
//
//   [SPI boot code, 0xFF-padded to 256 KiB]      only in the NVMe form with SPI code
//   firmware "bank_imem.ram" (L bytes)
//   four tables from L rounded up to 1 KiB, each after the previous one's
//     length rounded up to 512 bytes
//   the 4096-byte system-block image at L + 0x2000   NVMe forms only
//   trailer: "TCRC", CRC-32 of the image before the trailer, "TCRC"
//
// The image is L + 0x4000 bytes (+ 0x40000 with SPI code). The NVMe drives
// take it in dwords, the SATA drives in 512-byte units: a SATA image of
// another length would lose its tail, and with it the trailer.
#pragma once

#include <afxstr.h>

#include <windef.h>

class MPTestOperation;

inline constexpr DWORD kSpiCodeBytes = 0x40000;
inline constexpr DWORD kImageTailBytes = 0x4000;
inline constexpr DWORD kSblkImageOffset = 0x2000;
inline constexpr DWORD kTrailerBytes = 12;
inline constexpr DWORD kTrailerTag = 0x43524354;  // "TCRC"

// The package files after the firmware, in image order.
inline constexpr const wchar_t* kUpdateTableFiles[] = {L"parser_table.bin", L"sequencer_table.bin",
                                                       L"parser_sequencer_index_table.bin",
                                                       L"seed_table.bin"};

// The forms of the image: the NVMe drives' with and without the SPI code,
// and the SATA drives' without the system block (QC1200) and with it (the
// QC1300 line, whose tables must end before the system block's image).
enum class UpdateImageForm {
  NvmeWithoutSpi,
  NvmeWithSpi,
  SataWithoutSystemBlock,
  SataWithSystemBlock
};

// Builds the image of `form` in `operation`'s buffer from `folder` (ending
// with a backslash): the firmware `m_strBankImageName`, the tables, the
// system-block image of the NVMe forms, and the SPI code `m_strFwFileName`
// in front in the form with it. Refuses, before anything is read into the
// buffer, a firmware that is empty or not a whole number of the form's
// download units, an image beyond the buffer, an SPI code that is empty or
// beyond 256 KiB and tables that run into the trailer. Sets m_nFwSize on
// success only; with `imageCopyPath` set writes the image to that file as
// well.
BOOL BuildUpdateImage(MPTestOperation& operation, const CString& folder, UpdateImageForm form,
                      const CString& imageCopyPath = CString());
