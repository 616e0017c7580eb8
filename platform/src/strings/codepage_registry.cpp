// Which code pages exist on the machine: the ANSI page it is set to, the OEM
// page that goes with it, and the lookup of a codec by number.
#include <atomic>

#include "codepage_codecs.h"
#include "platform/text.h"
#include "win/strings.h"

namespace platform {
namespace {

std::atomic<UINT> g_ansiCodePage{1252};

// The OEM page Windows pairs with each ANSI page.
UINT OemPageFor(UINT ansi) { return ansi == 936 ? 936 : 437; }

}  // namespace

bool SetAnsiCodePage(UINT codePage) {
  if (codePage != 1252 && codePage != 936) return false;
  g_ansiCodePage.store(codePage);
  return true;
}

UINT AnsiCodePage() { return g_ansiCodePage.load(); }

namespace cp {

UINT ResolveCodePage(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP: return AnsiCodePage();
    case CP_OEMCP: return OemPageFor(AnsiCodePage());
    default: return codePage;
  }
}

const Codec* FindCodec(UINT codePage) {
  switch (ResolveCodePage(codePage)) {
    case 1252: return &Windows1252();
    case 437: return &Oem437();
    case 936: return &Gbk936();
    case CP_UTF8: return &Utf8();
    default: return nullptr;
  }
}

const Codec& AnsiCodec() {
  const Codec* codec = FindCodec(CP_ACP);
  return codec != nullptr ? *codec : Windows1252();  // SetAnsiCodePage admits only known pages
}

size_t EncodeOrDefault(const Codec& codec, char32_t ch, char* out) {
  const size_t length = codec.Encode(ch, true, out);
  if (length != 0) return length;
  if (codec.Id() == CP_UTF8) return codec.Encode(0xFFFD, false, out);
  out[0] = codec.DefaultChar();
  return 1;
}

}  // namespace cp
}  // namespace platform

UINT GetACP() { return platform::AnsiCodePage(); }

UINT GetOEMCP() { return platform::cp::ResolveCodePage(CP_OEMCP); }

BOOL IsValidCodePage(UINT codePage) {
  // The pseudo pages (CP_ACP and friends) are no code pages of their own.
  if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP ||
      codePage == CP_THREAD_ACP) {
    return FALSE;
  }
  return platform::cp::FindCodec(codePage) != nullptr ? TRUE : FALSE;
}
