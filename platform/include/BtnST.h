// CButtonST: a push button drawn by the platform with an icon and colours
// (the icon button kit the program's dialog uses). Disabled, it shows its
// icon greyed.
#pragma once

#include "afxwin.h"

class PLATFORM_API CButtonST : public CButton {
  DECLARE_DYNAMIC(CButtonST)

 public:
  enum {
    BTNST_COLOR_BK_IN = 0,  // background while the pointer is over the button
    BTNST_COLOR_FG_IN,
    BTNST_COLOR_BK_OUT,  // background otherwise
    BTNST_COLOR_FG_OUT,
    BTNST_COLOR_BK_FOCUS,
    BTNST_COLOR_FG_FOCUS,
    BTNST_MAX_COLORS
  };
  enum { BTNST_OK = 0, BTNST_INVALIDINDEX = 1 };

  CButtonST();

  // The icon shown while the pointer is over the button (in) and otherwise
  // (out; null: the same). The button does not own the icons.
  DWORD SetIcon(HICON iconIn, HICON iconOut = nullptr);
  DWORD SetIcon(int iconInId, int iconOutId = 0);
  [[nodiscard]] HICON GetIconIn() const { return iconIn_; }
  // No background of its own: the dialog shows through around the icon.
  DWORD DrawTransparent(BOOL repaint = FALSE);
  DWORD DrawBorder(BOOL draw = TRUE, BOOL repaint = TRUE);
  DWORD SetFlat(BOOL flat = TRUE, BOOL repaint = TRUE);
  DWORD SetColor(BYTE index, COLORREF color, BOOL repaint = TRUE);
  DWORD GetColor(BYTE index, COLORREF* color) const;
  // Sizes the button to its icon and a 2-pixel margin on each side.
  void SizeToContent();

 private:
  void Apply() const;

  HICON iconIn_ = nullptr;
  HICON iconOut_ = nullptr;
  BOOL transparent_ = FALSE;
  BOOL border_ = TRUE;
  BOOL flat_ = TRUE;
  COLORREF colors_[BTNST_MAX_COLORS] = {};
};
