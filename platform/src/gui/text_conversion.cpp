/*
 * Converts between wide strings and QString, and strips line-end and mnemonic markup from text
 * meant for display.
 */
#include "text_conversion.h"

namespace platform::gui {

QString ToQString(std::wstring_view text) {
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::wstring FromQString(const QString& text) { return text.toStdWString(); }

QString ToDisplayText(std::wstring_view text, bool mnemonics) {
  std::wstring shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // A '\r' is dropped only before '\n'. For example, "a\r\nb&&c&d" with mnemonics becomes
    // "a\nb&cd", and a trailing '&' is dropped.
    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    if (mnemonics && c == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        shown.push_back(L'&');
        ++i;
      }
      continue;
    }
    shown.push_back(c);
  }
  return ToQString(shown);
}

}  // namespace platform::gui
