// Texts that travel in a message's lParam. The sender posts a copy of its
// own that the receiver takes over, so the sender may reuse its buffer at
// once; a null lParam stays what it was (no text, e.g. success).
#pragma once

#include <afxwin.h>

#include <cstddef>

// Posts `message` to `window` with a heap copy of the first `chars`
// characters of `text` (made whole with a terminator) as lParam; a null text
// posts lParam 0. When the post fails the copy is freed here. Returns the
// post's result.
BOOL PostOwnedText(HWND window, UINT message, WPARAM wParam, const wchar_t* text, size_t chars);
// Posts a NUL-terminated text (bounded by `maxChars`) as above.
BOOL PostOwnedString(HWND window, UINT message, WPARAM wParam, const wchar_t* text,
                     size_t maxChars = 4095);

// The receiver's side: takes over an lParam posted by PostOwnedText and
// frees it when it goes out of scope. Text() is "" for a null lParam.
class ReceivedText {
 public:
  explicit ReceivedText(LPARAM lParam) : text_(reinterpret_cast<wchar_t*>(lParam)) {}
  ~ReceivedText();
  ReceivedText(const ReceivedText&) = delete;
  ReceivedText& operator=(const ReceivedText&) = delete;

  [[nodiscard]] bool IsNull() const { return text_ == nullptr; }
  [[nodiscard]] const wchar_t* Text() const { return text_ != nullptr ? text_ : L""; }
  // Entry `index` of a name table of `entryChars`-character entries.
  [[nodiscard]] CString Entry(int index, int entryChars) const;

 private:
  wchar_t* text_;
};
