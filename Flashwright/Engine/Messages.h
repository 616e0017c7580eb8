// The messages between the dialog (UI thread) and the worker thread: thread
// messages the dialog posts to the worker, and window messages the worker
// and the operation object post to the main window. Every number is fixed.
#pragma once

#include <afxwin.h>

// Thread messages (dialog to worker).
inline constexpr UINT WM_SCAN_DEVICE = WM_USER + 1;               // 0, 0
inline constexpr UINT WM_SELECT_DEVICE = WM_USER + 2;             // index, LLF-folder flag
inline constexpr UINT WM_UPDATE_FW = WM_USER + 3;                 // index, 0
inline constexpr UINT WM_LLF_UPDATE = WM_USER + 4;                // index, device state
inline constexpr UINT WM_EXIT_THREAD = WM_USER + 5;               // 0, 0
inline constexpr UINT WM_WAIT_CHECK_DEVICE_RESULT = WM_USER + 6;  // 0, 0
inline constexpr UINT WM_WAIT_POWER_OFF = WM_USER + 7;            // 0, 0
inline constexpr UINT WM_UPDATE_DRIVER = WM_USER + 57;            // driver kind, 0

// Window messages (worker or operation object to the dialog).
inline constexpr UINT WM_UPDATE_DEVICE_LIST = WM_USER + 33;    // count, owned name table
inline constexpr UINT WM_SHOW_DEVICE_MESSAGE = WM_USER + 34;   // 1/0, 0 or owned text
inline constexpr UINT WM_CLOSE_MAIN_WND = WM_USER + 35;        // thread object, 0
inline constexpr UINT WM_UPDATE_PROGRESS = WM_USER + 36;       // percent, 0
inline constexpr UINT WM_SELECT_DEVICE_RESULT = WM_USER + 37;  // 1/0, 0 or owned text
inline constexpr UINT WM_UPDATE_FW_RESULT = WM_USER + 38;      // DUT, 0 or owned text
inline constexpr UINT WM_UPDATE_SPI_RESULT = WM_USER + 39;     // DUT, 0 or owned text
inline constexpr UINT WM_MP_FINISHED = WM_USER + 49;           // DUT, result
inline constexpr UINT WM_SET_DEVICE_STATE = WM_USER + 50;      // device state, 0
inline constexpr UINT WM_MP_FLOW_FAIL = WM_USER + 51;          // 0, 0 (no handler)
inline constexpr UINT WM_FLASH_ID_RESULT = WM_USER + 53;       // DUT, text (no handler)
inline constexpr UINT WM_STEP_END = WM_USER + 56;              // DUT, 0 (no handler)
inline constexpr UINT WM_AUTO_CLOSE_TOOL = WM_USER + 58;       // 0, 0
inline constexpr UINT WM_GET_ROM_CODE_CRC = WM_USER + 59;      // 0, 0; sent, not posted
// The worker moved kept work (set aside, brought back, taken up): the
// window's copy of the state follows on its own thread.
inline constexpr UINT WM_KEPT_WORK_MOVED = WM_USER + 60;  // state kept now, 1 when taken up
// A request that resumed the run's pending work ended without its flow;
// wParam 1 when the drive reports what the flow needs no more.
inline constexpr UINT WM_RESUME_NOT_STARTED = WM_USER + 61;  // 0 or 1, 0

// The name table of WM_UPDATE_DEVICE_LIST: entry i at character i * 128.
inline constexpr int kDeviceNameEntries = 32;
inline constexpr int kDeviceNameChars = 128;
inline constexpr int kDeviceNameTableChars = kDeviceNameEntries * kDeviceNameChars;  // 4096
