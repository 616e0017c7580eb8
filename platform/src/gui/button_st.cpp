// CButtonST (BtnST.h): an icon button over the button's widget; the icon
// follows the pointer (in/out), the colours go to the widget's palette.
#include <QEvent>
#include <QPushButton>

#include "BtnST.h"
#include "font_table.h"
#include "icons.h"
#include "window_dispatch.h"
#include "window_registry.h"

namespace {

// Pixels added on each side of the icon by SizeToContent, so a 32x32 icon gives a 36x36 button.
constexpr int kMargin = 2;

// Null when the handle has no registered window or its widget is not a QPushButton; callers then
// change nothing.
QPushButton* ButtonOf(HWND window) {
  const auto record = platform::gui::FindWindow(window);
  return record ? qobject_cast<QPushButton*>(record->widget.data()) : nullptr;
}

// Swaps the button's icon as the pointer enters and leaves it.
class HoverIcons final : public QObject {
 public:
  HoverIcons(QObject* parent, QIcon in, QIcon out)
      : QObject(parent), in_(std::move(in)), out_(std::move(out)) {}
  // Returning false lets the button still receive the enter and leave events itself.
  bool eventFilter(QObject* target, QEvent* event) override {
    auto* button = qobject_cast<QPushButton*>(target);
    if (button != nullptr && event->type() == QEvent::Enter) button->setIcon(in_);
    if (button != nullptr && event->type() == QEvent::Leave) button->setIcon(out_);
    return false;
  }

 private:
  QIcon in_;
  QIcon out_;
};

QIcon ToIcon(HICON icon) { return QIcon(QPixmap::fromImage(platform::gui::IconImage(icon))); }

}  // namespace

IMPLEMENT_DYNAMIC(CButtonST, CButton)

CButtonST::CButtonST() {
  // Every colour starts at the system face or text colour, and SetColor replaces them one index at
  // a time.
  colors_[BTNST_COLOR_BK_IN] = GetSysColor(COLOR_BTNFACE);
  colors_[BTNST_COLOR_FG_IN] = GetSysColor(COLOR_BTNTEXT);
  colors_[BTNST_COLOR_BK_OUT] = GetSysColor(COLOR_BTNFACE);
  colors_[BTNST_COLOR_FG_OUT] = GetSysColor(COLOR_BTNTEXT);
  colors_[BTNST_COLOR_BK_FOCUS] = GetSysColor(COLOR_BTNFACE);
  colors_[BTNST_COLOR_FG_FOCUS] = GetSysColor(COLOR_BTNTEXT);
}

DWORD CButtonST::SetIcon(HICON iconIn, HICON iconOut) {
  iconIn_ = iconIn;
  iconOut_ = iconOut;
  // The out icon is shown first when there is one, since the pointer starts outside the button.
  // Apply then installs the hover swap.
  platform::gui::SetControlIcon(m_hWnd, iconOut != nullptr ? iconOut : iconIn);
  Apply();
  return BTNST_OK;
}

DWORD CButtonST::SetIcon(int iconInId, int iconOutId) {
  HICON in = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(iconInId));
  // An out id of 0 means no second icon, so Apply installs no hover swap.
  HICON out =
      iconOutId != 0 ? ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(iconOutId)) : nullptr;
  return SetIcon(in, out);
}

// The argument is ignored, so any call turns transparency on.
DWORD CButtonST::DrawTransparent(BOOL) {
  transparent_ = TRUE;
  Apply();
  return BTNST_OK;
}

DWORD CButtonST::DrawBorder(BOOL draw, BOOL) {
  border_ = draw;
  Apply();
  return BTNST_OK;
}

DWORD CButtonST::SetFlat(BOOL flat, BOOL) {
  flat_ = flat;
  Apply();
  return BTNST_OK;
}

DWORD CButtonST::SetColor(BYTE index, COLORREF color, BOOL) {
  if (index >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  colors_[index] = color;
  // Setting either background colour turns transparency off so that colour gets filled; other
  // indices leave the flag as it was.
  transparent_ = transparent_ && index != BTNST_COLOR_BK_OUT && index != BTNST_COLOR_BK_IN;
  Apply();
  return BTNST_OK;
}

DWORD CButtonST::GetColor(BYTE index, COLORREF* color) const {
  // A null output pointer is also reported as BTNST_INVALIDINDEX.
  if (index >= BTNST_MAX_COLORS || color == nullptr) return BTNST_INVALIDINDEX;
  *color = colors_[index];
  return BTNST_OK;
}

void CButtonST::SizeToContent() {
  // Without an in icon, the size is left unchanged.
  if (iconIn_ == nullptr) return;
  const QImage image = platform::gui::IconImage(iconIn_);
  SetWindowPos(nullptr, 0, 0, image.width() + 2 * kMargin, image.height() + 2 * kMargin,
               SWP_NOMOVE | SWP_NOZORDER);
}

void CButtonST::Apply() const {
  // All widget changes run through OnWindowThread; the lambda reads the members through `this`
  // when it runs.
  platform::gui::OnWindowThread(m_hWnd, [this] {
    QPushButton* button = ButtonOf(m_hWnd);
    if (button == nullptr) return;
    // A transparent button is also drawn flat, and its background is not auto-filled, so the
    // parent shows through.
    button->setFlat(flat_ != FALSE || transparent_ != FALSE);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, platform::gui::QtColor(colors_[BTNST_COLOR_FG_OUT]));
    palette.setColor(QPalette::Button, platform::gui::QtColor(colors_[BTNST_COLOR_BK_OUT]));
    button->setPalette(palette);
    button->setAutoFillBackground(transparent_ == FALSE);
    if (!border_) button->setStyleSheet(QStringLiteral("border: none;"));
    if (iconIn_ != nullptr) {
      const QImage image = platform::gui::IconImage(iconIn_);
      button->setIconSize(image.size());
      // Hover filters installed by earlier Apply calls are removed first, so at most one stays
      // installed.
      for (QObject* child : button->children()) {
        if (auto* hover = dynamic_cast<HoverIcons*>(child)) {
          button->removeEventFilter(hover);
          delete hover;
        }
      }
      if (iconOut_ != nullptr) {
        // Parented to the button, so Qt deletes it along with the button.
        auto* hover = new HoverIcons(button, ToIcon(iconIn_), ToIcon(iconOut_));
        button->installEventFilter(hover);
      }
    }
  });
}
