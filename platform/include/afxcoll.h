// MFC's ready-made collections, on the templates of afxtempl.h.
#pragma once

#include "afxstr.h"
#include "afxtempl.h"

// Elements go in by const reference; an out-of-range read gives an empty scratch string.
class CStringArray : public CArray<CString, const CString&> {};
class CByteArray : public CArray<BYTE, BYTE> {};
class CWordArray : public CArray<WORD, WORD> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CPtrArray : public CArray<void*, void*> {};

// Keys arrive as LPCTSTR and are copied into CString, so lookups match by case-sensitive text, not
// by address.
class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {};
class CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*> {};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {};
