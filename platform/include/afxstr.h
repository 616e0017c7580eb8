// MFC's strings: CString (wide, = CStringW) and CStringA, one template over the
// character type. The text lives in a std::basic_string; narrow<->wide goes
// through the machine's ANSI code page; Format uses the platform formatter, so
// Windows formats hold (in CString::Format %s is wide, %S narrow).
//
// A CString passes through "..." only as a pointer: write s.GetString() or
// (LPCTSTR)s for a %s argument (the compiler refuses the object itself).
//
// Out-of-range policy (MFC asserts): GetAt/operator[] out of range return the
// character 0, SetAt out of range changes nothing; nothing throws. Counts and
// positions of Left/Mid/Right/Delete/Insert clamp as MFC's release build does.
#pragma once

#include "platform/api.h"

#include <algorithm>
#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/format.h"
#include "platform/text.h"
#include "win/types.h"

namespace platform::mfc {

// Rules that differ by character type, all in the "C" locale.
template <typename CharT>
struct PLATFORM_API StringRules {
  using Other = std::conditional_t<std::is_same_v<CharT, wchar_t>, char, wchar_t>;

  static bool IsSpace(CharT c) { return c == CharT(' ') || (c >= CharT('\t') && c <= CharT('\r')); }
  static CharT ToUpper(CharT c) { return (c >= CharT('a') && c <= CharT('z')) ? CharT(c - 32) : c; }
  static CharT ToLower(CharT c) { return (c >= CharT('A') && c <= CharT('Z')) ? CharT(c + 32) : c; }

  static std::basic_string<CharT> FromOther(std::basic_string_view<Other> text) {
    if constexpr (std::is_same_v<CharT, wchar_t>)
      return AnsiToWide(text);
    else
      return WideToAnsi(text);
  }

  // -1, 0 or 1, comparing code units as unsigned values.
  static int Compare(std::basic_string_view<CharT> a, std::basic_string_view<CharT> b,
                     bool foldCase) {
    using Unsigned = std::make_unsigned_t<CharT>;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
      const auto x = static_cast<Unsigned>(foldCase ? ToLower(a[i]) : a[i]);
      const auto y = static_cast<Unsigned>(foldCase ? ToLower(b[i]) : b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
};

// The string `id` of the program's string table (platform/resources.h);
// false when it has none.
[[nodiscard]] PLATFORM_API bool LoadStringResource(UINT id, std::wstring* text);

}  // namespace platform::mfc

// As in Windows' headers, the name stands for the wide function (and member).
#ifndef LoadString
#define LoadString LoadStringW
#endif

template <typename CharT>
class PLATFORM_API CStringT {
  using Rules = platform::mfc::StringRules<CharT>;
  using OtherT = typename Rules::Other;
  using View = std::basic_string_view<CharT>;

 public:
  using XCHAR = CharT;
  using PXSTR = CharT*;
  using PCXSTR = const CharT*;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;
  ~CStringT() = default;

  CStringT(const CharT* text) : text_(Safe(text)) {}  // NOLINT: implicit as in MFC
  CStringT(const OtherT* text) : text_(Rules::FromOther(SafeOther(text))) {}
  CStringT(const CStringT<OtherT>& other) : text_(Rules::FromOther(View2(other))) {}
  CStringT(const CharT* text, int length)
      : text_(text != nullptr && length > 0
                  ? std::basic_string<CharT>(text, static_cast<size_t>(length))
                  : std::basic_string<CharT>()) {}
  CStringT(CharT ch, int repeat = 1) : text_(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}

  CStringT& operator=(const CharT* text) { return SetString(text); }
  CStringT& operator=(const OtherT* text) {
    text_ = Rules::FromOther(SafeOther(text));
    return *this;
  }
  CStringT& operator=(const CStringT<OtherT>& other) {
    text_ = Rules::FromOther(View2(other));
    return *this;
  }
  CStringT& operator=(CharT ch) {
    text_.assign(1, ch);
    return *this;
  }

  // ---- size and access ----
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  // The string of the program's string table; FALSE, with this string
  // unchanged, when there is none by that id.
  BOOL LoadString(UINT id) {
    std::wstring text;
    if (!platform::mfc::LoadStringResource(id, &text)) return FALSE;
    if constexpr (std::is_same_v<CharT, wchar_t>) {
      text_ = std::move(text);
    } else {
      text_ = Rules::FromOther(text);
    }
    return TRUE;
  }
  const CharT* GetString() const { return text_.c_str(); }
  operator const CharT*() const { return text_.c_str(); }  // NOLINT: implicit as in MFC
  CharT GetAt(int index) const {
    return InRange(index) ? text_[static_cast<size_t>(index)] : CharT(0);
  }
  CharT operator[](int index) const { return GetAt(index); }
  void SetAt(int index, CharT ch) {
    if (InRange(index)) text_[static_cast<size_t>(index)] = ch;
  }
  CStringT& SetString(const CharT* text) {
    text_ = Safe(text);
    return *this;
  }
  CStringT& SetString(const CharT* text, int length) { return *this = CStringT(text, length); }

  // ---- the writable buffer ----
  // Room for at least minLength characters plus the terminator; the text so
  // far stays. ReleaseBuffer(-1) then takes the length up to the first NUL.
  CharT* GetBuffer() { return text_.data(); }
  CharT* GetBuffer(int minLength) {
    if (minLength > GetLength()) text_.resize(static_cast<size_t>(minLength));
    return text_.data();
  }
  CharT* GetBufferSetLength(int length) {
    text_.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text_.data();
  }
  void ReleaseBuffer(int newLength = -1) {
    if (newLength < 0) {
      text_.resize(View(text_.c_str()).size());
    } else {
      text_.resize(std::min(static_cast<size_t>(newLength), text_.size()));
    }
  }
  void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
  void Preallocate(int length) { text_.reserve(length > 0 ? static_cast<size_t>(length) : 0); }
  void FreeExtra() { text_.shrink_to_fit(); }

  // ---- appending and formatting ----
  void Append(const CharT* text) { text_ += Safe(text); }
  void Append(const CStringT& text) { text_ += text.text_; }
  void AppendChar(CharT ch) { text_.push_back(ch); }
  CStringT& operator+=(const CStringT& text) {
    text_ += text.text_;
    return *this;
  }
  CStringT& operator+=(const CharT* text) {
    text_ += Safe(text);
    return *this;
  }
  CStringT& operator+=(const OtherT* text) {
    text_ += Rules::FromOther(SafeOther(text));
    return *this;
  }
  CStringT& operator+=(CharT ch) {
    text_.push_back(ch);
    return *this;
  }

  // An invalid format leaves the string empty.
  void FormatV(const CharT* format, va_list args) {
    if (platform::FormatV(text_, format, args) < 0) text_.clear();
  }
  void Format(const CharT* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
  }
  // An invalid format leaves the string as it was.
  void AppendFormatV(const CharT* format, va_list args) {
    std::basic_string<CharT> more;
    if (platform::FormatV(more, format, args) >= 0) text_ += more;
  }
  void AppendFormat(const CharT* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
  }

  // ---- trimming (white space is the "C" locale's: blank, \t \n \v \f \r) ----
  CStringT& TrimLeft() {
    return EraseLeading([](CharT c) { return Rules::IsSpace(c); });
  }
  CStringT& TrimLeft(CharT target) {
    return EraseLeading([target](CharT c) { return c == target; });
  }
  CStringT& TrimLeft(const CharT* targets) { return EraseLeading(InSet(targets)); }
  CStringT& TrimRight() {
    return EraseTrailing([](CharT c) { return Rules::IsSpace(c); });
  }
  CStringT& TrimRight(CharT target) {
    return EraseTrailing([target](CharT c) { return c == target; });
  }
  CStringT& TrimRight(const CharT* targets) { return EraseTrailing(InSet(targets)); }
  CStringT& Trim() { return TrimRight().TrimLeft(); }
  CStringT& Trim(CharT target) { return TrimRight(target).TrimLeft(target); }
  CStringT& Trim(const CharT* targets) { return TrimRight(targets).TrimLeft(targets); }

  // ---- case and order (ASCII letters only, as in the "C" locale) ----
  CStringT& MakeUpper() {
    std::transform(text_.begin(), text_.end(), text_.begin(), Rules::ToUpper);
    return *this;
  }
  CStringT& MakeLower() {
    std::transform(text_.begin(), text_.end(), text_.begin(), Rules::ToLower);
    return *this;
  }
  CStringT& MakeReverse() {
    std::reverse(text_.begin(), text_.end());
    return *this;
  }

  // ---- searching; -1 when nothing is found ----
  int Find(CharT ch, int start = 0) const {
    if (start < 0 || start >= GetLength()) return -1;
    return Position(text_.find(ch, static_cast<size_t>(start)));
  }
  int Find(const CharT* sub, int start = 0) const {
    if (sub == nullptr || start < 0 || start > GetLength()) return -1;
    return Position(text_.find(sub, static_cast<size_t>(start)));
  }
  int ReverseFind(CharT ch) const { return Position(text_.rfind(ch)); }
  int FindOneOf(const CharT* chars) const { return Position(text_.find_first_of(Safe(chars))); }

  // ---- pieces ----
  CStringT Left(int count) const { return Mid(0, count); }
  CStringT Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
  }
  CStringT Mid(int first) const { return Mid(first, GetLength()); }
  CStringT Mid(int first, int count) const {
    first = std::max(first, 0);
    count = std::max(count, 0);
    if (first >= GetLength()) return CStringT();
    count = std::min(count, GetLength() - first);
    return CStringT(text_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
  }
  CStringT SpanIncluding(const CharT* chars) const {
    return Left(Position(text_.find_first_not_of(Safe(chars)), GetLength()));
  }
  CStringT SpanExcluding(const CharT* chars) const {
    return Left(Position(text_.find_first_of(Safe(chars)), GetLength()));
  }
  // The next token at or after start, skipping leading delimiters; start moves
  // behind the token's delimiter, or becomes -1 (with an empty result) when no
  // token is left.
  CStringT Tokenize(const CharT* delimiters, int& start) const {
    const View set = Safe(delimiters);
    if (start >= 0 && start < GetLength()) {
      if (set.empty()) return Mid(start);
      const size_t from = text_.find_first_not_of(set, static_cast<size_t>(start));
      if (from != std::basic_string<CharT>::npos) {
        const size_t until = std::min(text_.find_first_of(set, from), text_.size());
        start = static_cast<int>(until) + 1;
        return CStringT(text_.substr(from, until - from));
      }
    }
    start = -1;
    return CStringT();
  }

  // ---- changes; each returns a count or the new length ----
  int Replace(CharT oldChar, CharT newChar) {
    if (oldChar == newChar) return 0;
    int count = 0;
    for (CharT& c : text_) {
      if (c != oldChar) continue;
      c = newChar;
      ++count;
    }
    return count;
  }
  int Replace(const CharT* oldText, const CharT* newText) {
    const View from = Safe(oldText), to = Safe(newText);
    if (from.empty()) return 0;
    int count = 0;
    std::basic_string<CharT> result;
    size_t at = 0;
    for (size_t hit; (hit = text_.find(from, at)) != std::basic_string<CharT>::npos;
         at = hit + from.size()) {
      result.append(text_, at, hit - at).append(to);
      ++count;
    }
    result.append(text_, at);
    text_.swap(result);
    return count;
  }
  int Remove(CharT ch) {
    const size_t before = text_.size();
    text_.erase(std::remove(text_.begin(), text_.end(), ch), text_.end());
    return static_cast<int>(before - text_.size());
  }
  int Insert(int index, CharT ch) { return Insert(index, CStringT(ch).GetString()); }
  int Insert(int index, const CharT* text) {
    index = std::clamp(index, 0, GetLength());
    text_.insert(static_cast<size_t>(index), Safe(text));
    return GetLength();
  }
  int Delete(int index, int count = 1) {
    index = std::max(index, 0);
    if (count > 0 && index < GetLength()) {
      text_.erase(static_cast<size_t>(index),
                  static_cast<size_t>(std::min(count, GetLength() - index)));
    }
    return GetLength();
  }

  // ---- comparison: -1, 0 or 1 ----
  int Compare(const CharT* text) const { return Rules::Compare(text_, Safe(text), false); }
  int CompareNoCase(const CharT* text) const { return Rules::Compare(text_, Safe(text), true); }
  int Collate(const CharT* text) const { return Compare(text); }  // the "C" locale collates by code
  int CollateNoCase(const CharT* text) const { return CompareNoCase(text); }

  friend bool operator==(const CStringT& a, const CStringT& b) { return a.text_ == b.text_; }
  friend bool operator==(const CStringT& a, const CharT* b) { return View(a.text_) == Safe(b); }
  friend std::strong_ordering operator<=>(const CStringT& a, const CStringT& b) {
    return a.Compare(b.GetString()) <=> 0;
  }
  friend std::strong_ordering operator<=>(const CStringT& a, const CharT* b) {
    return a.Compare(b) <=> 0;
  }

  friend CStringT operator+(const CStringT& a, const CStringT& b) {
    return CStringT(a.text_ + b.text_);
  }
  friend CStringT operator+(const CStringT& a, const CharT* b) {
    return CStringT(a.text_ + std::basic_string<CharT>(Safe(b)));
  }
  friend CStringT operator+(const CharT* a, const CStringT& b) {
    return CStringT(std::basic_string<CharT>(Safe(a)) + b.text_);
  }
  friend CStringT operator+(const CStringT& a, CharT b) { return CStringT(a.text_ + b); }
  friend CStringT operator+(CharT a, const CStringT& b) { return CStringT(a + b.text_); }

 private:
  explicit CStringT(std::basic_string<CharT> text) : text_(std::move(text)) {}

  static View Safe(const CharT* text) { return text != nullptr ? View(text) : View(); }
  static std::basic_string_view<OtherT> SafeOther(const OtherT* text) {
    return text != nullptr ? std::basic_string_view<OtherT>(text)
                           : std::basic_string_view<OtherT>();
  }
  static std::basic_string_view<OtherT> View2(const CStringT<OtherT>& other) {
    return {other.GetString(), static_cast<size_t>(other.GetLength())};
  }
  static auto InSet(const CharT* targets) {
    return [set = Safe(targets)](CharT c) { return set.find(c) != View::npos; };
  }
  static int Position(size_t at, int none = -1) {
    return at == std::basic_string<CharT>::npos ? none : static_cast<int>(at);
  }
  bool InRange(int index) const { return index >= 0 && index < GetLength(); }

  template <typename Predicate>
  CStringT& EraseLeading(Predicate matches) {
    text_.erase(text_.begin(), std::find_if_not(text_.begin(), text_.end(), matches));
    return *this;
  }
  template <typename Predicate>
  CStringT& EraseTrailing(Predicate matches) {
    text_.erase(std::find_if_not(text_.rbegin(), text_.rend(), matches).base(), text_.end());
    return *this;
  }

  std::basic_string<CharT> text_;
};

using CStringW = CStringT<wchar_t>;
using CStringA = CStringT<char>;
using CString = CStringW;
