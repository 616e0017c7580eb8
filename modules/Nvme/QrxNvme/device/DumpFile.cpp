// The Get Features dump files: the LBA range type data to "lbaRange.dat"
// and the autonomous power state transition table to "apst.dat" in the
// current directory.
#include <cstdio>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

namespace {

struct FeatureDump {
  BYTE featureId;
  const wchar_t* file;
  std::size_t bytes;
};

constexpr FeatureDump kFeatureDumps[] = {
    {0x03, L"lbaRange.dat", 512},
    {0x0C, L"apst.dat", 256},
};

}  // namespace

// 1 when the feature has no dump or its dump was written whole.
int NvmeSSD::DumpFeatureData(BYTE featureId, const BYTE* data) {
  for (const FeatureDump& dump : kFeatureDumps) {
    if (dump.featureId != featureId) continue;
    FILE* file = _wfopen(dump.file, L"wb");
    if (file == nullptr) {
      QRX_LOG(L"Open file %s fail!\n", dump.file);
      return 0;
    }
    const std::size_t written = fwrite(data, 1, dump.bytes, file);
    const bool closed = fclose(file) == 0;
    if (written != dump.bytes || !closed) {
      QRX_LOG(L"Write data to file fail!\n");
      return 0;
    }
    return 1;
  }
  return 1;
}
