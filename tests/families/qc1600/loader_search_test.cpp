// Where the QC1600 chains look for the DL-SPI loader image: the package
// folder first, then "DLSPI\" in the program folder; none found leaves the
// host's SPI download. And the LLF package folder the flow handler finds
// for a QC1600 drive, logged in the class's own name.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "General.h"
#include "qc1600_fixture.h"

namespace qc1600_test {
namespace {

class Qc1600Loader : public Qc1600Test {
 protected:
  static std::filesystem::path ProgramFolder() {
    CString folder;
    CGeneral::GetExeDir(folder);
    DWORD error = 0;
    const auto path = platform::ToHostPath(folder.GetString(), &error);
    return path.has_value() ? *path : std::filesystem::path();
  }
};

TEST_F(Qc1600Loader, PackageFolderFirstThenTheProgramsDlspi) {
  Bind(kQc1600Disk);
  const std::filesystem::path dlspi = ProgramFolder() / "DLSPI";
  std::filesystem::create_directories(dlspi);
  WriteFile("pkg/QC1600A_banka1_llf_v7.ram", "loader");
  std::ofstream(dlspi / "QC1600A_banka1_llf_v9.ram") << "loader";
  struct Case {
    bool inPackage;
    bool inProgram;
    int found;
    const char* path;
  };
  const Case cases[] = {
      {true, true, 1, "T:\\pkg\\QC1600A_banka1_llf_v7.ram"},
      {false, true, 1, "DLSPI\\QC1600A_banka1_llf_v9.ram"},
      {false, false, 0, ""},
  };
  for (const Case& c : cases) {
    if (!c.inPackage) std::filesystem::remove(Folder() / "pkg/QC1600A_banka1_llf_v7.ram");
    if (!c.inProgram) std::filesystem::remove(dlspi / "QC1600A_banka1_llf_v9.ram");
    Qc1600().m_bNewDlSpi = 7;
    Qc1600().FindDlSpiLoader(L"test");
    EXPECT_EQ(Qc1600().m_bNewDlSpi, c.found) << c.path;
    const std::string path = qc1300_test::Narrow(Qc1600().m_strDlSpiLoaderPath);
    if (c.found == 0) {
      EXPECT_EQ(path, "");
    }
    EXPECT_TRUE(path.size() >= std::string(c.path).size() &&
                path.compare(path.size() - std::string(c.path).size(), std::string::npos, c.path) ==
                    0)
        << path;
  }
}

// The QC1300 line's candidates, the first that holds the bank image wins;
// the search speaks for the QC1600 class.
TEST_F(Qc1600Loader, LlfPackageFolderInTheClasssName) {
  Bind(kQc1600Disk);
  std::memcpy(Drive().m_szFlashType, "L95B", 5);  // the code reversed: B59L
  Qc1600().m_nSblkChNum = 2;
  Qc1600().m_nSblkCeNum = 4;
  Qc1600().m_nSblkPlaneNum = 2;
  Dialog().m_strLlfDir = L"T:\\llf\\";
  WriteFile("llf/B59L_2P/bank_imem.ram", "fw");
  platform::debug::ClearCaptured();
  EXPECT_EQ(Qc1600().UpdateLlfFwPakagePath(), 1);
  EXPECT_EQ(qc1300_test::Narrow(Dialog().m_strFwPath), "T:\\llf\\B59L_2P\\");
  int logged = 0;
  for (const std::string& line : Lines()) {
    EXPECT_EQ(line.find("MPTestOperationQC1300Sata::"), std::string::npos) << line;
    logged += line.rfind(
                  "MPTestOperationQC1600Sata::UpdateLlfFwPakagePath -> [DUT 0] fw Bin File "
                  "Path : T:\\llf\\",
                  0) == 0
                  ? 1
                  : 0;
  }
  EXPECT_EQ(logged, 2);
}

}  // namespace
}  // namespace qc1600_test
