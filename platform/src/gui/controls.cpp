// The standard controls (mfc/controls.h, afxcmn.h): their state is the
// widget's, read and changed on the window's thread.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

#include "afxcmn.h"
#include "icons.h"
#include "platform/debug_sink.h"
#include "text_conversion.h"
#include "window_dispatch.h"
#include "window_registry.h"

namespace platform::gui {
namespace {

// Runs `action` with the control's widget of type W on its thread.
template <class W, typename T, typename Action>
T OnControl(HWND window, T fallback, Action action) {
  // `result` keeps `fallback` when the window has no record or its widget is not a W; a combo box
  // call on a label, for example, yields CB_ERR.
  T result = fallback;
  OnWindowThread(window, [&] {
    const auto record = FindWindow(window);
    if (!record) return;
    if (auto* widget = qobject_cast<W*>(record->widget.data())) result = action(*record, *widget);
  });
  return result;
}

// Adds an entry without selecting it (Qt selects the first entry of an
// empty combo box; Windows does not).
int InsertEntry(QComboBox& combo, int index, const QString& text) {
  // The selection is read before inserting: if it was -1, Qt's automatic selection of a first
  // entry is undone.
  const int selected = combo.currentIndex();
  // Signals are blocked, so the insertion and the selection reset emit no change notifications.
  const QSignalBlocker quiet(combo);
  combo.insertItem(index, text);
  if (selected < 0) combo.setCurrentIndex(-1);
  return index;
}

// What icon a control comes to show goes to the debugger output, one line
// each, as a label's text does: whoever follows the output reads the
// window's result (the fail icon beside a failure) in both modes.
void AnnounceIcon(int id, HICON icon) {
  const std::wstring name = IconName(icon);
  // Icons without a name produce no output line.
  if (name.empty()) return;
  platform::debug::Emit(L"Icon " + std::to_wstring(id) + L": \"" + name + L"\"\n");
}

void ShowIcon(WindowRecord& record, HICON icon) {
  // Announced only on a change, so setting the same icon again writes nothing.
  if (record.controlIcon != icon) AnnounceIcon(record.id, icon);
  record.controlIcon = icon;
  const QPixmap pixmap = QPixmap::fromImage(IconImage(icon));
  // A label shows the icon as a pixmap and a push button as its icon at the image's size. Any
  // other widget only has controlIcon updated.
  if (auto* label = qobject_cast<QLabel*>(record.widget.data())) {
    label->setPixmap(pixmap);
  } else if (auto* button = qobject_cast<QPushButton*>(record.widget.data())) {
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
  }
}

}  // namespace

void SetControlIcon(HWND window, HICON icon) {
  OnWindowThread(window, [&] {
    if (const auto record = FindWindow(window)) ShowIcon(*record, icon);
  });
}

HICON ControlIcon(HWND window) {
  HICON icon = nullptr;
  OnWindowThread(window, [&] {
    if (const auto record = FindWindow(window)) icon = record->controlIcon;
  });
  return icon;
}

}  // namespace platform::gui

using platform::gui::OnControl;
using platform::gui::WindowRecord;

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

HICON CStatic::SetIcon(HICON icon) {
  // The icon stored before the change is read first, so it can be returned as the previous one.
  HICON old = platform::gui::ControlIcon(m_hWnd);
  platform::gui::SetControlIcon(m_hWnd, icon);
  return old;
}

HICON CStatic::GetIcon() const { return platform::gui::ControlIcon(m_hWnd); }

HICON CButton::SetIcon(HICON icon) {
  HICON old = platform::gui::ControlIcon(m_hWnd);
  platform::gui::SetControlIcon(m_hWnd, icon);
  return old;
}

HICON CButton::GetIcon() const { return platform::gui::ControlIcon(m_hWnd); }

// Only the low 16 bits of the window style are returned.
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFFFF; }

int CComboBox::AddString(LPCTSTR text) {
  const QString entry = platform::gui::ToQString(text != nullptr ? text : L"");
  return OnControl<QComboBox>(m_hWnd, CB_ERR, [&](WindowRecord& record, QComboBox& combo) {
    int index = combo.count();
    // With CBS_SORT, the entry goes before the first existing entry that compares greater,
    // ignoring case, so equal texts keep insertion order. Adding "b" to {"A", "B", "c"} puts it at
    // index 2.
    if ((record.style & CBS_SORT) != 0) {
      index = 0;
      while (index < combo.count() &&
             QString::compare(combo.itemText(index), entry, Qt::CaseInsensitive) <= 0) {
        ++index;
      }
    }
    return platform::gui::InsertEntry(combo, index, entry);
  });
}

int CComboBox::InsertString(int index, LPCTSTR text) {
  const QString entry = platform::gui::ToQString(text != nullptr ? text : L"");
  return OnControl<QComboBox>(m_hWnd, CB_ERR, [&](WindowRecord&, QComboBox& combo) {
    // An index past the end fails and any negative index appends. CBS_SORT is not applied here.
    if (index > combo.count()) return CB_ERR;
    return platform::gui::InsertEntry(combo, index < 0 ? combo.count() : index, entry);
  });
}

int CComboBox::DeleteString(UINT index) {
  return OnControl<QComboBox>(m_hWnd, CB_ERR, [&](WindowRecord&, QComboBox& combo) {
    // The index is unsigned, so one bounds test covers every bad value. On success the remaining
    // count is returned.
    if (index >= static_cast<UINT>(combo.count())) return CB_ERR;
    const QSignalBlocker quiet(combo);
    const int selected = combo.currentIndex();
    combo.removeItem(static_cast<int>(index));
    // Windows leaves no entry selected when the selected one goes.
    if (selected == static_cast<int>(index)) combo.setCurrentIndex(-1);
    return combo.count();
  });
}

void CComboBox::ResetContent() {
  // The selection goes with the entries, and blocked signals mean no notification is sent.
  OnControl<QComboBox>(m_hWnd, 0, [](WindowRecord&, QComboBox& combo) {
    const QSignalBlocker quiet(combo);
    combo.clear();
    return 0;
  });
}

int CComboBox::GetCount() const {
  return OnControl<QComboBox>(m_hWnd, CB_ERR,
                              [](WindowRecord&, QComboBox& combo) { return combo.count(); });
}

int CComboBox::SetCurSel(int index) {
  return OnControl<QComboBox>(m_hWnd, CB_ERR, [&](WindowRecord& record, QComboBox& combo) {
    const QSignalBlocker quiet(combo);
    // An out-of-range index, -1 included, clears the selection and still returns CB_ERR.
    if (index < 0 || index >= combo.count()) {
      combo.setCurrentIndex(-1);
      return CB_ERR;
    }
    combo.setCurrentIndex(index);
    // The entry the program selects goes to the debugger output, as a
    // label's text does: whoever follows the output sees which drive the
    // window shows.
    platform::debug::Emit(L"Combo " + std::to_wstring(record.id) + L": selection " +
                          std::to_wstring(index) + L"\n");
    return index;
  });
}

int CComboBox::GetCurSel() const {
  return OnControl<QComboBox>(m_hWnd, CB_ERR, [](WindowRecord&, QComboBox& combo) {
    // Qt's -1 for "no selection" is mapped to CB_ERR.
    return combo.currentIndex() < 0 ? CB_ERR : combo.currentIndex();
  });
}

int CComboBox::GetLBText(int index, LPTSTR buffer) const {
  if (buffer == nullptr) return CB_ERR;
  CString text;
  // The length check rejects a bad index before anything is copied. The text and its terminator
  // are copied, so the buffer needs GetLBTextLen(index) + 1 characters.
  if (GetLBTextLen(index) == CB_ERR) return CB_ERR;
  GetLBText(index, text);
  std::copy_n(text.GetString(), text.GetLength() + 1, buffer);
  return text.GetLength();
}

void CComboBox::GetLBText(int index, CString& text) const {
  const std::wstring entry =
      OnControl<QComboBox>(m_hWnd, std::wstring(), [&](WindowRecord&, QComboBox& combo) {
        // An invalid index yields an empty string.
        return index >= 0 && index < combo.count() ? combo.itemText(index).toStdWString()
                                                   : std::wstring();
      });
  text = entry.c_str();
}

int CComboBox::GetLBTextLen(int index) const {
  return OnControl<QComboBox>(m_hWnd, CB_ERR, [&](WindowRecord&, QComboBox& combo) {
    // The length is counted in wchar_t units of the wide text.
    return index >= 0 && index < combo.count()
               ? static_cast<int>(combo.itemText(index).toStdWString().size())
               : CB_ERR;
  });
}

void CProgressCtrl::SetRange(short lower, short upper) { SetRange32(lower, upper); }

void CProgressCtrl::SetRange32(int lower, int upper) {
  OnControl<QProgressBar>(m_hWnd, 0, [&](WindowRecord& record, QProgressBar& bar) {
    // The record keeps the bounds as given, so GetRange returns them even when lower > upper,
    // while the bar receives them ordered.
    record.rangeLower = lower;
    record.rangeUpper = upper;
    // The current value is clamped into the new range first, so a value of 150 becomes 100 for the
    // range 0 to 100.
    const int position = std::clamp(bar.value(), std::min(lower, upper), std::max(lower, upper));
    bar.setRange(std::min(lower, upper), std::max(lower, upper));
    bar.setValue(position);
    return 0;
  });
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  OnControl<QProgressBar>(m_hWnd, 0, [&](WindowRecord& record, QProgressBar&) {
    lower = record.rangeLower;
    upper = record.rangeUpper;
    return 0;
  });
}

int CProgressCtrl::SetPos(int position) {
  return OnControl<QProgressBar>(m_hWnd, 0, [&](WindowRecord&, QProgressBar& bar) {
    const int old = bar.value();
    // Positions outside the bar's limits are clamped, and the old value is returned.
    bar.setValue(std::clamp(position, bar.minimum(), bar.maximum()));
    return old;
  });
}

int CProgressCtrl::GetPos() const {
  return OnControl<QProgressBar>(m_hWnd, 0,
                                 [](WindowRecord&, QProgressBar& bar) { return bar.value(); });
}
