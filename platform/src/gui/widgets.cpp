/*
 * Turns what the person does to a dialog or control into the window messages the program handles.
 * Escape, Enter and the caption's close button become messages to the dialog. Button clicks and
 * combo choices become WM_COMMAND notifications to the parent. The system menu is built from the
 * window record's items. Each goes through SendMessageW, so the program's handler runs before the
 * Qt event returns.
 */
#include "widgets.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "text_conversion.h"
#include "window_registry.h"

namespace platform::gui {
namespace {

// WM_COMMAND with a control's notification, sent to its dialog.
void Notify(HWND control, WORD code) {
  const auto record = FindWindow(control);
  // A control with no parent, or whose record is gone, notifies nobody.
  if (!record || record->parent == nullptr) return;
  ::SendMessageW(record->parent, WM_COMMAND, MAKEWPARAM(record->id, code),
                 reinterpret_cast<LPARAM>(control));
}

// The dialog's button for Enter: its default push button, else IDOK.
HWND DefaultButtonOf(const WindowRecord& dialog) {
  HWND okButton = nullptr;
  for (HWND child : dialog.children) {
    const auto record = FindWindow(child);
    if (!record || record->kind != WindowKind::Button) continue;
    // A default push button wins as soon as it is found. An IDOK button serves only when there is
    // none, and if several children have IDOK, the last one is used.
    if ((record->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return child;
    if (record->id == IDOK) okButton = child;
  }
  return okButton;
}

}  // namespace

DialogWidget::DialogWidget(HWND window, QWidget* parent) : WindowWidget(window, parent) {}

void DialogWidget::closeEvent(QCloseEvent* event) {
  // The caption's close button asks the program (SC_CLOSE, then WM_CLOSE);
  // only DestroyWindow takes the window away.
  event->ignore();
  ::SendMessageW(Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
  const auto record = FindWindow(Handle());
  if (!record) return;
  // Escape always sends IDCANCEL, with a null lParam when the dialog has no such control.
  if (event->key() == Qt::Key_Escape) {
    ::SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(Handle(), IDCANCEL)));
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter does nothing when there is no default button or it is disabled. The key is consumed
    // either way rather than passed on to QWidget.
    if (HWND button = DefaultButtonOf(*record); button != nullptr && ::IsWindowEnabled(button)) {
      ::SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
  PopUpSystemMenu(Handle(), event->globalPos());
}

ButtonWidget::ButtonWidget(HWND window, QWidget* parent) : WindowWidget(window, parent) {
  // Keeps Qt from treating the focused button as the default; DialogWidget decides what Enter
  // clicks.
  setAutoDefault(false);
  QObject::connect(this, &QPushButton::clicked, this, [this] { Notify(Handle(), BN_CLICKED); });
}

ComboWidget::ComboWidget(HWND window, QWidget* parent) : WindowWidget(window, parent) {
  // activated fires only on the person's choice, not on programmatic index changes, so only those
  // send CBN_SELCHANGE.
  QObject::connect(this, &QComboBox::activated, this,
                   [this](int) { Notify(Handle(), CBN_SELCHANGE); });
}

void PopUpSystemMenu(HWND window, const QPoint& where) {
  const auto record = FindWindow(window);
  if (!record || !record->widget) return;
  QMenu menu(record->widget);
  for (const MenuItem& item : record->systemMenu) {
    if ((item.flags & MF_SEPARATOR) != 0) {
      menu.addSeparator();
      continue;
    }
    // Mnemonics are left in the text because a QAction uses '&' as its own marker.
    QAction* action = menu.addAction(ToDisplayText(item.text, false));
    // The item id travels in the action's data and comes back as WM_SYSCOMMAND's wParam.
    action->setData(QVariant::fromValue<qulonglong>(item.id));
    action->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
  }
  // exec blocks in a nested event loop. A dismissed menu returns null and sends nothing.
  if (QAction* chosen = menu.exec(where)) {
    ::SendMessageW(window, WM_SYSCOMMAND, static_cast<WPARAM>(chosen->data().toULongLong()), 0);
  }
}

}  // namespace platform::gui
