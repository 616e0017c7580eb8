/*
 * Builds a dialog's Qt window and one child widget per template control, registering each as a
 * window record so that its handle resolves to it. BuildDialog makes the dialog record with a font
 * of its own, sizes and centres the top-level widget in pixels converted from dialog units of that
 * font, and attaches the CWnd. AddControl then gives each control a record, a widget chosen by its
 * class name, and a geometry from the same base units. Every control shares the dialog's font
 * handle, and the dialog record lists the control handles in template order.
 */
#include "dialog_builder.h"

#include <QGuiApplication>
#include <QScreen>

#include <cwchar>
#include <cwctype>

#include "dialog_units.h"
#include "font_table.h"
#include "icons.h"
#include "text_conversion.h"
#include "ui_thread.h"
#include "widgets.h"
#include "window_registry.h"

namespace platform::gui {
namespace {

// Lower-cases each wide character with towlower so that class names compare without regard to
// case.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Any class name other than button, combo box or progress becomes Static, so an unknown control
// class is shown as a label.
WindowKind KindOf(const resources::DialogControl& control) {
  const std::wstring name = Lower(control.className);
  if (name == Lower(resources::kButtonClass)) return WindowKind::Button;
  if (name == Lower(resources::kComboBoxClass)) return WindowKind::ComboBox;
  if (name == Lower(resources::kProgressClass)) return WindowKind::Progress;
  return WindowKind::Static;
}

QWidget* MakeWidget(WindowKind kind, HWND handle, DWORD style, QWidget* parent) {
  switch (kind) {
    case WindowKind::Button: return new ButtonWidget(handle, parent);
    case WindowKind::ComboBox: return new ComboWidget(handle, parent);
    // Progress bars start at 0 on a 0 to 100 range and show no percentage text.
    case WindowKind::Progress: {
      auto* bar = new ProgressWidget(handle, parent);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      bar->setValue(0);
      return bar;
    }
    default: {
      auto* label = new StaticWidget(handle, parent);
      label->setTextFormat(Qt::PlainText);
      // SS_TYPEMASK picks the static's type: SS_CENTER centres it horizontally, SS_RIGHT aligns it
      // right, every other type aligns left.
      const DWORD type = style & SS_TYPEMASK;
      Qt::Alignment alignment = type == SS_CENTER  ? Qt::AlignHCenter
                                : type == SS_RIGHT ? Qt::AlignRight
                                                   : Qt::AlignLeft;
      // SS_CENTERIMAGE centres a single line vertically; without it the text sits at the top and
      // wraps.
      if ((style & SS_CENTERIMAGE) != 0) {
        alignment |= Qt::AlignVCenter;
      } else {
        alignment |= Qt::AlignTop;
        label->setWordWrap(true);
      }
      // Icon statics drop the alignment chosen above and always sit top-left.
      if (type == SS_ICON) alignment = Qt::AlignLeft | Qt::AlignTop;
      label->setAlignment(alignment);
      return label;
    }
  }
}

void AddControl(WindowRecord& dialog, const resources::DialogControl& control, BaseUnits base) {
  auto record = NewWindow(KindOf(control));
  record->parent = dialog.handle;
  record->id = control.id;
  // WS_CHILD is added whatever the template says.
  record->style = control.style | WS_CHILD;
  record->exStyle = control.exStyle;
  record->text = control.text;
  record->font = dialog.font;
  dialog.children.push_back(record->handle);

  QWidget* widget = MakeWidget(record->kind, record->handle, record->style, dialog.widget);
  record->widget = widget;
  widget->setFont(QtFontOf(dialog.font));
  // For example, base units {7, 16} turn a control at x 10, y 8, cx 50, cy 14 into left
  // MulDiv(10,7,4)=18, top 16, right MulDiv(60,7,4)=105, bottom MulDiv(22,16,8)=44.
  const RECT area = DialogUnitsToPixels(
      RECT{control.x, control.y, control.x + control.cx, control.y + control.cy}, base);
  int height = area.bottom - area.top;
  // A drop-down list's template height is its list's; the box itself is one
  // line high.
  if (record->kind == WindowKind::ComboBox) height = widget->sizeHint().height();
  widget->setGeometry(area.left, area.top, area.right - area.left, height);
  // Icon buttons show no caption; the template text stays in record->text.
  if (record->kind == WindowKind::Button && (record->style & BS_ICON) != 0) {
    static_cast<QPushButton*>(widget)->setText(QString());
  } else if (record->kind == WindowKind::Static && (record->style & SS_TYPEMASK) == SS_ICON) {
    // An icon static's text names its icon: "#128".
    if (record->text.size() > 1 && record->text[0] == L'#') {
      // wcstol reads the digits after '#'; a text with no digits there yields 0.
      const int id = static_cast<int>(std::wcstol(record->text.c_str() + 1, nullptr, 10));
      // When LoadIconW returns null the static keeps no icon.
      if (HICON icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(id))) {
        SetControlIcon(record->handle, icon);
      }
    }
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(ToDisplayText(record->text, true));
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(ToDisplayText(record->text, false));
  }
  // WS_DISABLED and WS_VISIBLE in the control's style decide its widget's initial state.
  widget->setEnabled((record->style & WS_DISABLED) == 0);
  widget->setVisible((record->style & WS_VISIBLE) != 0);
}

}  // namespace

// Returns nullptr before anything is created when EnsureUiThread fails.
HWND BuildDialog(const resources::DialogTemplate& dialogTemplate, CWnd& dialog, HWND parent) {
  if (!EnsureUiThread()) return nullptr;
  auto record = NewWindow(WindowKind::Dialog);
  record->parent = parent;
  record->id = static_cast<int>(dialogTemplate.id);
  // Visible only once shown (ShowWindow), whatever the template says.
  record->style = dialogTemplate.style & ~static_cast<DWORD>(WS_VISIBLE);
  record->exStyle = dialogTemplate.exStyle;
  record->text = dialogTemplate.caption;
  // An empty face falls back to MS Shell Dlg at the template's point size; ownsFont marks this
  // font as the record's own.
  record->font = NewFont(PointFont(
      dialogTemplate.fontFace.empty() ? std::wstring(L"MS Shell Dlg") : dialogTemplate.fontFace,
      dialogTemplate.pointSize));
  record->ownsFont = true;
  // The system menu holds only Close, sent as SC_CLOSE.
  record->systemMenu = {MenuItem{MF_STRING, SC_CLOSE, L"&Close"}};

  // The widget is a top-level window with no Qt parent; the parent handle is only stored in the
  // record.
  auto* widget = new DialogWidget(record->handle, nullptr);
  record->widget = widget;
  // A title bar is always present; a system menu and close button only with WS_SYSMENU, a minimise
  // button only with WS_MINIMIZEBOX.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if ((dialogTemplate.style & WS_SYSMENU) != 0) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  if ((dialogTemplate.style & WS_MINIMIZEBOX) != 0) flags |= Qt::WindowMinimizeButtonHint;
  widget->setWindowFlags(flags);
  widget->setWindowTitle(ToQString(record->text));
  const QFont font = QtFontOf(record->font);
  widget->setFont(font);
  const BaseUnits base = BaseUnitsOf(font);
  const RECT client = DialogUnitsToPixels(RECT{0, 0, dialogTemplate.cx, dialogTemplate.cy}, base);
  // WS_THICKFRAME makes the client size a starting size; otherwise the size is fixed.
  if ((dialogTemplate.style & WS_THICKFRAME) != 0) {
    widget->resize(client.right, client.bottom);
  } else {
    widget->setFixedSize(client.right, client.bottom);
  }
  // Centred on the primary screen's available area; with no screen the position is left to Qt.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    widget->move(available.center() - QPoint(client.right / 2, client.bottom / 2));
  }

  record->attached = &dialog;
  // m_hWnd is set before the controls are added, so the dialog object refers to its window while
  // they are built.
  dialog.m_hWnd = record->handle;
  for (const resources::DialogControl& control : dialogTemplate.controls) {
    AddControl(*record, control, base);
  }
  return record->handle;
}

}  // namespace platform::gui
