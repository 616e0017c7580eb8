/*
 * Answers questions about the connected bridge by sending requests through the owned SptiUsb_p and
 * turning the raw answers into text. The sources are the INQUIRY revision word and its vendor and
 * product fields, the version and date words of the firmware signature record, the boot tag and
 * the link speed. Text outputs change only after the bridge request succeeded, and pointer outputs
 * only when they are non-null. write_trackID_autogen reads the tracking identifier first and
 * writes a new one only when the stored value is 0.
 */
#include "spti_usb.h"

#include <cstring>

#include "bridge_log.h"
#include "format_text.h"
#include "spti_usb_p.h"

namespace {

// Three consecutive 32-bit words at offsets 76, 80 and 84.
constexpr std::size_t kVersionOffset = 76;  // major, minor, build words
constexpr std::size_t kBuildDateOffset = 92;
constexpr std::size_t kTextBufferBytes = 50;
constexpr uint32_t kLcgModulus = 2147483647u;  // 2^31 - 1
constexpr uint64_t kLcgMultiplier = 16807;

// memcpy avoids an unaligned read; the bytes are read in host order.
uint32_t WordAt(const BYTE* bytes, std::size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Text of at most kTextBufferBytes - 1 characters, as the fixed buffers hold.
std::string Bounded(std::string text) {
  // Cuts the text to 49 characters, which leaves room for a terminator in a 50-byte buffer.
  if (text.size() > kTextBufferBytes - 1) text.resize(kTextBufferBytes - 1);
  return text;
}

// One INQUIRY text field: trailing blanks removed, cut at the first NUL.
std::string InquiryField(const BYTE* bytes, std::size_t length) {
  std::string text(reinterpret_cast<const char*>(bytes), length);
  const std::size_t nul = text.find('\0');
  // The text is cut at the NUL first, so blanks just before a NUL are trimmed by the loop that
  // follows.
  if (nul != std::string::npos) text.resize(nul);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// One draw of the minimal-standard generator seeded with the clock count.
uint32_t FreshTrackId() {
  // The seed lies in [0, 2^31 - 2]; a zero seed would make every draw 0, so it is raised to 1.
  uint32_t seed = static_cast<uint32_t>(GetTickCount64()) % kLcgModulus;
  if (seed == 0) seed = 1;
  // The product is computed in 64 bits because 16807 * (2^31 - 2) does not fit in 32. The modulus
  // is prime and the seed is non-zero, so the result is never 0, and the next call cannot mistake
  // a generated identifier for an unset one. Example: seed 1 gives 16807.
  return static_cast<uint32_t>((kLcgMultiplier * seed) % kLcgModulus);
}

}  // namespace

SptiUsb::SptiUsb() : p_(std::make_unique<SptiUsb_p>()) {}
SptiUsb::SptiUsb(const SptiUsb& other) : p_(std::make_unique<SptiUsb_p>(*other.p_)) {}
SptiUsb& SptiUsb::operator=(const SptiUsb& other) {
  if (this != &other) *p_ = *other.p_;
  return *this;
}
SptiUsb::~SptiUsb() = default;

int SptiUsb::fw_write_unlock(const dHandle& handle) { return p_->fw_write_unlock(handle); }

bool SptiUsb::is_supported_bridge(const dHandle& handle) {
  BYTE inquiry[kInquiryBytes];
  if (p_->inquiry(handle, inquiry) != 0) return false;
  // Bytes 32-35 of standard INQUIRY data are the product revision, compared as one word.
  return is_supported_revision(WordAt(inquiry, 32));
}

bool SptiUsb::check_icseries(const dHandle& handle) {
  ICSeries ignored;
  return p_->check_icseries(handle, ignored) == 0;
}

bool SptiUsb::check_icseries(const dHandle& handle, ICSeries& series) {
  return p_->check_icseries(handle, series) == 0;
}

int SptiUsb::get_boot_str(const dHandle& handle, std::string& text) {
  uint32_t tag = 0;
  const int result = p_->read_fwsig_sig(handle, tag);
  if (result == 0) text = boot_kind_text(boot_tag_to_kind(tag));
  return result;
}

int SptiUsb::get_fwver_str(const dHandle& handle, std::string* version, std::string* buildDate) {
  BYTE fwsig[kFwsigBytes] = {};
  const int result = p_->read_fwsig(handle, fwsig);
  if (result != 0) return result;
  const int major = static_cast<int>(WordAt(fwsig, kVersionOffset));
  const int minor = static_cast<int>(WordAt(fwsig, kVersionOffset + 4));
  const int build = static_cast<int>(WordAt(fwsig, kVersionOffset + 8));
  std::string date = std::to_string(WordAt(fwsig, kBuildDateOffset));
  // Example: the word 123 pads to "00000123" and reads "0000.01.23"; the word 123456789 keeps its
  // last 8 digits, "23456789", and reads "2345.67.89".
  if (date.size() < 8) date.insert(0, 8 - date.size(), '0');
  date = date.substr(date.size() - 8);
  const std::string year = date.substr(0, 4), month = date.substr(4, 2), day = date.substr(6, 2);
  const std::string versionText = Bounded(format_text("%d.%d.%d", major, minor, build));
  const std::string dateText =
      Bounded(format_text("%s.%s.%s", year.c_str(), month.c_str(), day.c_str()));
  BRIDGE_LOG(kLogTrace, "FW ver = %d.%d.%d, Build date = %s.%s.%s", major, minor, build,
             year.c_str(), month.c_str(), day.c_str());
  if (version != nullptr) *version = versionText;
  if (buildDate != nullptr) *buildDate = dateText;
  return 0;
}

int SptiUsb::get_lnkspeed_str(const dHandle& handle, std::string* text) {
  int speed = 0;
  const int result = p_->get_usb3_lnkspeed(handle, speed);
  if (result == 0 && text != nullptr) {
    // When link_speed_text gives null, *text keeps its old value while the call still returns 0.
    if (const char* name = link_speed_text(speed)) *text = name;
  }
  return result;
}

int SptiUsb::get_device_str(const dHandle& handle, std::string& text) {
  BYTE inquiry[kInquiryBytes];
  const int result = p_->inquiry(handle, inquiry);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "Inquiry device failed.");
    return result;
  }
  text.clear();
  const std::string vendor = InquiryField(inquiry + 8, 8);
  const std::string product = InquiryField(inquiry + 16, 16);
  // The vendor comes from INQUIRY bytes 8-15 and the product from bytes 16-31.
  text = vendor + " " + product;
  BRIDGE_LOG(kLogTrace, "Vendor ID = %s, Product ID = %s, Device Name = %s", vendor.c_str(),
             product.c_str(), text.c_str());
  return 0;
}

int SptiUsb::write_trackID_autogen(const dHandle& handle, uint32_t& trackId) {
  trackId = 0;
  // trackId is zeroed first, so a failed read leaves 0 in it; the failure is reported as -1, not
  // as the sender's result.
  if (p_->read_trackID(handle, trackId) != 0) {
    BRIDGE_LOG(kLogWarning, "Unable to read trackID.");
    return -1;
  }
  if (trackId != 0) return 0;
  trackId = FreshTrackId();
  // trackId holds the new value even when this write fails; the write's result is what is
  // returned.
  return p_->write_trackID(handle, trackId);
}
