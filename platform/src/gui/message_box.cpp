// MessageBoxW: answered by the test, the machine, a person or the default
// button (platform/gui_testing.h describes the order).
#include <QMessageBox>
#include <QPushButton>

#include <mutex>
#include <vector>

#include "message_box_owner.h"
#include "message_box_rules.h"
#include "message_queue.h"
#include "platform/debug_sink.h"
#include "platform/gui_testing.h"
#include "text_conversion.h"
#include "ui_thread.h"
#include "win/base.h"
#include "window_registry.h"

namespace platform::gui {
namespace {

// A box open on the UI thread. PressMessageBoxButton fills in answer, and CloseMessageBoxesOwnedBy
// sets ownerGone, while exec runs.
struct OpenBox {
  MessageBoxRequest request;
  QMessageBox* box = nullptr;
  int answer = 0;
  bool ownerGone = false;
};

// Guards g_answerer, g_log and g_showUnanswered, but not g_open.
std::mutex g_mutex;
MessageBoxAnswerer g_answerer;
std::vector<MessageBoxRecord> g_log;
bool g_showUnanswered = false;
// The entries live on the stacks of AskPerson calls that are still running. Nested boxes are
// pushed in order, so back() is the topmost box.
std::vector<OpenBox*> g_open;  // UI thread only

const wchar_t* SourceName(AnswerSource source) {
  switch (source) {
    case AnswerSource::Test: return L"test";
    case AnswerSource::Machine: return L"machine setting";
    case AnswerSource::Person: return L"person";
    case AnswerSource::OwnerDestroyed: return L"owner destroyed";
    default: return L"default button, no answer given";
  }
}

std::wstring AnswerName(int answer) {
  static const wchar_t* const kNames[] = {L"0",       L"IDOK",     L"IDCANCEL",   L"IDABORT",
                                          L"IDRETRY", L"IDIGNORE", L"IDYES",      L"IDNO",
                                          L"IDCLOSE", L"IDHELP",   L"IDTRYAGAIN", L"IDCONTINUE"};
  // The table is indexed by ID from 0 to IDCONTINUE, and any other value is written as a number.
  return answer >= 0 && answer <= IDCONTINUE ? kNames[answer] : std::to_wstring(answer);
}

QMessageBox::StandardButton QtButton(int id) {
  switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    // Buttons not listed here are labelled separately by AskPerson.
    default: return QMessageBox::Ok;  // try again / continue: labelled below
  }
}

QMessageBox::Icon QtIcon(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Shows the box on the UI thread and waits for a person (or the owner's
// destruction, which answers 0).
std::pair<int, AnswerSource> AskPerson(const MessageBoxRequest& request) {
  const auto owner = FindWindow(request.owner);
  QMessageBox box(QtIcon(request.type), ToQString(request.caption),
                  ToDisplayText(request.text, false), QMessageBox::NoButton,
                  owner && owner->widget ? owner->widget.data() : nullptr);
  const int defaultId = DefaultButton(request.type);
  for (int id : ButtonsOf(request.type)) {
    QPushButton* button = nullptr;
    // Qt has no standard buttons for these two, so they are added with their own labels.
    if (id == IDTRYAGAIN || id == IDCONTINUE) {
      button = box.addButton(
          id == IDTRYAGAIN ? QStringLiteral("&Try Again") : QStringLiteral("&Continue"),
          QMessageBox::AcceptRole);
    } else {
      button = box.addButton(QtButton(id));
    }
    // The property carries the Win32 ID back from whichever button is clicked.
    button->setProperty("answer", id);
    if (id == defaultId) box.setDefaultButton(button);
  }
  // Registering the box lets CloseMessageBoxesOwnedBy and PressMessageBoxButton reach it while
  // exec runs. It is removed right after, before the stack object goes away.
  OpenBox open{request, &box, 0, false};
  g_open.push_back(&open);
  box.exec();
  std::erase(g_open, &open);
  // The owner's destruction takes precedence over any answer and gives 0.
  if (open.ownerGone) return {0, AnswerSource::OwnerDestroyed};
  if (open.answer != 0) return {open.answer, AnswerSource::Person};
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == nullptr)
    return {ButtonsOf(request.type).size() == 1 ? IDOK : IDCANCEL, AnswerSource::Person};
  return {clicked->property("answer").toInt(), AnswerSource::Person};
}

std::pair<int, AnswerSource> Resolve(const MessageBoxRequest& request) {
  MessageBoxAnswerer answerer;
  bool showUnanswered = false;
  {
    std::lock_guard lock(g_mutex);
    // Copies are taken under the lock so the answerer runs without holding g_mutex.
    answerer = g_answerer;
    showUnanswered = g_showUnanswered;
  }
  if (answerer) {
    // An answerer that returns 0 passes the box on to the machine rules.
    if (const int answer = answerer(request); answer != 0) return {answer, AnswerSource::Test};
  }
  if (const auto answer =
          MatchAnswer(MachineAnswers(), request.caption, request.text, request.type)) {
    return {*answer, AnswerSource::Machine};
  }
  if (HasDisplay() || showUnanswered) {
    // A box is a window: asked before any other (the program's first
    // question, before its dialog), it makes the asking thread the one
    // that runs the windows, as the first window would.
    if (EnsureUiThread()) return AskPerson(request);
    std::pair<int, AnswerSource> result{0, AnswerSource::Person};
    auto sent = std::make_shared<SentMessage>();
    // Capturing by reference works because SendAcross does not return until the UI thread has run
    // the call.
    sent->call = [&] { result = AskPerson(request); };
    SendAcross(QueueOf(UiThreadId()), std::move(sent));
    return result;
  }
  // With no display and no request to show boxes, the box's default button is the answer.
  return {DefaultButton(request.type), AnswerSource::DefaultButton};
}

}  // namespace

// Must run on the UI thread, since g_open is touched only there. done(0) ends the exec in
// AskPerson, which then reports the owner as destroyed.
void CloseMessageBoxesOwnedBy(HWND owner) {
  for (OpenBox* open : g_open) {
    if (open->request.owner == owner) {
      open->ownerGone = true;
      open->box->done(0);
    }
  }
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  std::lock_guard lock(g_mutex);
  g_answerer = std::move(answerer);
}

std::vector<MessageBoxRecord> MessageBoxLog() {
  std::lock_guard lock(g_mutex);
  return g_log;
}

void ClearMessageBoxLog() {
  std::lock_guard lock(g_mutex);
  g_log.clear();
}

void SetShowUnansweredBoxes(bool show) {
  std::lock_guard lock(g_mutex);
  g_showUnanswered = show;
}

std::vector<MessageBoxRequest> OpenMessageBoxes() {
  std::vector<MessageBoxRequest> boxes;
  RunOnUiThread([&] {
    // g_open is read on the UI thread, so the copies come back in the order the boxes were opened.
    for (const OpenBox* open : g_open) boxes.push_back(open->request);
  });
  return boxes;
}

bool PressMessageBoxButton(int answer) {
  bool pressed = false;
  RunOnUiThread([&] {
    if (g_open.empty()) return;
    OpenBox* open = g_open.back();
    const std::vector<int> buttons = ButtonsOf(open->request.type);
    // Only the topmost box is pressed, and only with one of its own buttons. Anything else leaves
    // it open and returns false.
    if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) return;
    open->answer = answer;
    open->box->done(0);
    pressed = true;
  });
  return pressed;
}

}  // namespace platform::gui

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  using namespace platform::gui;
  MessageBoxRequest request;
  request.text = text != nullptr ? text : L"";
  // A null caption is shown and logged as "Error".
  request.caption = caption != nullptr ? caption : L"Error";
  request.type = type;
  request.owner = owner;
  request.threadId = GetCurrentThreadId();
  const auto [answer, source] = Resolve(request);
  // Every box, however it was answered, is written to the debug sink with the answer and its
  // source.
  platform::debug::Emit(L"MessageBox \"" + request.caption + L"\": \"" + request.text + L"\" -> " +
                        AnswerName(answer) + L" (" + SourceName(source) + L")\n");
  std::lock_guard lock(g_mutex);
  // The log entry is added only after the answer is known.
  g_log.push_back(MessageBoxRecord{request, answer, source});
  return answer;
}
