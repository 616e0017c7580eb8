/*
 * A static control that paints its own text or icon using colours, a brush and a font it owns;
 * each setter stores its state and then optionally repaints, OnEraseBkgnd fills the client area
 * with the brush, and OnPaint draws on top with the stored colours and font.
 */
#include "ColorStatic.h"

#include <cwchar>

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CColorStatic::CColorStatic()
    : m_clrText(GetSysColor(COLOR_BTNTEXT)),
      m_clrBack(GetSysColor(COLOR_BTNFACE)),
      m_pBrush(new CBrush(m_clrBack)) {}

// The brush belongs to the control from construction and is replaced on each background change, so
// it is deleted here.
CColorStatic::~CColorStatic() {
  if (m_font.GetSafeHandle() != nullptr) m_font.DeleteObject();
  delete m_pBrush;
}

void CColorStatic::Redraw(BOOL redraw) {
  if (redraw && GetSafeHwnd() != nullptr) {
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

void CColorStatic::SetTextColor(COLORREF color, BOOL redraw) {
  m_clrText = color;
  Redraw(redraw);
}

void CColorStatic::SetBkColor(COLORREF color, BOOL redraw) {
  m_clrBack = color;
  // The brush is rebuilt because OnEraseBkgnd and OnPaint paint with it, not with m_clrBack.
  delete m_pBrush;
  m_pBrush = new CBrush(color);
  Redraw(redraw);
}

LOGFONT CColorStatic::WindowLogFont() const {
  LOGFONT font{};
  if (CFont* current = GetFont(); current != nullptr) (void)current->GetLogFont(&font);
  return font;
}

void CColorStatic::SetLogFont(LOGFONT font) {
  if (m_font.GetSafeHandle() != nullptr) m_font.DeleteObject();
  // The weight always comes from m_bBold, overriding whatever weight the description carried.
  font.lfWeight = m_bBold ? FW_BOLD : FW_NORMAL;
  m_font.CreateFontIndirect(&font);
}

void CColorStatic::SetBold(BOOL bold, BOOL redraw) {
  m_bBold = bold;
  // Starts from the window's font, not from m_font, so a face or size set through SetFont is not
  // carried over.
  SetLogFont(WindowLogFont());
  Redraw(redraw);
}

void CColorStatic::SetFont(LPCTSTR faceName, int pointSize, BOOL redraw) {
  LOGFONT font{};
  if (faceName == nullptr || faceName[0] == L'\0') {
    font = WindowLogFont();
  } else {
    std::wcsncpy(font.lfFaceName, faceName, LF_FACESIZE - 1);
    font.lfFaceName[LF_FACESIZE - 1] = L'\0';
  }
  CDC display;
  display.CreateDC(L"DISPLAY", nullptr, nullptr, nullptr);
  // A negative height asks for the character height in pixels: 9 points at 96 dots per inch gives
  // MulDiv(9, 96, 72) = 12, so -12.
  font.lfHeight = -MulDiv(pointSize, display.GetDeviceCaps(LOGPIXELSY), 72);
  SetLogFont(font);
  Redraw(redraw);
}

void CColorStatic::SetFont(CFont* font, BOOL redraw) {
  LOGFONT description{};
  if (font != nullptr) (void)font->GetLogFont(&description);
  SetLogFont(description);
  Redraw(redraw);
}

void CColorStatic::SetIcon(HICON icon, BOOL redraw) {
  m_hIcon = icon;
  Redraw(redraw);
}

void CColorStatic::OnPaint() {
  CPaintDC dc(this);
  // Restoring the saved state deselects the brush and font before the paint DC is released.
  const int saved = dc.SaveDC();
  dc.SetTextColor(m_clrText);
  dc.SetBkColor(m_clrBack);
  dc.SetBkMode(OPAQUE);
  dc.SelectObject(m_pBrush);
  CRect client;
  GetClientRect(&client);
  if (m_hIcon != nullptr) {
    // Centres an icon of the system icon size: a 32 by 32 icon in a 100 by 40 client area lands at
    // 34, 4.
    dc.DrawIcon(client.left + (client.Width() - GetSystemMetrics(SM_CXICON)) / 2,
                client.top + (client.Height() - GetSystemMetrics(SM_CYICON)) / 2, m_hIcon);
  } else {
    dc.SelectObject(&m_font);
    CString text;
    GetWindowText(text);
    dc.DrawText(text, &client, TextFormat());
  }
  dc.RestoreDC(saved);
}

UINT CColorStatic::TextFormat() const {
  const DWORD style = GetStyle();
  UINT format = 0;
  if ((style & SS_CENTER) != 0) {
    format |= DT_CENTER;
  } else if ((style & SS_RIGHT) != 0) {
    format |= DT_RIGHT;
  }
  format |= (style & SS_CENTERIMAGE) != 0 ? DT_SINGLELINE | DT_VCENTER : DT_WORDBREAK;
  // With SS_NOPREFIX an '&' is a character of the text (a device instance
  // path has several), not the mark of a mnemonic.
  if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
  return format;
}

BOOL CColorStatic::TextFits(const CString& text) {
  CRect client;
  GetClientRect(&client);
  CDC display;
  display.CreateDC(L"DISPLAY", nullptr, nullptr, nullptr);
  display.SelectObject(&m_font);
  CRect laidOut = client;
  // DT_CALCRECT only measures, resizing laidOut to the text's extent without drawing anything.
  display.DrawText(text, &laidOut, TextFormat() | DT_CALCRECT);
  return laidOut.Width() <= client.Width() && laidOut.Height() <= client.Height();
}

BOOL CColorStatic::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillRect(&client, m_pBrush);
  return TRUE;
}
