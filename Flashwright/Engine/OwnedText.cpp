/*
 * Carries text across a posted message. The sender's side allocates a terminated copy that travels
 * as lParam and frees it itself only when the post fails; after a successful post only
 * ReceivedText on the receiver's side releases it.
 */
#include "OwnedText.h"

#include <cstdlib>
#include <cwchar>

BOOL PostOwnedText(HWND window, UINT message, WPARAM wParam, const wchar_t* text, size_t chars) {
  wchar_t* copy = nullptr;
  if (text != nullptr) {
    // calloc zeroes all chars + 1 slots and wmemcpy fills only the first chars, so the last slot
    // stays the terminator; with chars 3 there are 4 slots and the fourth is 0.
    copy = static_cast<wchar_t*>(std::calloc(chars + 1, sizeof(wchar_t)));
    if (copy == nullptr) return FALSE;
    std::wmemcpy(copy, text, chars);
  }
  const BOOL posted = ::PostMessageW(window, message, wParam, reinterpret_cast<LPARAM>(copy));
  if (!posted) std::free(copy);
  return posted;
}

BOOL PostOwnedString(HWND window, UINT message, WPARAM wParam, const wchar_t* text,
                     size_t maxChars) {
  // wcsnlen stops at maxChars, so with the default of 4095 a 5000-character text is cut to 4095
  // characters.
  const size_t chars = text != nullptr ? wcsnlen(text, maxChars) : 0;
  return PostOwnedText(window, message, wParam, text, chars);
}

ReceivedText::~ReceivedText() { std::free(text_); }

CString ReceivedText::Entry(int index, int entryChars) const {
  if (text_ == nullptr || index < 0 || entryChars <= 0) return CString();
  // With entryChars 32, index 2 starts at element 64, and its length stops at the first NUL or
  // after 32 characters, whichever comes first.
  const wchar_t* entry = text_ + static_cast<size_t>(index) * static_cast<size_t>(entryChars);
  return CString(entry, static_cast<int>(wcsnlen(entry, static_cast<size_t>(entryChars))));
}
