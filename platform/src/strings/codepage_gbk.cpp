// Code page 936 (GBK, simplified Chinese ANSI page). The double-byte
// structure is checked here; the mapping of each pair comes from the C
// library's iconv tables ("CP936"), one converter pair per thread.
#include <iconv.h>

#include "codepage_codecs.h"

namespace platform::cp {
namespace {

class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~IconvConverter() {
    if (ok()) iconv_close(handle_);
  }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // Converts the whole input; returns the bytes produced or 0 on any failure.
  size_t Convert(const char* in, size_t inSize, char* out, size_t outSize) {
    if (!ok()) return 0;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in);  // iconv's interface is not const-correct
    char* outPtr = out;
    size_t inLeft = inSize, outLeft = outSize;
    if (iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
        inLeft != 0) {
      return 0;
    }
    return outSize - outLeft;
  }

 private:
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t handle_;
};

IconvConverter& Decoder() {
  thread_local IconvConverter converter("UTF-32LE", "CP936");
  return converter;
}

IconvConverter& Encoder() {
  thread_local IconvConverter converter("CP936", "UTF-32LE");
  return converter;
}

bool IsLeadByte(BYTE b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrailByte(BYTE b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

class GbkCodec final : public Codec {
 public:
  UINT Id() const override { return 936; }
  size_t MaxCharBytes() const override { return 2; }

  Decoded Decode(const BYTE* data, size_t size) const override {
    const BYTE lead = data[0];
    if (lead < 0x80) return {lead, 1, true};
    if (lead == 0x80) return {0x20AC, 1, true};  // the euro sign, a single byte in 936
    if (!IsLeadByte(lead) || size < 2 || !IsTrailByte(data[1])) return {U'?', 1, false};
    char in[2] = {static_cast<char>(lead), static_cast<char>(data[1])};
    unsigned char out[8];
    if (Decoder().Convert(in, 2, reinterpret_cast<char*>(out), sizeof out) != 4)
      return {U'?', 2, false};
    const char32_t ch =
        char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
    return {ch, 2, true};
  }

  size_t Encode(char32_t ch, bool /*bestFit*/, char* out) const override {
    if (ch < 0x80) {
      out[0] = static_cast<char>(ch);
      return 1;
    }
    if (ch == 0x20AC) {
      out[0] = static_cast<char>(0x80);
      return 1;
    }
    const char in[4] = {static_cast<char>(ch & 0xFF), static_cast<char>((ch >> 8) & 0xFF),
                        static_cast<char>((ch >> 16) & 0xFF), static_cast<char>((ch >> 24) & 0xFF)};
    char buffer[8];
    const size_t produced = Encoder().Convert(in, sizeof in, buffer, sizeof buffer);
    if (produced != 2) return 0;  // 936 has no other lengths; GB18030 four-byte forms are not 936
    out[0] = buffer[0];
    out[1] = buffer[1];
    return 2;
  }
};

}  // namespace

const Codec& Gbk936() {
  static const GbkCodec codec;
  return codec;
}

}  // namespace platform::cp
