// The engine's file helpers, the base loader of the firmware image from the
// dialog's firmware folder, and the LLF response dump.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine_fixture.h"

namespace engine_test {
namespace {

std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}

TEST_F(EngineTest, GetFileLenAndReadFileToBufferReadWholeFiles) {
  WriteFile("fw/image.bin", Pattern(300));
  const auto operation = NewOperation();
  UINT64 length = 0;
  ASSERT_EQ(operation->GetFileLen(L"T:\\fw\\image.bin", &length), 1);
  EXPECT_EQ(length, 300u);
  BYTE buffer[300] = {};
  ASSERT_EQ(operation->ReadFileToBuffer(L"T:\\fw\\image.bin", buffer, 300), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 300), Pattern(300));
  EXPECT_EQ(operation->IsBufferEqual(buffer, Pattern(300).data(), 300), 1);
  buffer[299] ^= 1;
  EXPECT_EQ(operation->IsBufferEqual(buffer, Pattern(300).data(), 300), 0);
  // Asking for more than the file holds is a failed read.
  BYTE larger[301] = {};
  EXPECT_EQ(operation->ReadFileToBuffer(L"T:\\fw\\image.bin", larger, 301), 0);
  EXPECT_EQ(operation->GetFileLen(L"T:\\fw\\missing.bin", &length), 0);
  EXPECT_EQ(length, 300u);
  // A file of 4 GiB and more is measured whole, not by its low 32 bits.
  WriteSparseFile("fw/huge.bin", 0x100000200);
  ASSERT_EQ(operation->GetFileLen(L"T:\\fw\\huge.bin", &length), 1);
  EXPECT_EQ(length, 0x100000200u);
}

TEST_F(EngineTest, TheBaseLoaderReadsTheBankImageOfTheFirmwareFolder) {
  WriteFile("fw/nvme_bank_dram_pm.ram", Pattern(204800));
  Dialog().m_strFwPath = L"T:\\fw\\";
  const auto operation = NewOperation();
  operation->m_strBankImageName = L"nvme_bank_dram_pm.ram";
  operation->m_fwBuffer[204800] = 0x5A;  // zeroed behind the image
  ASSERT_EQ(operation->LoadFwBinaryForUpdate(), 1);
  EXPECT_EQ(operation->m_nFwSize, 204800u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(operation->m_fwBuffer), 204800), Pattern(204800));
  EXPECT_EQ(operation->m_fwBuffer[204800], 0);
}

TEST_F(EngineTest, TheBaseLoaderRefusesAMissingOrOversizedImage) {
  Dialog().m_strFwPath = L"T:\\fw\\";
  const auto operation = NewOperation();
  operation->m_strBankImageName = L"bank.ram";
  EXPECT_EQ(operation->LoadFwBinaryForUpdate(), 0);
  EXPECT_TRUE(
      Logged("MPTestOperation::LoadFwBinaryForUpdate -> Get file len for T:\\fw\\bank.ram fail\n"));
  // Refused without reading past the buffer: one byte more than it holds,
  // and a file of 4 GiB and more, whose low 32 bits alone would fit. An
  // empty image is no update: it would send no piece and be activated.
  const struct {
    const char* name;
    std::uintmax_t length;
  } refused[] = {{"beyond the buffer", 0x200001},
                 {"beyond 4 GiB", 0x100000000 + 0x300},
                 {"4 GiB", 0x100000000},
                 {"empty", 0}};
  for (const auto& file : refused) {
    SCOPED_TRACE(file.name);
    WriteSparseFile("fw/bank.ram", file.length, file.length > 0 ? "\x11" : "");
    platform::debug::ClearCaptured();
    operation->m_nFwSize = 7;
    operation->m_fwBuffer[0] = 0x5A;
    EXPECT_EQ(operation->LoadFwBinaryForUpdate(), 0);
    EXPECT_EQ(operation->m_nFwSize, 0u);
    EXPECT_EQ(operation->m_fwBuffer[0], 0);
    EXPECT_TRUE(Logged(
        "MPTestOperation::LoadFwBinaryForUpdate -> Read fw binary from file T:\\fw\\bank.ram "
        "fail\n"));
  }
  // Exactly the buffer's size fits.
  WriteFile("fw/bank.ram", std::string(0x200000, '\x11'));
  EXPECT_EQ(operation->LoadFwBinaryForUpdate(), 1);
  EXPECT_EQ(operation->m_fwBuffer[0x1FFFFF], 0x11);
}

TEST_F(EngineTest, CheckFwExistLooksForTheBankImageInTheFirmwareFolder) {
  Dialog().m_strFwPath = L"T:\\fw\\";
  const auto operation = NewOperation();
  operation->ResetState(2);
  EXPECT_EQ(operation->CheckFwExist(), 0);
  EXPECT_TRUE(Logged(
      "MPTestOperation::CheckFwExist -> [DUT 2] no bank_imem.ram. Path : T:\\fw\\bank_imem.ram\n"));
  WriteFile("fw/BANK_IMEM.RAM", "x");  // names are found whatever their case
  EXPECT_EQ(operation->CheckFwExist(), 1);
  // A controller with a bank image of its own name needs that one.
  operation->m_strBankImageName = L"nvme_bank_dram_pm.ram";
  EXPECT_EQ(operation->CheckFwExist(), 0);
  EXPECT_TRUE(
      Logged("MPTestOperation::CheckFwExist -> [DUT 2] no nvme_bank_dram_pm.ram. Path : "
             "T:\\fw\\nvme_bank_dram_pm.ram\n"));
  WriteFile("fw/nvme_bank_dram_pm.ram", "x");
  EXPECT_EQ(operation->CheckFwExist(), 1);
}

}  // namespace
}  // namespace engine_test
