# Every test, tool and program process loads the simulator's and the
# platform's libraries. A sanitized build gives them about two million
# relative relocations (the source records of the undefined-behaviour
# checks point at their file names), which the loader reads as 24-byte
# records from a table of tens of megabytes at each start. Packed (DT_RELR:
# binutils 2.38, glibc 2.36) the table takes under a megabyte and a process
# starts on about a fifth less CPU; a linker without it keeps the plain table.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" FLASHWRIGHT_PACK_RELATIVE_RELOCS)
if(FLASHWRIGHT_PACK_RELATIVE_RELOCS)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()
