#include "qc1200_spi_stage.h"

#include "Qc1200/Qc1200UpdateRecord.h"

namespace road_test {

std::vector<BYTE> SeedQc1200RecordAndTag(const FlowRoad& road) {
  BYTE record[kUpdateRecordBytes];
  UpdateRecordTexts texts;
  texts.serialNum = L"SN-0042";
  texts.packagePath = L"C:\\Program Files\\Flashwright.exe";
  BuildUpdateRecord(texts, record);
  std::vector<BYTE> kept(record, record + kUpdateRecordBytes);
  const std::vector<BYTE> tag = {
      static_cast<BYTE>(kQc1200ChTag), static_cast<BYTE>(kQc1200ChTag >> 8),
      static_cast<BYTE>(kQc1200ChTag >> 16), static_cast<BYTE>(kQc1200ChTag >> 24)};
  if (!road.SetMemory(kQc1200RecordUpper, kept) || !road.SetMemory(kQc1200ChTagAddress, tag)) {
    return {};
  }
  return kept;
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
