// Texts between the system (wide strings, "\r\n" line ends, '&' marking a
// mnemonic) and Qt.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace platform::gui {

[[nodiscard]] QString ToQString(std::wstring_view text);
[[nodiscard]] std::wstring FromQString(const QString& text);
// What a control shows of a text: "\r\n" as one line break and, with
// `mnemonics`, "&&" as '&' and a single '&' dropped (Qt's buttons and menus
// keep the marker themselves: pass false for them).
[[nodiscard]] QString ToDisplayText(std::wstring_view text, bool mnemonics);

}  // namespace platform::gui
