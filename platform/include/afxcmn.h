// The framework's common controls: the progress bar.
#pragma once

#include "afxwin.h"
#include "commctrl.h"

// A progress bar; the range starts as 0 to 100 and the position stays
// inside it.
class PLATFORM_API CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)

 public:
  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  // The previous position.
  int SetPos(int position);
  [[nodiscard]] int GetPos() const;
};
