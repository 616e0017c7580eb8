// The shell as the operation engine sees it. The object's owner window
// m_pOwnerWnd is the program's main dialog; the engine reads the dialog's
// settings and package paths, and calls back into the worker thread that
// owns the object, through these two interfaces, which the dialog and the
// worker implement with the same member names. Nothing below the shell
// includes a shell header: a member the engine comes to need moves from the
// dialog (or the worker) into the interface here.
#pragma once

#include <afxstr.h>

#include <optional>

#include "KeptWorkHold.h"
#include "SetAsideWork.h"

class QrxSSD;

// The worker thread's side: the helpers the engine calls back and the
// members it reads.
class OperationWorker {
 public:
  // Loads the NAND support list of the package folder `folder`.
  virtual BOOL LoadFlashInfo(CString folder) = 0;
  // Loads the timing and driving list of the package folder `folder`.
  virtual BOOL LoadTimeDriveInfo(CString folder) = 0;
  // The firmware version the package holds for the selected drive.
  virtual CString GetFwVersionFromFile() = 0;
  // Keeps the selected drive's LLF recovery set in the registry.
  virtual BOOL SaveLlfInfoToRegistry() = 0;
  // The drive at list position `index` of the last scan; nullptr outside
  // the list.
  [[nodiscard]] virtual QrxSSD* DeviceAt(int index) const = 0;

  // The selected drive's firmware folder as the selection chose it.
  CString m_strFwPath;
  // The firmware-version sub-folder of the package (with its backslash), or
  // empty.
  CString m_strFwVerFolder;
  // The drives of the last scan.
  int m_nDeviceCount = 0;
  // The hold of the request that runs on the kept work (KeptWorkHold.h).
  KeptWorkHold m_keptWorkHold;

 protected:
  OperationWorker() = default;
  ~OperationWorker() = default;
  // One worker, one hold: never copied.
  OperationWorker(const OperationWorker&) = delete;
  OperationWorker& operator=(const OperationWorker&) = delete;
};

// RomCodeCrc before any CRC was computed, and after a request that could not
// compute one.
inline constexpr DWORD kNoRomCodeCrc = 0xFFFFFFFF;

// The main dialog's side: its package paths, state and the settings of
// setting.ini that the engine reads (and the few it writes).
class OperationOwner {
 public:
  // The dialog's worker thread (its m_pTestThread); nullptr before it runs.
  [[nodiscard]] virtual OperationWorker* OwnerWorker() const = 0;
  // Sets the pending work aside for its drive (SetAsideWork.h), its logon
  // task removed first, the run's pending work no longer pending: for the
  // request of the drive `by` whose flow or update takes its place, or for
  // the window's own decision (`by` null), which a running request's hold
  // refuses (KeptWorkHold.h). Nothing when the work could not be set aside
  // (it stays pending, with its task).
  virtual std::optional<SetAsideWork> SetAsideWorkAndItsTask(const DriveMark* by,
                                                             const wchar_t* where) = 0;
  // Brings set-aside work back as pending work with its logon task, the
  // window's state its state: for the request of `by`, or the window's own
  // decision (`by` null), which a running request's hold refuses. False
  // when it stays set aside.
  virtual bool BringBackWorkAndItsTask(const SetAsideWork& work, const DriveMark* by,
                                       const wchar_t* where) = 0;

  // The selected drive's firmware folder (a path ending in a backslash).
  CString m_strFwPath;
  // The LLF package folder (a path ending in a backslash).
  CString m_strLlfDir;
  // The package folder recorded for the check after the power cycle.
  CString m_strPackagePath;
  // The last eight hex digits of the machine's MAC address.
  CString m_strMacTail;
  int m_bFwFound = 0;
  int m_bDriverSwitch = 0;
  int m_bUsbDevices = 0;
  // The CRC-32 of the controller's firmware file, computed by the window's
  // WM_GET_ROM_CODE_CRC handler (sent by the worker, which reads it after);
  // kNoRomCodeCrc when none was computed.
  DWORD RomCodeCrc = kNoRomCodeCrc;

  // Settings of setting.ini.
  int m_bMultiDevice = 0;
  int m_bPromptReboot = 1;
  int m_bCleanSmart = 0;
  int m_bSecurityErase = 0;

 protected:
  OperationOwner() = default;
  ~OperationOwner() = default;
  OperationOwner(const OperationOwner&) = default;
  OperationOwner& operator=(const OperationOwner&) = default;
};
