/*
 * Keeps the process-wide map from window handle to a shared WindowRecord. It hands out new handles
 * from a counter under one mutex and removes records on request. Lookups return shared_ptr copies,
 * so a record stays alive for a caller who holds it even after it is removed. WindowObject gives
 * each record a CWnd: the program's attached object, or a cached temporary of the control's own
 * class.
 */
#include "window_registry.h"

#include "afxcmn.h"

#include <map>
#include <mutex>
#include <vector>

namespace platform::gui {
namespace {

std::mutex g_mutex;
// The next handle to hand out; each new window takes it and the counter moves on by 4, so a later
// window always gets a larger handle than an earlier one.
ULONG_PTR g_next = 0x10010;

std::map<HWND, std::shared_ptr<WindowRecord>>& Records() {
  // Allocated once and never deleted, so the map is never destroyed at exit and lookups made late
  // in shutdown still find it.
  static auto* records = new std::map<HWND, std::shared_ptr<WindowRecord>>();
  return *records;
}

}  // namespace

std::shared_ptr<WindowRecord> NewWindow(WindowKind kind) {
  auto record = std::make_shared<WindowRecord>();
  record->kind = kind;
  record->threadId = GetCurrentThreadId();
  std::lock_guard lock(g_mutex);
  record->handle = reinterpret_cast<HWND>(g_next);
  g_next += 4;
  Records()[record->handle] = record;
  return record;
}

std::shared_ptr<WindowRecord> FindWindow(HWND window) {
  std::lock_guard lock(g_mutex);
  const auto it = Records().find(window);
  return it == Records().end() ? nullptr : it->second;
}

void ForgetWindowRecord(HWND window) {
  // Taking the pointer out lets its last reference drop after the unlock: a temporary CWnd's
  // destructor calls FindWindow, which locks g_mutex again.
  std::shared_ptr<WindowRecord> record;
  {
    std::lock_guard lock(g_mutex);
    const auto it = Records().find(window);
    if (it == Records().end()) return;
    record = std::move(it->second);
    Records().erase(it);
  }
  // The record (and a temporary CWnd in it) goes here, outside the lock.
}

HWND FindShownControl(int id) {
  std::vector<std::shared_ptr<WindowRecord>> controls;
  {
    std::lock_guard lock(g_mutex);
    for (const auto& [handle, record] : Records()) {
      if (record->id == id && record->parent != nullptr) controls.push_back(record);
    }
  }
  // Handles grow with creation, so the map's order is the creation order.
  for (const auto& control : controls) {
    // Looked up outside the lock, because FindWindow takes g_mutex itself and std::mutex is not
    // recursive.
    const auto dialog = FindWindow(control->parent);
    if (dialog && dialog->kind == WindowKind::Dialog && dialog->widget &&
        dialog->widget->isVisible()) {
      return control->handle;
    }
  }
  return nullptr;
}

CWnd* WindowObject(WindowRecord& record) {
  if (record.attached) return record.attached;
  if (!record.temporary) {
    // Of the control's own class, so that the program may take a
    // GetDlgItem result as its control class.
    switch (record.kind) {
      case WindowKind::Static: record.temporary = std::make_unique<CStatic>(); break;
      case WindowKind::Button: record.temporary = std::make_unique<CButton>(); break;
      case WindowKind::ComboBox: record.temporary = std::make_unique<CComboBox>(); break;
      case WindowKind::Progress: record.temporary = std::make_unique<CProgressCtrl>(); break;
      default: record.temporary = std::make_unique<CWnd>(); break;
    }
    record.temporary->m_hWnd = record.handle;
  }
  return record.temporary.get();
}

}  // namespace platform::gui
