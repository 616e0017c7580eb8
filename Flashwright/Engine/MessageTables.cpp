// Allocation, filling, freeing and look-up of the message-text tables.
#include "MessageText.h"

#include <cstdlib>
#include <cwchar>

// FreeTable walks this many rows, so the count must stay the one AllocTable used for as long as
// any table is allocated.
int MessageTableEntries = 256;
int MessageEntryChars = 256;
wchar_t** MessageTables[kMessageTableCount] = {};

namespace {

constexpr int kLanguages = 2;

// Zero-filled by calloc, so every entry starts as an empty text. Returns nullptr only when the row
// array fails; a row whose own allocation fails stays nullptr, and SetEntry and Entry skip such
// rows.
wchar_t** AllocTable() {
  auto** table = static_cast<wchar_t**>(std::calloc(MessageTableEntries, sizeof(wchar_t*)));
  if (table == nullptr) return nullptr;
  for (int i = 0; i < MessageTableEntries; ++i) {
    table[i] = static_cast<wchar_t*>(std::calloc(MessageEntryChars, sizeof(wchar_t)));
  }
  return table;
}

// Takes the slot by reference and nulls it, so a second call on the same slot does nothing.
// std::free also accepts null rows.
void FreeTable(wchar_t**& table) {
  if (table == nullptr) return;
  for (int i = 0; i < MessageTableEntries; ++i) std::free(table[i]);
  std::free(static_cast<void*>(table));
  table = nullptr;
}

// A bounded copy: at most MessageEntryChars - 1 characters and the terminator.
void SetEntry(wchar_t** table, int id, const wchar_t* text) {
  if (table == nullptr || id < 0 || id >= MessageTableEntries || table[id] == nullptr) return;
  // wcsncpy adds no terminator when the text fills the limit. With 256 chars, at most 255 are
  // copied and index 255 is forced to zero; shorter texts are zero-padded.
  std::wcsncpy(table[id], text, static_cast<size_t>(MessageEntryChars) - 1);
  table[id][MessageEntryChars - 1] = L'\0';
}

// Table base+0 takes the English column and base+1 the Chinese column. Rows with an id outside the
// table are dropped silently, and a repeated id keeps the later row's text.
void FillPair(int base, MessageTextRows rows) {
  for (int language = 0; language < kLanguages; ++language) {
    for (int i = 0; i < rows.count; ++i) {
      const MessageTextRow& row = rows.rows[i];
      SetEntry(MessageTables[base + language], row.id, language == 0 ? row.english : row.chinese);
    }
  }
}

// Returns a static empty string instead of nullptr, so callers can print the result unchecked. The
// table index itself is not range-checked.
const wchar_t* Entry(int table, int id) {
  static const wchar_t kEmpty[] = L"";
  wchar_t** entries = MessageTables[table];
  if (entries == nullptr || id < 0 || id >= MessageTableEntries || entries[id] == nullptr) {
    return kEmpty;
  }
  return entries[id];
}

}  // namespace

void AllocMessageTables() {
  for (int language = 0; language < kLanguages; ++language) {
    MessageTables[kUiTableBase + language] = AllocTable();
    MessageTables[kStepTableBase + language] = AllocTable();
  }
}

void FillMessageTables() {
  FillPair(kUiTableBase, UiTextRows());
  FillPair(kStepTableBase, StepTextRows());
}

void FreeMessageTables() {
  for (int language = 0; language < kLanguages; ++language) {
    FreeTable(MessageTables[kUiTableBase + language]);
    FreeTable(MessageTables[kStepTableBase + language]);
  }
}

const wchar_t* GetMessageText(int id) {
  // Any MessageLanguage other than 1 gives English: for example, 2 selects table 2.
  return Entry(kStepTableBase + (MessageLanguage == 1 ? 1 : 0), id);
}

const wchar_t* GetUiTableText(int chineseUi, int id) {
  // Any nonzero chineseUi picks table 1, for example 5 → kUiTableBase + 1.
  return Entry(kUiTableBase + (chineseUi != 0 ? 1 : 0), id);
}
