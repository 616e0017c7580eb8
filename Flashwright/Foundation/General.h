// The program's toolbox: free-standing static helpers for the program's own
// folder, file search, folder tests and creation, whole-file reads and writes,
// the program's version and build date, hexadecimal and character
// conversions, byte order, wide and narrow text, external commands, the
// WOW64 test and an integer logarithm. No helper keeps state between calls.
//
// Folder texts end with a backslash; helpers that search the file system
// first turn every '/' of a path into '\'. Wide and narrow text convert
// through the machine's ANSI code page. Every output that a helper fills
// comes with its size.
#pragma once

#include <afxstr.h>
#include <afxtime.h>
#include <windows.h>

#include <string>

class CGeneral {
 public:
  CGeneral() = default;
  ~CGeneral() = default;

  // ---- the program, files and folders ----
  // The running program's full path cut after its last backslash (which
  // stays); a path without backslash is left whole.
  static void GetExeDir(CString& dir);
  static void GetExeDirA(std::string& dir);
  // Resolves a pattern to the full path of the first entry found; FALSE when
  // nothing is found or the first entry is a folder or a dot entry. The
  // caller's '/' become '\' in every case.
  static BOOL SearchFile(CString& pattern);
  // TRUE when the path (with or without trailing backslashes) is a folder.
  static BOOL IsDirExist(CString path);
  static BOOL ReadFileToBuffer(CString path, void* buffer, UINT size);
  static DWORD GetFileLength(CString path);
  static BOOL GetFileModifiedTime(CString path, CTime* time);
  // Creates the missing folders of a path; the part after the last backslash
  // is not created. FALSE (after a message box) when a folder cannot be made.
  static BOOL CreateDirTree(CString path);
  // A relative path (no ':' and no "\\\\") goes behind the program's folder.
  static BOOL MakeAbsolutePath(CString& path);
  static BOOL IsBinFile(CString path);
  static BOOL IsIniFile(CString path);
  // Creates or truncates the file and writes the bytes.
  static BOOL WriteBufferToFile(CString path, const void* data, UINT length);
  // The bytes as "XX " groups, sixteen to a line, lines joined by CR LF.
  static BOOL WriteHexDumpToFile(CString path, const BYTE* data, UINT length);

  // ---- the program's version ----
  // The "FileVersion" text of the program's version resource; `version`
  // stays as it was when there is none.
  static void GetFileVersion(CString& version);
  // "1.05" gives '1', '.', '0', '5'; nothing for a null `out` or a size below 4.
  static void GetFileVersionShort(char* out, UINT size);
  static void GetBuildDate(SYSTEMTIME* date);
  // Whether this is a 32-bit process on 64-bit Windows (FALSE when unknown).
  static void IsWow64(BOOL* isWow64);

  // ---- text ----
  static std::string CStringToString(CString text);
  static CString StringToCString(const std::string& text);
  // Converts a narrow text (terminator included) into `out`, which holds
  // `outChars` characters; the number written, 0 when it does not fit.
  static int AnsiToWide(const char* text, wchar_t* out, int outChars);
  // The same for an `out` that holds strlen(text) + 1 characters, the most
  // the conversion can need.
  static int AnsiToWide(const char* text, wchar_t* out);
  // The first byte of one character in the ANSI code page.
  static void WideCharToAnsiChar(const wchar_t* ch, char* out);
  // Appends the characters of `text` pair by pair swapped (ATA identify
  // strings); a blank stands in for a missing partner at `length`.
  static void SwapCharPairs(CString text, int length, CString* out);
  // Each word high byte first (ATA identify string order) into 2 * count bytes.
  static void WordsToBytes(const WORD* words, int count, BYTE* out);
  // Replaces the zero units among the first min(sizeA, sizeB) / 2 - 1 by blanks.
  static void FillNulWithBlanks(WORD* units, UINT sizeA, UINT sizeB);

  // ---- digits ----
  static BOOL IsHexChar(wchar_t ch);
  static BYTE HexCharToValue(wchar_t ch);
  static char ValueToHexChar(WORD value);
  static wchar_t ValueToHexWideChar(WORD value);
  static WORD HexTextToWord(CString text);
  static BYTE HexPairToByte(wchar_t high, wchar_t low);
  static BYTE DecimalCharToValue(wchar_t ch);
  static BOOL IsDigitChar(wchar_t ch);
  static char DigitToChar(WORD value);
  static wchar_t DigitToWideChar(WORD value);

  // ---- bits and byte order ----
  // The integer part of the base-2 logarithm; 0 for 0.
  static int Log2(UINT value);
  static BYTE CountSetBits(BYTE value);
  static BYTE LowestSetBit(BYTE value);  // 8 when no bit is set
  static BYTE ReverseBits(BYTE value);
  static DWORD ByteSwap32(DWORD value);
  static WORD ByteSwap16(WORD value);
  static void SwapBytes32(BYTE* data, UINT size);
  static void SwapBytes16(BYTE* data, UINT size);

  // ---- processes ----
  // Starts the command line hidden and returns at once; TRUE when the process
  // was created. The program is named explicitly (a bare name is a tool of the
  // system folder, a path with blanks the longest prefix that is a file), its
  // path quoted, and the child inherits no handle.
  static BOOL ExecCmd(CString commandLine);
  // The program's narrow command line split by the C runtime's rules into one
  // malloc block (pointers, a null pointer, then the texts); free it with free.
  static void GetCommandLineArgs(int* argc, char*** argv);

  // A number from 1 to max (max at least 1).
  static UINT GetRandomNumber(UINT max);
  // The helpers keep no scratch buffers, so there is nothing to clear.
  static void ClearConversionBuffers();
};
