// MPTestOperationQC1400Sata: the system block and the QC1400's NAND part
// codes. The SLC-buffer and remap fields are not judged on this controller.
#include "Qc1400/MPTestOperationQC1400Sata.h"

namespace {

constexpr NandPartCode kPartCodes[] = {
    {0x2000, 1, "B59L"},  {0x2000, 2, "B59L"},  {0x2000, 3, "B60L"},  {0x2000, 4, "BK0B"},
    {0x2000, 5, "A61B"},  {0x2000, 6, "A71B"},  {0x2000, 8, "A72B"},  {0x2000, 9, "A81N"},
    {0x2000, 10, "A58L"}, {0x6000, 1, "4VSS"},  {0x6000, 2, "4VSS"},  {0x6000, 3, "5VSS"},
    {0x6000, 4, "5VSS"},  {0x3000, 6, "4V3H"},  {0x3000, 7, "4V3H"},  {0x3000, 8, "5V3H"},
    {0x7000, 1, "T2GY"},  {0x7000, 3, "T2GY"},  {0x1000, 13, "SCIB"}, {0x1000, 17, "4IBT"},
    {0x5000, 2, "CIBS"},  {0x5000, 3, "CIBS"},  {0x5000, 13, "CIBS"}, {0x5000, 16, "4IBS"},
    {0x5000, 17, "4IBS"}, {0x5000, 20, "5IBS"}, {0x5000, 22, "5IBS"},
};

}  // namespace

BOOL MPTestOperationQC1400Sata::GetSblkInfo() {
  return ReadSystemBlock(L"MPTestOperationQC1400Sata::GetSblkInfo", kPartCodes, false);
}
