// CColorStatic: a static text control that paints itself: its text in a
// chosen colour, weight and font on a chosen background, or a centred icon
// instead of the text.
#pragma once

#include <afxwin.h>

class CColorStatic : public CStatic {
 public:
  CColorStatic();
  ~CColorStatic() override;

  // Each setter redraws the control at once when `redraw` is nonzero.
  void SetTextColor(COLORREF color, BOOL redraw = TRUE);
  void SetBkColor(COLORREF color, BOOL redraw = TRUE);
  // Rebuilds the font from the window's current font with the new weight.
  void SetBold(BOOL bold, BOOL redraw = TRUE);
  // Rebuilds the font with `faceName` (empty: the window's current font) at
  // `pointSize` points of the display.
  void SetFont(LPCTSTR faceName, int pointSize, BOOL redraw = TRUE);
  void SetFont(CFont* font, BOOL redraw = TRUE);
  void SetIcon(HICON icon, BOOL redraw = TRUE);
  // Whether `text`, laid out in the current font as the control draws it,
  // stays whole inside the control.
  [[nodiscard]] BOOL TextFits(const CString& text);

  CFont m_font;
  COLORREF m_clrText;
  COLORREF m_clrBack;
  CBrush* m_pBrush = nullptr;
  int m_bBold = 0;
  int m_nOffsetX = 0;
  int m_nOffsetY = 0;
  HICON m_hIcon = nullptr;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);

  DECLARE_MESSAGE_MAP()

 private:
  void SetLogFont(LOGFONT font);
  void Redraw(BOOL redraw);
  // The DrawText format of the text for the control's style.
  [[nodiscard]] UINT TextFormat() const;
  // The window's current font's description; all zero without one.
  [[nodiscard]] LOGFONT WindowLogFont() const;
};
