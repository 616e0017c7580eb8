// The QC1300 package sub-folders: the LLF candidates in their order, with
// the system block's geometry and features and the package's version
// sub-folder; the first that holds the firmware wins; the update's
// sub-folder built from the selection's folder at every call; a NAND code
// that is not four letters or digits goes to the flash detection.
#include <cstring>

#include "TestThread.h"
#include "qc1300_fixture.h"

namespace qc1300_test {
namespace {

class Qc1300Paths : public Qc1300Test {
 protected:
  void SetUpDrive(const char* code) {
    Bind(kThreeBankDisk);
    std::memcpy(Drive().m_szFlashType, code, std::strlen(code) + 1);
    auto& op = Operation();
    op.m_nSblkChNum = 2;
    op.m_nSblkCeNum = 4;
    op.m_nSblkPlaneNum = 2;
    op.m_bSlcBuffer = 1;
    op.m_bMpBlockRemap = 0;
    Dialog().m_strLlfDir = L"T:\\llf\\";
  }
  static std::vector<std::string> Candidates(const char* where) {
    std::vector<std::string> paths;
    const std::string start =
        std::string("MPTestOperationQC1300Sata::") + where + " -> [DUT 0] fw Bin File Path : ";
    for (const std::string& line : Lines()) {
      if (line.rfind(start, 0) == 0) paths.push_back(line.substr(start.size()));
    }
    return paths;
  }
  void PutFirmware(const std::string& folder) { WriteFile(folder + "/bank_imem.ram", "fw"); }
};

TEST_F(Qc1300Paths, LlfCandidatesInTheirOrder) {
  SetUpDrive("L95B");
  EXPECT_EQ(Operation().UpdateLlfFwPakagePath(), 0);
  EXPECT_EQ(
      Candidates("UpdateLlfFwPakagePath"),
      (std::vector<std::string>{"T:\\llf\\B59L_SLCBUF_2P_2X4\\\n", "T:\\llf\\B59L_SLCBUF_2P\\\n",
                                "T:\\llf\\B59L_REMAP_SLCBUF_2P_2X4\\\n",
                                "T:\\llf\\B59L_REMAP_SLCBUF_2P\\\n", "T:\\llf\\B59L\\\n"}));
  EXPECT_EQ(Narrow(Dialog().m_strFwPath), "T:\\llf\\B59L\\");
}

TEST_F(Qc1300Paths, TheFirstCandidateWithTheFirmwareWins) {
  struct Case {
    bool remap;
    bool slc;
    const char* folder;
    int tried;
  };
  const Case cases[] = {
      {true, true, "llf/B59L_REMAP_SLCBUF_2P_2X4", 1},
      {false, false, "llf/B59L_2P", 2},
      {false, false, "llf/B59L_REMAP_SLCBUF_2P_2X4", 3},
      {true, false, "llf/B59L_REMAP_SLCBUF_2P", 4},
      {false, true, "llf/B59L", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    SetUpDrive("L95B");
    std::filesystem::remove_all(Folder() / "llf");
    PutFirmware(c.folder);
    Operation().m_bMpBlockRemap = c.remap;
    Operation().m_bSlcBuffer = c.slc;
    platform::debug::ClearCaptured();
    EXPECT_EQ(Operation().UpdateLlfFwPakagePath(), 1);
    EXPECT_EQ(static_cast<int>(Candidates("UpdateLlfFwPakagePath").size()), c.tried);
    std::string expected = std::string("T:\\") + c.folder + "\\";
    for (char& ch : expected) ch = ch == '/' ? '\\' : ch;
    EXPECT_EQ(Narrow(Dialog().m_strFwPath), expected);
  }
}

TEST_F(Qc1300Paths, UpdateSubFolderNeverNests) {
  SetUpDrive("L95B");
  Dialog().m_strFwPath = L"T:\\fw\\";
  PutFirmware("fw/B59L");
  // The worker keeps the folder the selection chose.
  CTestThread worker;
  worker.m_strFwPath = L"T:\\fw\\";
  Dialog().m_pTestThread = &worker;
  const BOOL first = Operation().UpdateFwPakagePath();
  Dialog().m_pTestThread = nullptr;
  ASSERT_EQ(first, 1);
  EXPECT_EQ(Narrow(Dialog().m_strFwPath), "T:\\fw\\B59L\\");
  // A second call (the next DUT, a retry) stays in the same sub-folder.
  Dialog().m_pTestThread = &worker;
  const BOOL second = Operation().UpdateFwPakagePath();
  Dialog().m_pTestThread = nullptr;
  ASSERT_EQ(second, 1);
  EXPECT_EQ(Narrow(Dialog().m_strFwPath), "T:\\fw\\B59L\\");
}

TEST_F(Qc1300Paths, NandCodeThatIsNoPartCodeGoesToDetection) {
  // The test's owner has no worker: the support list cannot load.
  for (const char* code : {"", "L95", "L9\\B", "..\\A", "L9 B"}) {
    SCOPED_TRACE(code);
    SetUpDrive(code);
    Dialog().m_strFwPath = L"T:\\fw\\";
    platform::debug::ClearCaptured();
    EXPECT_EQ(Operation().UpdateLlfFwPakagePath(), 0);
    EXPECT_TRUE(Logged(
        "MPTestOperationQC1300Sata::UpdateLlfFwPakagePath -> [DUT 0] no nand_support_list\n"));
    EXPECT_TRUE(Candidates("UpdateLlfFwPakagePath").empty());
    EXPECT_EQ(Narrow(Dialog().m_strFwPath), "T:\\fw\\");
  }
}

}  // namespace
}  // namespace qc1300_test
