// The controls as the program uses them: the combo box's entries and
// selection, the progress bar's range and position, texts, visibility and
// enabling, and the binding of control objects (DDX_Control, GetDlgItem).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test_support.h"
#include "platform/debug_sink.h"

namespace gui_test {
namespace {

using platform::gui::ControlState;
using platform::gui::ReadWindow;

// The state of the dialog's control `id`; an empty state when it has none.
ControlState Control(HWND dialog, int id) {
  for (const ControlState& control : ReadWindow(dialog).controls) {
    if (control.id == id) return control;
  }
  return {};
}

// Runs `body` on the dialog's thread while the dialog runs modally.
template <typename Body>
void WithDialog(TestDialog& dialog, Body body) {
  // The body runs from onInit on the dialog's thread; the script does nothing, and DoModal must
  // still return IDOK.
  dialog.onInit = [&](TestDialog& self) { body(self); };
  dialog.script = [](TestDialog&) {};
  // A failed ASSERT here returns only from WithDialog, not from the calling test.
  ASSERT_EQ(dialog.DoModal(), IDOK);
}

TEST(ComboBox, EntriesAndSelectionFollowWindowsRules) {
  TestDialog dialog;
  std::vector<int> results;
  std::vector<std::wstring> items;
  int selection = 0;
  WithDialog(dialog, [&](TestDialog& self) {
    CComboBox& combo = self.combo;
    // A braced list evaluates its elements from left to right, so the calls run in the order
    // written and each result lands at its own position.
    results = {
        combo.GetCurSel(),           // CB_ERR: nothing selected yet
        combo.AddString(L"Disk A"),  // 0, and still nothing selected
        combo.GetCurSel(),           // CB_ERR
        combo.AddString(L"Disk C"),  // 1
        combo.AddString(L"Disk B"),  // 2 (unsorted list: at the end)
        combo.GetCount(),            // 3
        combo.SetCurSel(1),          // 1
        combo.GetCurSel(),           // 1
        combo.SetCurSel(3),          // CB_ERR, and the selection is gone
        combo.GetCurSel(),           // CB_ERR
        combo.SetCurSel(2),          // 2
        combo.DeleteString(2),       // 2 left, the selected entry went
        combo.GetCurSel(),           // CB_ERR
        combo.DeleteString(5),       // CB_ERR
        combo.GetLBTextLen(1),       // 6
        combo.GetLBTextLen(2),       // CB_ERR
        combo.SetCurSel(-1),         // CB_ERR
    };
    CString text;
    combo.GetLBText(1, text);
    EXPECT_EQ(text, L"Disk C");
    WCHAR buffer[16] = {};
    // The returned 6 is the length of "Disk A", which fits with its terminator in the 16-character
    // buffer.
    EXPECT_EQ(combo.GetLBText(0, buffer), 6);
    EXPECT_STREQ(buffer, L"Disk A");
    EXPECT_EQ(combo.GetLBText(9, buffer), CB_ERR);
    // Entry 0 is selected before the snapshot, so the state read below reports selection 0.
    combo.SetCurSel(0);
    const ControlState state = Control(self.m_hWnd, kCombo);
    items = state.items;
    selection = state.selection;
    // ResetContent drops both the entries and the selection.
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  });
  EXPECT_EQ(results, (std::vector<int>{CB_ERR, 0, CB_ERR, 1, 2, 3, 1, 1, CB_ERR, CB_ERR, 2, 2,
                                       CB_ERR, CB_ERR, 6, CB_ERR, CB_ERR}));
  EXPECT_EQ(items, (std::vector<std::wstring>{L"Disk A", L"Disk C"}));
  EXPECT_EQ(selection, 0);
  EXPECT_EQ(dialog.selectionChanges, 0);  // the program's own changes send nothing
}

TEST(ComboBox, SortedListInsertsInOrderIgnoringCase) {
  TestDialog dialog;
  std::vector<int> indices;
  std::vector<std::wstring> items;
  WithDialog(dialog, [&](TestDialog& self) {
    auto* sorted = static_cast<CComboBox*>(self.GetDlgItem(kSortedCombo));
    for (const wchar_t* text : {L"delta", L"Alpha", L"charlie", L"Bravo"}) {
      indices.push_back(sorted->AddString(text));
    }
    items = Control(self.m_hWnd, kSortedCombo).items;
  });
  // Traced step by step: delta goes in at 0, Alpha before it at 0, charlie between Alpha and delta
  // at 1, and Bravo between Alpha and charlie at 1.
  EXPECT_EQ(indices, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(items, (std::vector<std::wstring>{L"Alpha", L"Bravo", L"charlie", L"delta"}));
}

TEST(ComboBox, APersonsChoiceSendsSelChangeWithTheNewSelection) {
  TestDialog dialog;
  int selectedInHandler = -2;
  dialog.onInit = [](TestDialog& self) {
    self.combo.AddString(L"first");
    self.combo.AddString(L"second");
  };
  dialog.script = [&](TestDialog& self) {
    EXPECT_TRUE(platform::gui::ChooseComboEntry(self.combo.m_hWnd, 1));
    // Index 2 is past the two entries, so the choice is refused and sends no notification;
    // selectionChanges stays at one.
    EXPECT_FALSE(platform::gui::ChooseComboEntry(self.combo.m_hWnd, 2));
    // The selection is read on the dialog's thread, where the handler for the person's choice ran.
    platform::gui::RunOnUiThread([&] { selectedInHandler = self.combo.GetCurSel(); });
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.selectionChanges, 1);
  EXPECT_EQ(selectedInHandler, 1);
}

TEST(ProgressBar, RangeStartsAtHundredAndThePositionStaysInside) {
  TestDialog dialog;
  std::vector<int> results;
  int lower = -1;
  int upper = -1;
  ControlState state;
  WithDialog(dialog, [&](TestDialog& self) {
    CProgressCtrl& bar = self.progress;
    bar.GetRange(lower, upper);
    // SetPos returns the previous position; 130 is clamped to the upper end, 100.
    results = {bar.GetPos(), bar.SetPos(60), bar.GetPos(), bar.SetPos(130), bar.GetPos()};
    bar.SetRange(10, 50);
    results.push_back(bar.GetPos());  // 100 clamped to the new range
    // SetPos(0) returns 50, the clamped position, and the bar then moves to the lower end, 10.
    results.push_back(bar.SetPos(0));
    results.push_back(bar.GetPos());
    state = Control(self.m_hWnd, kProgress);
  });
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 100);
  EXPECT_EQ(results, (std::vector<int>{0, 0, 60, 60, 100, 50, 50, 10}));
  EXPECT_EQ(state.rangeLower, 10);
  EXPECT_EQ(state.rangeUpper, 50);
  EXPECT_EQ(state.position, 10);
}

TEST(Controls, TextVisibilityAndEnablingAsWindowsReportsThem) {
  TestDialog dialog;
  ControlState before;
  ControlState after;
  BOOL wasVisible = TRUE;
  BOOL wasDisabled = TRUE;
  CString text;
  WithDialog(dialog, [&](TestDialog& self) {
    CWnd* status = self.GetDlgItem(kStatus);
    before = Control(self.m_hWnd, kStatus);
    status->SetWindowText(L"New firmware is ready.\r\nPlease power off.");
    // ShowWindow returns the previous visibility, and EnableWindow returns nonzero only if the
    // control was already disabled, so both FALSE results mean hidden and enabled before.
    wasVisible = status->ShowWindow(SW_SHOW);
    wasDisabled = status->EnableWindow(FALSE);
    status->GetWindowText(text);
    after = Control(self.m_hWnd, kStatus);
  });
  EXPECT_EQ(before.text, L"Status");
  EXPECT_FALSE(before.shown);
  EXPECT_TRUE(before.enabled);
  EXPECT_FALSE(wasVisible);
  EXPECT_FALSE(wasDisabled);
  EXPECT_EQ(text, L"New firmware is ready.\r\nPlease power off.");
  EXPECT_EQ(after.text, L"New firmware is ready.\r\nPlease power off.");
  EXPECT_TRUE(after.shown);
  EXPECT_FALSE(after.enabled);
  EXPECT_EQ(after.className, L"Static");
}

// Offscreen, what a label comes to show is written to the debugger output
// on one line; a text that does not change, an empty one and a button's are
// not.
TEST(Controls, OffscreenALabelsNewTextGoesToTheDebuggerOutput) {
  // The test depends on running offscreen, where label text is written to the debugger output.
  ASSERT_FALSE(platform::gui::HasDisplay());
  TestDialog dialog;
  WithDialog(dialog, [&](TestDialog& self) {
    platform::debug::ClearCaptured();
    CWnd* status = self.GetDlgItem(kStatus);
    status->SetWindowText(L"New firmware is ready.\r\nPlease power off.");
    // Repeating the same text, setting an empty text and setting the button's text each add no
    // line; the CR LF pair is logged as a single space.
    status->SetWindowText(L"New firmware is ready.\r\nPlease power off.");
    status->SetWindowText(L"");
    self.GetDlgItem(kUpdate)->SetWindowText(L"Update");
    status->SetWindowText(L"No Device");
  });
  std::vector<std::wstring> lines;
  for (const auto& record : platform::debug::Captured()) {
    // Only records that start with "Label " are kept, so other debugger output does not affect the
    // comparison.
    if (record.text.starts_with(L"Label ")) lines.push_back(record.text);
  }
  EXPECT_EQ(lines, (std::vector<std::wstring>{
                       L"Label 1004: \"New firmware is ready. Please power off.\"\n",
                       L"Label 1004: \"No Device\"\n"}));
}

TEST(Controls, BoundControlsAreTheProgramsObjectsAndOthersGetTemporaries) {
  TestDialog dialog;
  WithDialog(dialog, [&](TestDialog& self) {
    EXPECT_EQ(self.GetDlgItem(kCombo), &self.combo);
    EXPECT_EQ(CWnd::FromHandlePermanent(self.combo.m_hWnd), &self.combo);
    CWnd* status = self.GetDlgItem(kStatus);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(status->m_hWnd), nullptr);
    // Within this handler, a repeated GetDlgItem returns the same temporary object for the unbound
    // control.
    EXPECT_EQ(self.GetDlgItem(kStatus), status);  // the same temporary
    EXPECT_EQ(status->GetDlgCtrlID(), kStatus);
    EXPECT_EQ(status->GetParent(), &self);
    EXPECT_EQ(self.GetDlgItem(9999), nullptr);
    // Only the bits under SS_TYPEMASK are compared, so other style flags on the label do not
    // matter.
    EXPECT_EQ(self.label.GetStyle() & SS_TYPEMASK, static_cast<DWORD>(SS_RIGHT));
  });
}

TEST(Controls, CallsFromAnotherThreadAreCarriedOutOnTheDialogsThread) {
  TestDialog dialog;
  int added = -1;
  int count = 0;
  dialog.script = [&](TestDialog& self) {
    // The script runs off the dialog's thread, and the calls are still carried out; this is the
    // first entry, so it lands at index 0.
    added = self.combo.AddString(L"from the worker");
    count = self.combo.GetCount();
    self.progress.SetPos(30);
    self.GetDlgItem(kStatus)->SetWindowText(L"worker text");
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace gui_test
