/*
 * Wraps an NVMe controller built from the bridge description's "drive" object and answers the
 * bridged disk's standard CDBs. INQUIRY and its vital product data pages come from the bridge's
 * own texts and USB serial number, whether or not the SSD is there. The opcodes in kTranslated go
 * to routes::ExecuteCdb on the controller only while the SSD is powered and its link is up;
 * otherwise they get NOT READY, and REQUEST SENSE returns that NOT READY as sense data. The power
 * and link flags are kept apart from the controller, with lostPower_ holding back the controller's
 * power cycle until the next PowerOn.
 */
#include "bridged_ssd.h"

#include "common/json_object_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/byte_order.h"
#include "common/field_reader.h"
#include "sim/nvme/nvme_drive_model.h"

namespace sim::bridges {
namespace {

constexpr BYTE kTestUnitReady = 0x00;
constexpr BYTE kRequestSense = 0x03;
constexpr BYTE kInquiry = 0x12;
constexpr BYTE kLogSense = 0x4D;
constexpr BYTE kModeSense6 = 0x1A;
constexpr BYTE kReadCapacity10 = 0x25;
constexpr BYTE kRead10 = 0x28;
constexpr BYTE kWrite10 = 0x2A;
constexpr BYTE kSynchronizeCache10 = 0x35;
constexpr BYTE kModeSense10 = 0x5A;
constexpr BYTE kRead16 = 0x88;
constexpr BYTE kWrite16 = 0x8A;
constexpr BYTE kServiceActionIn16 = 0x9E;
// The opcodes handed to the controller. INQUIRY is left out because the bridge answers it itself;
// any opcode in neither place gets nullopt from AnswerStandardCdb.
constexpr std::array kTranslated = {kTestUnitReady, kRequestSense, kModeSense6, kReadCapacity10,
                                    kRead10,        kWrite10,      kLogSense,   kSynchronizeCache10,
                                    kModeSense10,   kRead16,       kWrite16,    kServiceActionIn16};
constexpr BYTE kVpdSupportedPages = 0x00;
constexpr BYTE kVpdUnitSerialNumber = 0x80;
constexpr BYTE kVpdDeviceIdentification = 0x83;
constexpr BYTE kCodeSetAscii = 0x02;
constexpr BYTE kDesignatorT10VendorId = 0x01;

// Pads the field with spaces, then copies at most `width` characters, so a longer text is cut
// short. For example, "JMicron" in an 8-byte field becomes "JMicron" plus one space. The caller
// keeps at + width within the reply.
void PutText(std::vector<BYTE>& reply, size_t at, size_t width, const std::string& text) {
  std::fill_n(reply.begin() + static_cast<std::ptrdiff_t>(at), width, BYTE{' '});
  std::copy_n(text.begin(), std::min(width, text.size()),
              reply.begin() + static_cast<std::ptrdiff_t>(at));
}

// The drive keeps the bridge's key, state folder and loseDevice setting. Its description is the
// "drive" member, or an empty object when that member is missing or the description is not an
// object. The ".drive" suffix makes error paths point into that member.
ModelConfig DriveConfig(const ModelConfig& bridge) {
  const nlohmann::json& d = bridge.description;
  ModelConfig drive;
  drive.deviceKey = bridge.deviceKey;
  drive.description = d.is_object() && d.contains("drive") ? d["drive"] : nlohmann::json::object();
  drive.descriptionPath = bridge.descriptionPath + ".drive";
  drive.stateFolder = bridge.stateFolder;
  drive.loseDevice = bridge.loseDevice;
  return drive;
}

// The INQUIRY texts of the "inquiry" object, each within its field's width.
InquiryTexts TextsFrom(const ModelConfig& config, InquiryTexts texts, std::string* error) {
  FieldReader model(config.description, config.descriptionPath, error);
  FieldReader inquiry = model.Child("inquiry");
  // The current text is the fallback, so a missing key keeps the bridge's default. A text longer
  // than its INQUIRY field (8, 16 or 4 bytes) is reported and the old text is kept.
  auto read = [&](std::string_view key, std::string& text, std::size_t width) {
    const std::string value = inquiry.Text(key, text);
    if (value.size() > width) {
      inquiry.Fail(key,
                   "\"" + value + "\" is longer than " + std::to_string(width) + " characters");
      return;
    }
    text = value;
  };
  read("vendor", texts.vendor, 8);
  read("product", texts.product, 16);
  read("revision", texts.revision, 4);
  return texts;
}

}  // namespace

// Checks the "inquiry" object first and stops at its first error, so only one message is returned.
// The caller passes a non-null, empty error string.
bool CheckBridgedSsd(const ModelConfig& config, std::string* error) {
  (void)TextsFrom(config, {}, error);
  if (!error->empty()) return false;
  (void)nvme::ConfigFromDescription("qrx_nvme", DriveConfig(config), error);
  return error->empty();
}

// Errors gathered here are dropped, since the machine has already run CheckBridgedSsd on the same
// config and the same readers.
BridgedSsd::BridgedSsd(const ModelConfig& config, InquiryTexts defaults) {
  std::string error;
  inquiry_ = TextsFrom(config, std::move(defaults), &error);
  usbSerial_ = config.usbSerial;
  nvme::ControllerConfig drive =
      nvme::ConfigFromDescription("qrx_nvme", DriveConfig(config), &error);
  controller_ = std::make_unique<nvme::Controller>(std::move(drive));
  // The drive faults name the bridge's key: the drive is its only device.
  if (config.faults != nullptr)
    nvme::ApplyMachineFaults(*controller_, *config.faults, config.deviceKey);
}

// lostPower_ is set only when the SSD was powered, so a PowerOff while it is already off leaves
// the flag as it was.
void BridgedSsd::PowerOff() {
  if (powered_) lostPower_ = true;
  powered_ = false;
  linkUp_ = false;
}

// The controller power cycles only once after a cut. A PowerOn while the SSD is still powered just
// sets the link.
void BridgedSsd::PowerOn(bool linkUp) {
  if (lostPower_) {
    controller_->PowerCycle();
    lostPower_ = false;
  }
  powered_ = true;
  linkUp_ = linkUp;
}

bool BridgedSsd::BringLinkUp() {
  if (!powered_) return false;
  linkUp_ = true;
  return true;
}

// The drive's state is in its folder after every command: nothing is left to flush.
void BridgedSsd::Shutdown() {}

// The controller cycles unconditionally here, so lostPower_ is cleared: no second cycle waits for
// a later PowerOn.
void BridgedSsd::MachinePowerCycle() {
  controller_->PowerCycle();
  powered_ = true;
  linkUp_ = true;
  lostPower_ = false;
}

std::string BridgedSsd::PowerState() const {
  return JsonObjectText()
      .Flag("linkUp", linkUp_)
      .Flag("lostPower", lostPower_)
      .Flag("powered", powered_)
      .Close();
}

// Null means the machine has just powered on: powered, linked, no cut pending. Keys missing from
// the object take these same values.
bool BridgedSsd::RestorePowerState(const nlohmann::json& state, std::string* fault) {
  if (state.is_null()) {
    powered_ = true;
    linkUp_ = true;
    lostPower_ = false;
    return true;
  }
  FieldReader ssd(state, "ssd", fault);
  powered_ = ssd.Flag("powered", true);
  linkUp_ = ssd.Flag("linkUp", true);
  lostPower_ = ssd.Flag("lostPower", false);
  return ssd.Ok();
}

BridgedAnswer BridgedSsd::NotReady() {
  return CheckCondition(kSenseNotReady, kAscLunNotReady, 0x00, "SSD off or link down");
}

// INQUIRY is checked before readiness, so it is answered while the SSD is off. Indexing cdb[0]
// needs a CDB of at least one byte.
std::optional<BridgedAnswer> BridgedSsd::AnswerStandardCdb(const BridgedCdb& command) {
  const BYTE opcode = command.cdb[0];
  if (opcode == kInquiry) return Inquiry(command);
  if (std::find(kTranslated.begin(), kTranslated.end(), opcode) == kTranslated.end())
    return std::nullopt;
  if (!Ready()) return opcode == kRequestSense ? NotReadySense(command) : NotReady();
  // A request with DataIn set but no data, such as TEST UNIT READY with length 0, is passed on as
  // Direction::None.
  const routes::Direction direction =
      command.data.empty() ? routes::Direction::None : command.direction;
  BridgedAnswer answer;
  answer.outcome = routes::ExecuteCdb(*controller_, command.cdb, direction, command.data);
  return answer;
}

// The DESC bit (cdb[1] bit 0) picks descriptor or fixed sense; cdb[4] is the allocation length.
// With an allocation of 8 and a 252-byte buffer, n is 8. An allocation of zero skips the direction
// check and moves no bytes.
BridgedAnswer BridgedSsd::NotReadySense(const BridgedCdb& command) {
  if (command.cdb.size() < 6)
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, "CDB length");
  const routes::SenseCode code{kSenseNotReady, kAscLunNotReady, 0x00};
  std::vector<BYTE> sense;
  if ((command.cdb[1] & 1) != 0) {
    sense = routes::DescriptorSense(code);
  } else {
    const auto fixed = routes::FixedSense(code);
    sense.assign(fixed.begin(), fixed.end());
  }
  if (command.cdb[4] != 0 && command.direction != routes::Direction::FromDevice)
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, "sense without data in");
  const size_t n = std::min<size_t>({sense.size(), command.cdb[4], command.data.size()});
  std::copy_n(sense.begin(), n, command.data.begin());
  return Good(static_cast<DWORD>(n));
}

// The pages the bridge firmware answers from its own USB identity, whether
// or not the SSD is there: the list, the unit serial number and a T10
// vendor ID designator (vendor, product, serial number).
BridgedAnswer BridgedSsd::VitalProductData(const BridgedCdb& command) const {
  const BYTE page = command.cdb[2];
  // A 4-byte page header whose byte 0 carries peripheral qualifier 1 (0x20) while the SSD is away,
  // as the standard INQUIRY data does; the page length in bytes 2-3 is filled in after the body.
  std::vector<BYTE> reply = {BYTE{Ready() ? BYTE{0x00} : BYTE{0x20}}, page, 0, 0};
  switch (page) {
    case kVpdSupportedPages:
      reply.insert(reply.end(),
                   {kVpdSupportedPages, kVpdUnitSerialNumber, kVpdDeviceIdentification});
      break;
    case kVpdUnitSerialNumber:
      reply.insert(reply.end(), usbSerial_.begin(), usbSerial_.end());
      break;
    case kVpdDeviceIdentification: {
      // The designator body is 8 bytes of vendor and 16 of product, both space-padded, then the
      // USB serial number. Its 4-byte header gives the ASCII code set, the T10 vendor ID type, a
      // zero byte and the body length.
      std::vector<BYTE> id(24, ' ');
      PutText(id, 0, 8, inquiry_.vendor);
      PutText(id, 8, 16, inquiry_.product);
      id.insert(id.end(), usbSerial_.begin(), usbSerial_.end());
      reply.insert(reply.end(),
                   {kCodeSetAscii, kDesignatorT10VendorId, 0, static_cast<BYTE>(id.size())});
      reply.insert(reply.end(), id.begin(), id.end());
      break;
    }
    default:
      return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0,
                            "vital product data page the bridge lacks");
  }
  // The page length excludes the 4-byte header. For the supported pages list, the reply is 7 bytes
  // and the length is 3.
  PutBe(reply, 2, reply.size() - 4, 2);
  // Reading CDB bytes 3-4 is within range because Inquiry has already refused CDBs shorter than 6
  // bytes.
  const auto allocation = static_cast<DWORD>(GetBe(command.cdb.subspan(3, 2)));
  const size_t n = std::min<size_t>({reply.size(), allocation, command.data.size()});
  std::copy_n(reply.begin(), n, command.data.begin());
  return Good(static_cast<DWORD>(n));
}

BridgedAnswer BridgedSsd::Inquiry(const BridgedCdb& command) const {
  // Checks run in order: CDB length, then a page code without EVPD, then a nonzero allocation that
  // lacks data in. Only after these does the EVPD bit choose between a VPD page and the standard
  // data.
  if (command.cdb.size() < 6)
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, "INQUIRY CDB length");
  const bool evpd = (command.cdb[1] & 1) != 0;
  if (!evpd && command.cdb[2] != 0) {
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, "page code without EVPD");
  }
  const auto allocation = static_cast<DWORD>(GetBe(command.cdb.subspan(3, 2)));
  if (allocation != 0 && command.direction != routes::Direction::FromDevice) {
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0,
                          "INQUIRY without data in");
  }
  if (evpd) return VitalProductData(command);
  std::vector<BYTE> reply(36, 0);
  reply[0] = Ready() ? 0x00 : 0x20;  // direct access; qualifier 1 while the SSD is away
  reply[2] = 0x06;                   // SPC-4
  reply[3] = 0x02;                   // response data format
  // The additional length counts the bytes after byte 4: 36 - 5 = 31.
  reply[4] = 36 - 5;
  PutText(reply, 8, 8, inquiry_.vendor);
  PutText(reply, 16, 16, inquiry_.product);
  PutText(reply, 32, 4, inquiry_.revision);
  // The smallest of the reply, the allocation and the buffer is copied. An allocation of 96 with a
  // 96-byte buffer copies 36 bytes and reports Good(36).
  const size_t n = std::min<size_t>({reply.size(), allocation, command.data.size()});
  std::copy_n(reply.begin(), n, command.data.begin());
  return Good(static_cast<DWORD>(n));
}

}  // namespace sim::bridges
