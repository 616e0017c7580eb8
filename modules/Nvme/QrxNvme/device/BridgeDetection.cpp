// Which bridge a USB disk sits behind, and whether a controller or an Intel
// RST disk is one of the maker's. The bridge rules are data: each rule is a
// set of texts that must all appear in the disk's instance ID or in its
// parent's hardware IDs (upper-cased).
#include <cstring>
#include <initializer_list>
#include <memory>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "discovery/DeviceOperation.h"

namespace {

// Selects the text a rule is searched in: the disk's own instance ID, or the hardware IDs of the
// disk's parent.
enum class Where { Instance, Hardware };

// A rule holds when every `all` text is found and, if `any` has entries, at least one of them is
// found as well. An empty `all` demands nothing by itself.
struct BridgeRule {
  Where where;
  std::initializer_list<const wchar_t*> all;  // every text must appear
  std::initializer_list<const wchar_t*> any;  // and one of these, when given
};

// The rules in one table are alternatives: MatchesAny stops at the first rule that holds.
const BridgeRule kAsmediaRules[] = {
    {Where::Instance, {L"ASMEDIA", L"ORLEX"}, {}},
    {Where::Instance, {L"ASM", L"NVME"}, {}},
    {Where::Hardware,
     {L"VID_174C"},
     {L"PID_2600", L"PID_2000", L"PID_0700", L"PID_2362", L"PID_1F00"}},
};
const BridgeRule kJmicronRules[] = {
    {Where::Instance, {L"TK410", L"ORLEX"}, {}},
    {Where::Hardware, {L"VID_152D"}, {L"PID_B38C", L"PID_0583", L"PID_0562", L"PID_0580"}},
    {Where::Hardware, {L"VID_0E7B", L"PID_0562"}, {}},
};
// The first maker rule has no `all` texts, so one model name anywhere in the instance ID is
// enough.
const BridgeRule kMakerRules[] = {
    {Where::Instance, {}, {L"QB2000", L"QB2100", L"TK520"}},
    {Where::Hardware, {L"VID_03FC", L"PID_21"}, {}},
};

constexpr DWORD kChipIdRegister = 0xFF501098;

// Find is a substring search, so "PID_21" also holds for product IDs such as PID_2100 or PID_21AB.
bool Matches(const BridgeRule& rule, const CString& instance, const CString& hardware) {
  const CString& text = rule.where == Where::Instance ? instance : hardware;
  for (const wchar_t* part : rule.all) {
    if (text.Find(part) < 0) return false;
  }
  if (rule.any.size() == 0) return true;
  for (const wchar_t* part : rule.any) {
    if (text.Find(part) >= 0) return true;
  }
  return false;
}

template <std::size_t N>
int MatchesAny(DEVINST disk, const BridgeRule (&rules)[N]) {
  DEVINST parent = 0;
  // A disk whose parent cannot be found matches nothing, not even a rule on its own instance ID.
  if (CM_Get_Parent(&parent, disk, 0) != CR_SUCCESS) return 0;
  CString hardware;
  (void)DeviceOperation::GetDevPropertyStr(parent, SPDRP_HARDWAREID, hardware);
  CString instance;
  DeviceOperation::GetDeviceInstanceId(disk, instance);
  // Both texts are upper-cased because every rule text is upper case, so the IDs match whatever
  // case they come in.
  hardware.MakeUpper();
  instance.MakeUpper();
  for (const BridgeRule& rule : rules) {
    if (Matches(rule, instance, hardware)) return 1;
  }
  return 0;
}

}  // namespace

int NvmeSSD::UsbIsAsDisk(DEVINST disk) { return MatchesAny(disk, kAsmediaRules); }
int NvmeSSD::UsbIsJmDisk(DEVINST disk) { return MatchesAny(disk, kJmicronRules); }
int NvmeSSD::UsbIsQxDisk(DEVINST disk) { return MatchesAny(disk, kMakerRules); }

int NvmeSSD::IrstIsQxDisk(DEVINST disk) {
  // A separate object opens the Intel RST disk, so this object's own handles stay as they were.
  auto probe = std::make_unique<NvmeSSD>();
  if (!probe->OpenIrstDisk(disk)) {
    probe->Close();
    return 0;
  }
  BYTE value[4] = {};
  const int read = probe->ReadRegIrstDriver(kChipIdRegister, sizeof value, value);
  probe->Close();
  if (!read) return 0;
  // Bytes 2 and 3 of the register value make the chip ID, with byte 3 high. For example, bytes {x,
  // x, 0x00, 0x15} give 0x1500, which counts.
  const DWORD chip = static_cast<DWORD>(value[2]) | static_cast<DWORD>(value[3]) << 8;
  return chip == 0x1500 || chip == 0x1200 ? 1 : 0;
}

int NvmeSSD::IsQxController(DEVINST controller) {
  if (!OpenController(controller)) return 0;
  CString id;
  DeviceOperation::GetDeviceInstanceId(controller, id);
  // A controller whose instance ID holds both texts counts at once, without Identify. This ID is
  // not upper-cased first.
  if (id.Find(L"VEN_1FAB") >= 0 && id.Find(L"DEV_4C") >= 0) {
    Close();
    return 1;
  }
  BYTE identify[4096] = {};
  if (!Status(0, sizeof identify, identify)) {
    QRX_LOG(L"Status Fail!\n");
    Close();
    return 0;
  }
  // Up to 8 bytes at offset 3072 of the Identify Controller data are read as text, stopping at the
  // first zero byte. The text is trimmed and upper-cased before the search.
  const char* vendorBytes = reinterpret_cast<const char*>(identify + 3072);
  CString vendorText(CStringA(vendorBytes, static_cast<int>(strnlen(vendorBytes, 8))));
  vendorText.Trim();
  vendorText.MakeUpper();
  Close();
  return vendorText.Find(L"QUENRIX") >= 0 ? 1 : 0;
}
