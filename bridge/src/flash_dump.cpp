// The flash dump: the configuration part and the image part the bridge's own
// fwsig names, read page by page into a file laid out as a bin file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bridge_log.h"
#include "spti_update.h"

namespace {

constexpr uint32_t kAliasTop = 0x8C000000;
constexpr uint32_t kTopByteMask = 0xFF000000;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// 0x8Cxxxxxx names the same flash as 0xACxxxxxx.
uint32_t FlashAddress(uint32_t address) {
  return (address & kTopByteMask) == kAliasTop ? address + (kFlashBase - kAliasTop) : address;
}

bool InFlash(uint32_t address) {
  return address >= kFlashBase && address - kFlashBase < kFlashBytes;
}

// The part's length in whole pages, clamped to what the flash holds from
// `address` on: a damaged fwsig must not make the dump read past the flash.
uint32_t DumpLength(uint32_t address, uint32_t length) {
  const uint64_t pages = (uint64_t{length} + kFlashPageBytes - 1) / kFlashPageBytes;
  return static_cast<uint32_t>(
      std::min<uint64_t>(pages * kFlashPageBytes, kFlashBase + kFlashBytes - address));
}

std::wstring Widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  (void)MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), size);
  wide.resize(static_cast<std::size_t>(size - 1));
  return wide;
}

}  // namespace

int SptiUpdate_p::fw_dump(const dHandle& handle, const std::string& path) {
  try {
    UpdateState fwsig{};
    if (read_fwsig(handle, &fwsig) != 0) throw std::runtime_error("Get flash FwSize Error.");
    FILE* raw = nullptr;
    if (fopen_s(&raw, path.c_str(), "wb") != 0) {
      BRIDGE_LOG_W(kLogCritical, L"Can't open %ls for write.", Widen(path).c_str());
      throw std::runtime_error("Can't open Dump file for write.\n");
    }
    const File file(raw);
    std::vector<BYTE> page(kFlashPageBytes);
    auto dumpPart = [&](uint32_t address, uint32_t length, const char* readFailure,
                        const char* writeFailure) {
      if (!InFlash(address)) throw std::runtime_error(readFailure);
      const uint32_t bytes = DumpLength(address, length);
      for (uint32_t done = 0; done < bytes; done += kFlashPageBytes) {
        if (read_mem(handle, address + done, page.data(), kFlashPageBytes) != 0)
          throw std::runtime_error(readFailure);
        if (std::fwrite(page.data(), 1, kFlashPageBytes, file.get()) != kFlashPageBytes)
          throw std::runtime_error(writeFailure);
      }
    };
    dumpPart(FlashAddress(fwsig.conf_flash_addr), fwsig.conf_length, "Read FlashConf error.",
             "[Runtime Failed] Write Dump file Conf Part Failed.");
    dumpPart(FlashAddress(fwsig.img_flash_addr), fwsig.img_length, "Read FlashFW error.",
             "[Runtime Failed] Write Dump file FW Part Failed.");
    return 0;
  } catch (const std::exception& failure) {
    BRIDGE_LOG(kLogCritical, "%s", failure.what());
    return -1;
  }
}
