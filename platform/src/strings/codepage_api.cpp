// MultiByteToWideChar and WideCharToMultiByte: parameters checked in Windows'
// order (pointers and counts, code page, flags), the whole text converted,
// then the size negotiation (size 0 asks for the needed size; too small
// fails with ERROR_INSUFFICIENT_BUFFER after filling what fits).
#include <algorithm>
#include <cstring>
#include <string>

#include "codepage_codecs.h"
#include "win/base.h"
#include "win/strings.h"

namespace {

using platform::cp::Codec;

// Both conversions report failure as 0 with the last error set.
int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

template <typename CharT>
int Deliver(const std::basic_string<CharT>& result, CharT* destination, int destinationCount) {
  const int needed = static_cast<int>(result.size());
  // With a destination count of 0 nothing is written and the needed size is returned.
  if (destinationCount == 0) return needed;
  const size_t fits = std::min(result.size(), static_cast<size_t>(destinationCount));
  std::copy_n(result.data(), fits, destination);
  // What fits is copied before failing. Needing 5 units with room for 3 writes 3, then fails with
  // ERROR_INSUFFICIENT_BUFFER.
  return fits == result.size() ? needed : Fail(ERROR_INSUFFICIENT_BUFFER);
}

bool MultiByteFlagsValid(const Codec& codec, DWORD flags) {
  // UTF-8 accepts only MB_ERR_INVALID_CHARS. Any other bit, even MB_PRECOMPOSED, makes the call
  // fail with ERROR_INVALID_FLAGS.
  if (codec.Id() == CP_UTF8) return (flags & ~DWORD{MB_ERR_INVALID_CHARS}) == 0;
  if ((flags & ~DWORD{MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS}) !=
      0)
    return false;
  // Precomposed and composite exclude each other; either alone, or neither, passes.
  return (flags & (MB_PRECOMPOSED | MB_COMPOSITE)) != (MB_PRECOMPOSED | MB_COMPOSITE);
}

bool WideFlagsValid(const Codec& codec, DWORD flags) {
  if (codec.Id() == CP_UTF8) return (flags & ~DWORD{WC_ERR_INVALID_CHARS}) == 0;
  return (flags & ~DWORD{WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                         WC_NO_BEST_FIT_CHARS}) == 0;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr, int multiByteCount,
                        LPWSTR wideCharStr, int wideCharCount) {
  // A null source, a count of 0 or below -1, a negative destination size, a size with no buffer,
  // and a source equal to the destination are all refused here. These checks run before the code
  // page is looked up.
  if (multiByteStr == nullptr || multiByteCount == 0 || multiByteCount < -1 || wideCharCount < 0 ||
      (wideCharCount > 0 && wideCharStr == nullptr) ||
      static_cast<const void*>(multiByteStr) == static_cast<const void*>(wideCharStr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const Codec* codec = platform::cp::FindCodec(codePage);
  if (codec == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!MultiByteFlagsValid(*codec, flags)) return Fail(ERROR_INVALID_FLAGS);

  const size_t length =
      multiByteCount == -1 ? std::strlen(multiByteStr) + 1 : static_cast<size_t>(multiByteCount);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(multiByteStr);
  std::wstring result;
  for (size_t at = 0; at < length;) {
    const platform::cp::Decoded decoded = codec->Decode(bytes + at, length - at);
    // Without MB_ERR_INVALID_CHARS a bad sequence becomes the codec's replacement character and
    // conversion goes on.
    if (!decoded.valid && (flags & MB_ERR_INVALID_CHARS) != 0)
      return Fail(ERROR_NO_UNICODE_TRANSLATION);
    result.push_back(static_cast<wchar_t>(decoded.ch));
    // Decoded.used is at least 1, so the loop always advances.
    at += decoded.used;
  }
  return Deliver(result, wideCharStr, wideCharCount);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, int wideCharCount,
                        LPSTR multiByteStr, int multiByteCount, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
  if (wideCharStr == nullptr || wideCharCount == 0 || wideCharCount < -1 || multiByteCount < 0 ||
      (multiByteCount > 0 && multiByteStr == nullptr) ||
      static_cast<const void*>(multiByteStr) == static_cast<const void*>(wideCharStr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const Codec* codec = platform::cp::FindCodec(codePage);
  if (codec == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!WideFlagsValid(*codec, flags)) return Fail(ERROR_INVALID_FLAGS);
  const bool utf8 = codec->Id() == CP_UTF8;
  // UTF-8 has no default character: asking for one is a parameter error.
  if (utf8 && (defaultChar != nullptr || usedDefaultChar != nullptr))
    return Fail(ERROR_INVALID_PARAMETER);

  std::string fallback(1, codec->DefaultChar());
  // A caller's default takes at most MaxCharBytes bytes and stops early at a NUL.
  if (defaultChar != nullptr)
    fallback.assign(defaultChar, strnlen(defaultChar, codec->MaxCharBytes()));
  // Best fit stays on unless the caller passes WC_NO_BEST_FIT_CHARS.
  const bool bestFit = (flags & WC_NO_BEST_FIT_CHARS) == 0;

  const size_t length =
      wideCharCount == -1 ? wcslen(wideCharStr) + 1 : static_cast<size_t>(wideCharCount);
  std::string result;
  bool usedDefault = false;
  for (size_t i = 0; i < length; ++i) {
    char bytes[4];
    size_t count = codec->Encode(static_cast<char32_t>(wideCharStr[i]), bestFit, bytes);
    // For UTF-8 an unencodable unit fails under WC_ERR_INVALID_CHARS and otherwise becomes U+FFFD.
    // Other pages fall through to the default character.
    if (count == 0 && utf8) {
      if ((flags & WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
      count = codec->Encode(0xFFFD, false, bytes);
    }
    if (count == 0) {
      result += fallback;
      usedDefault = true;
    } else {
      result.append(bytes, count);
    }
  }
  // This flag is written before the size check, so it is set even when the buffer proves too
  // small.
  if (usedDefaultChar != nullptr) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  return Deliver(result, multiByteStr, multiByteCount);
}
