#include "wildcard.h"

#include <string>

#include "file_names.h"

namespace platform::files {
namespace {

// The listing translates the caller's pattern into these, as Windows does
// before its file system compares names.
constexpr wchar_t kDosStar = 0xE000;  // '*' before a '.': up to the last dot
constexpr wchar_t kDosQm = 0xE001;    // '?': one character, none at a dot or the end
constexpr wchar_t kDosDot = 0xE002;   // '.' before a wildcard or at the end: a dot or the end

[[nodiscard]] std::wstring TranslatePattern(std::wstring_view pattern) {
  if (pattern == L"*.*") return L"*";
  std::wstring out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const wchar_t c = pattern[i];
    const wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
    if (c == L'?') {
      out += kDosQm;
    } else if (c == L'*' && next == L'.') {
      out += kDosStar;
    } else if (c == L'.' && (next == L'?' || next == L'*' || next == L'\0')) {
      out += kDosDot;
    } else {
      out += c;
    }
  }
  return out;
}

class Matcher {
 public:
  Matcher(std::wstring_view name, std::wstring_view pattern)
      : name_(name), pattern_(pattern), lastDot_(name.rfind(L'.')) {}

  [[nodiscard]] bool Match(std::size_t p, std::size_t n) const {
    if (p == pattern_.size()) return n == name_.size();
    const wchar_t c = pattern_[p];
    switch (c) {
      case L'*':
        for (std::size_t k = n; k <= name_.size(); ++k) {
          if (Match(p + 1, k)) return true;
        }
        return false;
      case kDosStar: {
        // Takes characters but never the name's last dot.
        const std::size_t limit =
            (lastDot_ != std::wstring_view::npos && lastDot_ >= n) ? lastDot_ : name_.size();
        for (std::size_t k = n; k <= limit; ++k) {
          if (Match(p + 1, k)) return true;
        }
        return false;
      }
      case kDosQm:
        if (n < name_.size() && name_[n] != L'.') return Match(p + 1, n + 1);
        return Match(p + 1, n);
      case kDosDot:
        if (n == name_.size()) return Match(p + 1, n);
        return name_[n] == L'.' && Match(p + 1, n + 1);
      default:
        return n < name_.size() && FoldNameCase(name_[n]) == FoldNameCase(c) && Match(p + 1, n + 1);
    }
  }

 private:
  std::wstring_view name_;
  std::wstring_view pattern_;
  std::size_t lastDot_;
};

}  // namespace

bool MatchesFilePattern(std::wstring_view name, std::wstring_view pattern) {
  const std::wstring translated = TranslatePattern(pattern);
  return Matcher(name, translated).Match(0, 0);
}

}  // namespace platform::files
