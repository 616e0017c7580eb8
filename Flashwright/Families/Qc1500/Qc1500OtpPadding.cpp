// The QC1500 line's padding flag across the power cycle. The request that
// finds the flash part (a drive running its full firmware) runs the
// whole-system chain and ends; the LLF part that writes the OTP runs in the
// request after the power cycle, on a new operation object. The flag
// therefore lives in the registry beside the LLF information until the flow
// ends, with the flash ID the lookup decided it for.
//
// The OTP takes the settings for good, and a drive that has the flag must
// not pass without them: the flag counts on the drive it was decided for,
// and only there. That drive is the one the kept work is for, as the list
// of drives tells it (KeptWork.h). Where only its place tells the drive (a
// factory-blank drive without a serial number, a line that gives every
// drive one serial number, or drives listed with one name), a drive of that
// name that took its place cannot be told from it: there the OTP step reads
// the drive's flash ID again: the lookup's answer holds for the part it was
// given for, the OTP's own words say what is still missing, and a drive of
// another part, or one whose flash ID cannot be read, fails.
#include "DebugPrint.h"
#include "DeviceState.h"
#include "KeptWork.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "QrxSSD.h"

namespace {

// The flag is the drive's own: never kept over another drive's pending work.
void KeepForDrive(const MPTestOperation& op, DWORD flag, const CString& flashId) {
  if (op.m_pSsd != nullptr && !ClaimKeptWork(ListingFor(*op.m_pSsd, op.Worker()),
                                             L"MPTestOperationQC1500Nvme::KeepOtpUpdatePadding")) {
    return;
  }
  WriteKeptOtpPadding(flag, flashId);
}

}  // namespace

void MPTestOperationQC1500Nvme::KeepOtpUpdatePadding(int flag) {
  m_bOtpUpdatePadding = flag;
  KeepForDrive(*this, static_cast<DWORD>(flag), CString(m_szValidFlashId));
}

void MPTestOperationQC1500Nvme::UndecideOtpUpdatePadding() {
  m_bOtpUpdatePadding = 0;
  KeepForDrive(*this, 0, CString());
}

void MPTestOperationQC1500Nvme::RestoreOtpUpdatePadding() {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::RestoreOtpUpdatePadding";
  const KeptRecord record = ReadKeptRecord();
  const DWORD flag = record.otpPadding;
  const CString flashId = CString(record.otpFlashId).Trim();
  KeptOwner owner = KeptOwner::Nobody;
  bool toldByName = false;
  if (m_pSsd != nullptr) {
    const DriveListing listing = ListingFor(*m_pSsd, Worker());
    owner = record.Owner(listing);
    toldByName = !record.NamesNoDrive() && !record.Choose(listing.marks).boundByPlace;
  }
  // A drive that only its place tells from another of its name, or a
  // record that names no drive: its flash ID decides as well.
  const bool ownDrive = owner == KeptOwner::This && toldByName;
  if (flag == 1 && !ownDrive) {
    DebugPrint(L"%s -> [DUT %d] OTP update padding kept for serial %s, not %s\n", where, m_nDut,
               record.mark.serial.GetString(),
               m_pSsd != nullptr ? MarkOf(*m_pSsd).serial.GetString() : L"");
  }
  m_keptOtpPadding = flag == 1 ? 1 : 0;
  m_keptOtpPaddingFlashId = flashId;
  m_bOtpUpdatePadding = ownDrive ? static_cast<int>(m_keptOtpPadding) : 0;
  if (ownDrive || (m_keptOtpPadding == 0 && flashId.IsEmpty())) {
    // The drive's own, or nothing decided that a flash ID binds.
    m_otpPaddingBinding = OtpPaddingBinding::Kept;
  } else if (flashId.IsEmpty() || (owner == KeptOwner::Another && m_keptOtpPadding == 1)) {
    // A flag that no flash ID binds, or one that another drive is owed.
    m_otpPaddingBinding = OtpPaddingBinding::Nothing;
  } else {
    m_otpPaddingBinding = OtpPaddingBinding::FlashId;
    DebugPrint(L"%s -> [DUT %d] OTP update padding %d kept for flash id %s: the drive's decides\n",
               where, m_nDut, static_cast<int>(m_keptOtpPadding), flashId.GetString());
  }
  DebugPrint(L"%s -> [DUT %d] OTP update padding: %d\n", where, m_nDut, m_bOtpUpdatePadding);
}

bool MPTestOperationQC1500Nvme::OtpStepDue() const {
  return m_otpPaddingBinding != OtpPaddingBinding::Kept || m_bOtpUpdatePadding == 1;
}

MPTestOperationQC1500Nvme::OtpPaddingRefusal MPTestOperationQC1500Nvme::BindOtpUpdatePadding(
    const wchar_t* where) {
  m_bOtpUpdatePadding = 0;
  if (m_otpPaddingBinding == OtpPaddingBinding::Nothing) {
    DebugPrint(L"%s -> [DUT %d] OTP update padding bound to no drive of the flow\n", where, m_nDut);
    return OtpPaddingRefusal::NotThisDrive;
  }
  if (!RetriveFlashInfo() || !CheckAndGetFlashId()) {
    DebugPrint(L"%s -> [DUT %d] Flash id not read\n", where, m_nDut);
    return OtpPaddingRefusal::FlashIdUnread;
  }
  if (m_keptOtpPaddingFlashId.CompareNoCase(m_szValidFlashId) != 0) {
    DebugPrint(L"%s -> [DUT %d] Flash id %s, OTP update padding kept for %s\n", where, m_nDut,
               m_szValidFlashId, m_keptOtpPaddingFlashId.GetString());
    return OtpPaddingRefusal::NotThisDrive;
  }
  m_bOtpUpdatePadding = static_cast<int>(m_keptOtpPadding);
  DebugPrint(L"%s -> [DUT %d] Flash id %s, OTP update padding: %d\n", where, m_nDut,
             m_szValidFlashId, m_bOtpUpdatePadding);
  return OtpPaddingRefusal::None;
}
