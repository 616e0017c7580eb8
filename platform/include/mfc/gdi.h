// GDI objects and device contexts: fonts, solid brushes and the drawing a
// window does while it paints (CPaintDC inside a WM_PAINT handler). Objects
// are handles of the platform's GDI table; a CGdiObject owns the handle it
// created and deletes it in its destructor.
#pragma once

#include "platform/api.h"

#include <memory>

#include "afxstr.h"
#include "mfc/geometry.h"
#include "mfc/object.h"
#include "win/gdi.h"
#include "win/types.h"

typedef HANDLE HGDIOBJ;

PLATFORM_API HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* initData);
PLATFORM_API BOOL DeleteDC(HDC dc);
PLATFORM_API int GetDeviceCaps(HDC dc, int index);
PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
// Copies the LOGFONTW of a font handle; the number of bytes copied, or 0.
PLATFORM_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
#define CreateDC CreateDCW
#define CreateFontIndirect CreateFontIndirectW
#define GetObject GetObjectW

class CWnd;

class PLATFORM_API CGdiObject : public CObject {
 public:
  CGdiObject() = default;
  ~CGdiObject() override;

  BOOL DeleteObject();
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  [[nodiscard]] HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }

  HGDIOBJ m_hObject = nullptr;
};

class PLATFORM_API CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONT* font);
  // Size in tenths of a point, at the display's 96 pixels per inch.
  BOOL CreatePointFont(int pointSize, LPCTSTR faceName, class CDC* dc = nullptr);
  // The font's description; 0 when the object holds no font.
  int GetLogFont(LOGFONT* font) const;
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  // A CFont for a font handle that belongs to someone else (not deleted).
  static CFont* FromHandle(HFONT font);
};

class PLATFORM_API CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color);
  BOOL CreateSolidBrush(COLORREF color);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

// A device context. Drawing reaches the screen only while the window it
// belongs to paints (CPaintDC); a context made outside painting (CreateDC)
// answers questions about the display and draws nothing.
class PLATFORM_API CDC : public CObject {
 public:
  CDC() = default;
  ~CDC() override;

  static CDC* FromHandle(HDC dc);
  [[nodiscard]] HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }

  // Only "DISPLAY" is known: 96 pixels per inch.
  BOOL CreateDC(LPCTSTR driver, LPCTSTR device, LPCTSTR output, const void* initData);
  BOOL DeleteDC();
  int GetDeviceCaps(int index) const;

  int SaveDC();
  BOOL RestoreDC(int savedDC);
  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  int SetBkMode(int mode);
  CFont* SelectObject(CFont* font);
  CBrush* SelectObject(CBrush* brush);

  BOOL DrawIcon(int x, int y, HICON icon);
  BOOL DrawIcon(POINT point, HICON icon) { return DrawIcon(point.x, point.y, icon); }
  // Draws in the selected font and text colour; returns the text's height.
  // With DT_CALCRECT it draws nothing and sets the rectangle's right and
  // bottom to those of the laid-out text.
  int DrawText(LPCTSTR text, int count, LPRECT rect, UINT format);
  int DrawText(const CString& text, LPRECT rect, UINT format);
  void FillRect(LPCRECT rect, CBrush* brush);
  void FillSolidRect(LPCRECT rect, COLORREF color);

  HDC m_hDC = nullptr;

 protected:
  bool ownsDC_ = false;
};

// The context of a window's WM_PAINT: made inside the handler, it draws into
// the window being painted (and first erases it with WM_ERASEBKGND).
class PLATFORM_API CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;

 private:
  HWND window_ = nullptr;
};
