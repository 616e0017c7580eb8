// The message-text tables: every text the window shows and every step title
// and failure text of the operation engine, by text id, in English and
// Chinese. Four tables of MessageTableEntries entries, each a zero-filled
// buffer of MessageEntryChars wide characters (terminator included):
//   0 UI texts, English        1 UI texts, Chinese
//   2 step/error texts, English 3 step/error texts, Chinese
// Built once at start-up before any window or thread exists, read-only
// afterwards, freed at exit.
#pragma once

#include <windef.h>

inline constexpr int kMessageTableCount = 4;
inline constexpr int kUiTableBase = 0;
inline constexpr int kStepTableBase = 2;

// The entry count and the entry length in characters that allocation,
// filling and freeing read.
extern int MessageTableEntries;
extern int MessageEntryChars;
extern wchar_t** MessageTables[kMessageTableCount];
// Language of the step and error texts: 0 English, 1 Chinese. Written by
// the configuration reader ("LAN_ID"), on the worker thread only.
extern int MessageLanguage;

// The step identifiers of the engine double as the ids 0 to 28.
enum MpStep {
  MP_STEP_SWITCH_TO_LLF_MODE = 0,
  MP_STEP_PREPARE_FOR_DOWNLOAD_SPI,
  MP_STEP_LOAD_CONFIGURE_FILE,
  MP_STEP_DOWNLOAD_BANKA1,
  MP_STEP_DOWNLOAD_SPI,
  MP_STEP_DOWNLOAD_FC_TABLE,
  MP_STEP_RELEASE_SPI,
  MP_STEP_ERASE_NAND_FLASH,
  MP_STEP_SET_FLASH_TYPE,
  MP_STEP_SET_LLF_TAG,
  MP_STEP_RESET_DEVICE_TO_ROM_CODE,
  MP_STEP_RESET_DEVICE_TO_SPI_CODE,
  MP_STEP_REBOOT_DEVICE,
  MP_STEP_LLF_INIT,
  MP_STEP_CHECK_FLASH_TYPE,
  MP_STEP_DO_LLF,
  MP_STEP_GET_BAD_BLOCK_INFO,
  MP_STEP_RESET_DEVICE,
  MP_STEP_RESET_DUT_POWER,
  MP_STEP_READ_WRITE_TEST,
  MP_STEP_SAVE_LOG_INFO,
  MP_STEP_CLEAR_PARTITION,
  MP_STEP_CHECK_MAPPING_CONFIG,
  MP_STEP_GENERATE_CONFIG,
  MP_STEP_CLEAR_DL_TAG_IN_SPI,
  MP_STEP_CLEAR_SYSTEM_BLOCK,
  MP_STEP_CLEAN_SMART,
  MP_STEP_SECURITY_ERASE,
  MP_STEP_CHECK_DEVICE_SETTING,
};

void AllocMessageTables();
// UI tables first (English, Chinese), then the step and error tables.
void FillMessageTables();
void FreeMessageTables();

// Entry `id` of the step and error table of MessageLanguage: a pointer into
// the table, no copy. An id outside the table yields an empty text.
[[nodiscard]] const wchar_t* GetMessageText(int id);
// Entry `id` of the UI table of `chineseUi` (0 English, else Chinese); an
// id outside the table yields an empty text.
[[nodiscard]] const wchar_t* GetUiTableText(int chineseUi, int id);

// The texts as the fill step writes them (UiTextData.cpp, StepTextData.cpp).
struct MessageTextRow {
  int id;
  const wchar_t* english;
  const wchar_t* chinese;
};
struct MessageTextRows {
  const MessageTextRow* rows;
  int count;
};
[[nodiscard]] MessageTextRows UiTextRows();
[[nodiscard]] MessageTextRows StepTextRows();
