// make_sample_firmware FOLDER VERSION NAND [--dram-less]: writes the
// QC1200-line firmware files of the sample package into FOLDER.
#include <cstring>
#include <iostream>
#include <string>

#include "Qc1200SampleFirmware.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "--dram-less") != 0)) {
    std::cerr << "usage: make_sample_firmware FOLDER VERSION NAND [--dram-less]\n";
    return 2;
  }
  const Qc1200SampleFirmware firmware{argv[2], argv[3], argc == 5};
  std::string error;
  if (!WriteQc1200SampleFirmware(argv[1], firmware, &error)) {
    std::cerr << "make_sample_firmware: " << error << "\n";
    return 1;
  }
  return 0;
}
