// Banka1AddressTrailer: the 24 bytes inside the banka1 RAM loader that name
// where the loader wants its companions. Little-endian words:
//   0  tag 0x42656566 (bytes 66 65 65 42)
//   4  configuration image address  -> m_dwConfigAddress
//   8  banka1 load address          -> m_dwBanka1Address
//   12 FC table address             -> m_dwFcTableAddress
//   16 bank image address           -> m_dwBankImageAddress
//   20 tag 0x42656566 again
// It starts at the test setting ADDRESS_IN_BANK1_LLF when that is nonzero,
// else 24 bytes before the end of the file. One reader: ReadAddressFromBuf.
#pragma once

#include <cstddef>

#include <windows.h>

struct Banka1AddressTrailer {
  DWORD tag;
  DWORD configAddress;
  DWORD banka1Address;
  DWORD fcTableAddress;
  DWORD bankImageAddress;
  DWORD endTag;
};
static_assert(sizeof(Banka1AddressTrailer) == 24);
static_assert(offsetof(Banka1AddressTrailer, configAddress) == 4);
static_assert(offsetof(Banka1AddressTrailer, banka1Address) == 8);
static_assert(offsetof(Banka1AddressTrailer, fcTableAddress) == 12);
static_assert(offsetof(Banka1AddressTrailer, bankImageAddress) == 16);
static_assert(offsetof(Banka1AddressTrailer, endTag) == 20);

inline constexpr DWORD kBanka1TrailerTag = 0x42656566;
