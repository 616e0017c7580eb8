// Scans, slots, identity and the Disk* functions of the SATA library against
// the simulated SATA drives.
#include <cctype>
#include <cstring>
#include <string>

#include "QrxAtad.h"
#include "sata_machine.h"

namespace sata_test {
namespace {

using nlohmann::json;

// An ATA string of identify words, as text (high byte of each word first).
std::string AtaString(const BYTE* identify, int firstWord, int words) {
  std::string text;
  for (int i = 0; i < words; ++i) {
    text += static_cast<char>(identify[(firstWord + i) * 2 + 1]);
    text += static_cast<char>(identify[(firstWord + i) * 2]);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

ULONGLONG Le(const BYTE* data, int at, int bytes) {
  ULONGLONG value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | data[at + i];
  return value;
}

// The scan keeps the maker's drives on AHCI ports and behind USB-SATA
// bridges; a USB disk that takes no ATA command (a USB-NVMe bridge, a stick)
// is no SATA drive, filter or not.
TEST_F(SataTest, ScanKeepsTheMakersDrivesByTheirIdentifyMarker) {
  DEVINST devInsts[128] = {};
  int flags[128];
  std::fill(std::begin(flags), std::end(flags), 7);
  int count = -1;
  ASSERT_EQ(QaScanDiskByIdentify(devInsts, flags, &count, "uqneir_x", 1, 1), 3);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(devInsts[0], DiskInst(kQc1300Disk));
  EXPECT_EQ(devInsts[1], DiskInst(kQc1200Disk));
  EXPECT_EQ(devInsts[2], DiskInst(kUsbSataDisk));
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 0);
  EXPECT_EQ(flags[3], 7);  // nothing written past the drives found

  // Without the identify filter every SATA disk counts.
  EXPECT_EQ(QaScanDiskByIdentify(devInsts, flags, &count, "uqneir_x", 1, 0), 4);
  EXPECT_EQ(devInsts[2], DiskInst(kForeignDisk));
  EXPECT_EQ(devInsts[3], DiskInst(kUsbSataDisk));
  // A marker that no drive carries.
  EXPECT_EQ(QaScanDiskByIdentify(devInsts, flags, &count, "uqneir_y", 1, 1), 0);
  EXPECT_EQ(count, 0);

  const auto calls = Calls("QaScanDiskByIdentify");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["arguments"][3], "uqneir_x");
  EXPECT_EQ(calls[0]["arguments"][4], 1);
  EXPECT_EQ(calls[0]["arguments"][5], 1);
  EXPECT_EQ(calls[0]["result"], 3);
  EXPECT_EQ(calls[1]["arguments"][5], 0);
  EXPECT_EQ(calls[1]["result"], 4);
}

TEST_F(SataTest, AhciControllerIsTheDisksParent) {
  DEVINST parent = 0;
  ASSERT_EQ(CM_Get_Parent(&parent, DiskInst(kQc1300Disk), 0), static_cast<CONFIGRET>(CR_SUCCESS));
  DEVINST controller = 0;
  EXPECT_EQ(QaGetAhciController(DiskInst(kQc1300Disk), &controller), 1);
  EXPECT_EQ(controller, parent);
  // The controller itself has no AHCI controller above it.
  EXPECT_EQ(QaGetAhciController(parent, &controller), 0);
}

struct DriveIdentity {
  DWORD disk;
  const char* model;
  const char* serial;
  const char* revision;
  const char* vendorText;
};

TEST_F(SataTest, IdentifyDeviceCarriesTheDrivesIdentity) {
  const DriveIdentity drives[] = {
      {kQc1300Disk, "QUENRIX QC1300 256GB", "QC13S0000000001", "S1300R10", "QUENRIX_QC1300"},
      {kQc1200Disk, "QUENRIX QC1200 256GB", "QC12S0000000001", "S1200R10", "QUENRIX_QC1200"},
  };
  for (const DriveIdentity& drive : drives) {
    SCOPED_TRACE(drive.model);
    ASSERT_EQ(QaOpenByInst(3, DiskInst(drive.disk)), 1);
    BYTE identify[512] = {};
    ASSERT_EQ(QaIdentify(512, identify, 3), 1);
    EXPECT_EQ(AtaString(identify, 27, 20), drive.model);
    EXPECT_EQ(AtaString(identify, 10, 10), drive.serial);
    EXPECT_EQ(AtaString(identify, 23, 4), drive.revision);
    EXPECT_EQ(AtaString(identify, 129, 7), drive.vendorText);
    EXPECT_EQ(Le(identify, 200, 8), kSectors);  // words 100-103
    EXPECT_EQ((identify[154] >> 1) & 7, 3);     // word 77: 6.0 Gbps
    EXPECT_EQ(identify[217] >> 4, 5);           // word 108 bits 15:12: NAA 5
    EXPECT_EQ(identify[510], 0xA5);             // integrity signature
    BYTE sum = 0;
    for (BYTE byte : identify) sum = static_cast<BYTE>(sum + byte);
    EXPECT_EQ(sum, 0);
    // The marker the scan looks for, as stored.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(identify + 258), 8), "UQNEIR_X");
    EXPECT_EQ(QaClose(3), 1);
  }
  const auto requests = AtaRequests(kQc1300Disk);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["ata_command"], 0xEC);
  EXPECT_EQ(requests[0]["transferred"], 512);
  const auto calls = Calls("QaIdentify");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["arguments"], json::parse(R"([512, {"bytes": 512}, 3])"));
}

TEST_F(SataTest, CapacityTextsAndNumbers) {
  ASSERT_EQ(QaOpenByInst(0, DiskInst(kQc1300Disk)), 1);
  UINT64 bytes = 0;
  ASSERT_EQ(QaCapacity(&bytes, 0), 1);
  EXPECT_EQ(bytes, kSectors * 512);
  char text[500] = {};
  ASSERT_EQ(QaReadCapacity10(text, 0), 1);
  EXPECT_STREQ(text, "1D CF 32 AF 00 00 02 00");
  int number = -1;
  ASSERT_EQ(QaGetDiskNum(&number, 0), 1);
  EXPECT_EQ(number, static_cast<int>(kQc1300Disk));
  DWORD maxBytes = 0;
  ASSERT_EQ(QaGetMaxTxLen(&maxBytes, 0), 1);
  EXPECT_EQ(maxBytes, 128u * 1024);
  int letter = -1;
  ASSERT_EQ(QaGetPath2(0, &letter, 0), 1);
  EXPECT_EQ(letter, 'E' - 'A');
  EXPECT_EQ(QaGetPath2(1, &letter, 0), 0);  // one partition only
  char name[1024] = {};
  ASSERT_EQ(QaGetDevName(name, 0), 1);
  EXPECT_STREQ(name, "QUENRIX QC1300 256GB");
  EXPECT_EQ(QaReady(0), 1);
}

TEST_F(SataTest, SlotsOutsideTheTableAndUnopenedSlotsAreRefused) {
  const DEVINST disk = DiskInst(kQc1300Disk);
  EXPECT_EQ(QaOpenByInst(16, disk), 0);
  EXPECT_EQ(QaOpenByInst(-1, disk), 0);
  EXPECT_EQ(QaOpenByInst(0, 0), 0);
  BYTE identify[512];
  EXPECT_EQ(QaIdentify(512, identify, 16), 0);
  EXPECT_EQ(QaIdentify(512, identify, 5), 0);  // never opened
  EXPECT_EQ(QaClose(5), 0);
  EXPECT_TRUE(AtaRequests(kQc1300Disk).empty());
  // A slot addresses its drive until it is closed.
  ASSERT_EQ(QaOpenByInst(5, disk), 1);
  ASSERT_EQ(QaIdentify(512, identify, 5), 1);
  EXPECT_EQ(QaClose(5), 1);
  EXPECT_EQ(QaIdentify(512, identify, 5), 0);
  EXPECT_EQ(AtaRequests(kQc1300Disk).size(), 1u);
  // Only the 512 bytes of IDENTIFY DEVICE are asked for.
  ASSERT_EQ(QaOpenByInst(5, disk), 1);
  EXPECT_EQ(QaIdentify(256, identify, 5), 0);
}

TEST_F(SataTest, DisksByNumberShowTheirPathAndIdentify) {
  struct Case {
    DWORD disk;
    bool maker;
    const char* model;
  } cases[] = {{kQc1300Disk, true, "QUENRIX QC1300 256GB"}, {kForeignDisk, false, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    ASSERT_EQ(DiskOpen(static_cast<int>(c.disk), 0), 1);
    CString path;
    ASSERT_EQ(DiskGetDiskPath(path, 0), 1);
    path.MakeLower();
    EXPECT_EQ(path.Find(L"quenrix") >= 0, c.maker);
    BYTE identify[512] = {};
    if (c.model != nullptr) {
      ASSERT_EQ(DiskIdentify(512, identify, 0), 1);
      EXPECT_EQ(AtaString(identify, 27, 20), c.model);
    } else {
      EXPECT_EQ(DiskIdentify(512, identify, 0), 0);  // no drive answers ATA there
    }
    EXPECT_EQ(DiskClose(0), 1);
    EXPECT_EQ(DiskGetDiskPath(path, 0), 0);
  }
  EXPECT_EQ(DiskOpen(99, 0), 0);
  EXPECT_EQ(DiskOpen(2, 16), 0);
}

}  // namespace
}  // namespace sata_test
