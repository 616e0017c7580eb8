// CGeneral: text conversions, digits, bits and byte order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "General.h"

std::string CGeneral::CStringToString(CString text) {
  // The first call only measures: with -1 the size counts the terminator, so 1 means an empty text
  // and 0 a failure.
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, text.GetString(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::vector<char> narrow(static_cast<std::size_t>(bytes));
  (void)WideCharToMultiByte(CP_ACP, 0, text.GetString(), -1, narrow.data(), bytes, nullptr,
                            nullptr);
  return std::string(narrow.data());
}

CString CGeneral::StringToCString(const std::string& text) {
  // Measured as in CStringToString: 1 or less means empty or failed.
  const int chars = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (chars <= 1) return CString();
  std::vector<wchar_t> wide(static_cast<std::size_t>(chars));
  (void)MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), chars);
  return CString(wide.data());
}

int CGeneral::AnsiToWide(const char* text, wchar_t* out, int outChars) {
  if (text == nullptr || out == nullptr || outChars <= 0) return 0;
  // The terminator is converted too; the result counts it, and is 0 when `out` is too small.
  return MultiByteToWideChar(CP_ACP, 0, text, -1, out, outChars);
}

int CGeneral::AnsiToWide(const char* text, wchar_t* out) {
  if (text == nullptr) return 0;
  // Offers strlen + 1 characters, so `out` must hold that many.
  return AnsiToWide(text, out, static_cast<int>(std::strlen(text) + 1));
}

void CGeneral::WideCharToAnsiChar(const wchar_t* ch, char* out) {
  // Only the first byte of the converted character is kept.
  char bytes[8] = {};
  (void)WideCharToMultiByte(CP_ACP, 0, ch, 1, bytes, sizeof(bytes), nullptr, nullptr);
  *out = bytes[0];
}

void CGeneral::SwapCharPairs(CString text, int length, CString* out) {
  if (text.IsEmpty()) return;
  const int available = text.GetLength();
  // Appends to *out. Each pair is swapped, and an odd `length` puts a blank before the last
  // character: ABCDE with length 5 gives BADC E.
  for (int i = 0; i < length; i += 2) {
    if (i + 1 == length) {
      *out += L' ';
    } else if (i + 1 < available) {
      *out += text[i + 1];
    }
    if (i < available) *out += text[i];
  }
}

void CGeneral::WordsToBytes(const WORD* words, int count, BYTE* out) {
  if (words == nullptr || out == nullptr || count <= 0) return;
  std::memset(out, 0, static_cast<std::size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    // High byte first: 0x1234 becomes 12 34.
    out[2 * i] = static_cast<BYTE>(words[i] >> 8);
    out[2 * i + 1] = static_cast<BYTE>(words[i] & 0xFF);
  }
}

void CGeneral::FillNulWithBlanks(WORD* units, UINT sizeA, UINT sizeB) {
  const UINT pairs = std::min(sizeA, sizeB) / 2;
  if (units == nullptr || pairs < 1) return;
  // Words 0 to pairs - 2 are checked: sizes 10 and 8 give pairs 4, so words 0 to 2 may change and
  // word 3 keeps its value.
  for (UINT i = 0; i + 1 < pairs; ++i) {
    if (units[i] == 0) units[i] = 0x0020;
  }
}

BOOL CGeneral::IsHexChar(wchar_t ch) {
  return (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f') || (ch >= L'A' && ch <= L'F');
}

BYTE CGeneral::HexCharToValue(wchar_t ch) {
  if (ch >= L'0' && ch <= L'9') return static_cast<BYTE>(ch - L'0');
  if (ch >= L'a' && ch <= L'f') return static_cast<BYTE>(ch - L'a' + 10);
  if (ch >= L'A' && ch <= L'F') return static_cast<BYTE>(ch - L'A' + 10);
  // A non-hex character gives 0, the same as '0'.
  return 0;
}

char CGeneral::ValueToHexChar(WORD value) {
  if (value <= 9) return static_cast<char>('0' + value);
  if (value <= 15) return static_cast<char>('A' + value - 10);
  // Upper-case digits; a value above 15 gives '0'.
  return '0';
}

wchar_t CGeneral::ValueToHexWideChar(WORD value) {
  return static_cast<wchar_t>(ValueToHexChar(value));
}

WORD CGeneral::HexTextToWord(CString text) {
  WORD value = 0;
  // At most four characters are used and non-hex ones count as 0: 12345 gives 0x1234, 1G gives
  // 0x10.
  for (int i = 0; i < text.GetLength() && i < 4; ++i) {
    value = static_cast<WORD>((value << 4) | HexCharToValue(text[i]));
  }
  return value;
}

BYTE CGeneral::HexPairToByte(wchar_t high, wchar_t low) {
  return static_cast<BYTE>(HexCharToValue(high) * 16 + HexCharToValue(low));
}

BYTE CGeneral::DecimalCharToValue(wchar_t ch) {
  return IsDigitChar(ch) ? static_cast<BYTE>(ch - L'0') : 0;
}

BOOL CGeneral::IsDigitChar(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }

char CGeneral::DigitToChar(WORD value) { return value <= 9 ? static_cast<char>('0' + value) : '0'; }

wchar_t CGeneral::DigitToWideChar(WORD value) { return static_cast<wchar_t>(DigitToChar(value)); }

int CGeneral::Log2(UINT value) {
  int shifts = 0;
  // The floor of the logarithm: 40 gives 5; 0 and 1 give 0.
  while (value > 1) {
    value >>= 1;
    ++shifts;
  }
  return shifts;
}

BYTE CGeneral::CountSetBits(BYTE value) {
  BYTE count = 0;
  // Each step clears the lowest set bit: 0x0B takes three steps.
  for (; value != 0; value = static_cast<BYTE>(value & (value - 1))) ++count;
  return count;
}

BYTE CGeneral::LowestSetBit(BYTE value) {
  for (BYTE bit = 0; bit < 8; ++bit) {
    if ((value >> bit) & 1) return bit;
  }
  // 8 means no bit is set; 0x28 gives 3.
  return 8;
}

BYTE CGeneral::ReverseBits(BYTE value) {
  BYTE reversed = 0;
  for (int bit = 0; bit < 8; ++bit) {
    // Bit n goes to bit 7 - n: 0x0C becomes 0x30.
    if ((value >> bit) & 1) reversed = static_cast<BYTE>(reversed | (0x80 >> bit));
  }
  return reversed;
}

DWORD CGeneral::ByteSwap32(DWORD value) {
  return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

WORD CGeneral::ByteSwap16(WORD value) { return static_cast<WORD>((value >> 8) | (value << 8)); }

void CGeneral::SwapBytes32(BYTE* data, UINT size) {
  // A tail shorter than a group is left as it is: size 6 reverses bytes 0 to 3 and keeps 4 and 5.
  for (UINT at = 0; at + 4 <= size; at += 4) std::reverse(data + at, data + at + 4);
}

void CGeneral::SwapBytes16(BYTE* data, UINT size) {
  for (UINT at = 0; at + 2 <= size; at += 2) std::swap(data[at], data[at + 1]);
}

UINT CGeneral::GetRandomNumber(UINT max) {
  if (max <= 1) return 1;
  // The C runtime's rand() of Windows: 0 to 0x7FFF. The product is taken in
  // 64 bits: in 32 it overflows for a large max.
  const ULONGLONG draw = static_cast<ULONGLONG>(std::rand()) & 0x7FFF;
  // Maps 0..0x7FFF onto 0..max-1 and adds 1, so results run from 1 to max: for max 10 a draw of
  // 16384 gives 4 and then 5; max is reached only by a draw of 0x7FFF.
  const ULONGLONG scaled = draw * (max - 1) / 0x7FFF;
  return static_cast<UINT>(std::min<ULONGLONG>(scaled + 1, max));
}

// Does nothing; the conversions here hold no buffers between calls.
void CGeneral::ClearConversionBuffers() {}
