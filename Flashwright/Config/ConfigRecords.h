// The records of the configuration model: one configuration item of a drive's
// configuration image, and one row of a NAND flash support list or of a
// timing and driving list with its named properties. Plain records, zeroed
// before they are filled and copied by value into and out of the lists.
#pragma once

#include <cstddef>

#include <windef.h>

namespace NandFlashConfig {

inline constexpr int kNameChars = 64;           // wide names, terminator included
inline constexpr int kItemValueBytes = 64;      // an item's value text, no terminator of its own
inline constexpr int kPropertyValueBytes = 64;  // a property's value text, terminator included
inline constexpr int kMaxPropertyCount = 64;

enum ConfigItemType : INT32 {
  CONFIG_ITEM_NUMBER = 0,    // a number of at most 4 bytes
  CONFIG_ITEM_NUMBER64 = 1,  // a number of 5 to 8 bytes
  CONFIG_ITEM_STRING = 2,    // a text
};

// One entry of "FW_SECTION": the key "0x040_24_Serial_Number" puts a 24-byte
// value at byte 0x40 of the image and names the item serial_number.
struct ConfigItem {
  INT32 type;              // a ConfigItemType
  DWORD offset;            // byte position in the image
  INT32 byteCount;         // image bytes the value fills
  WCHAR name[kNameChars];  // lower case, terminated
  // The value as the INI gives it (a text without its double quotes); the
  // bytes after the text are zero, or the fill byte of a text update.
  char value[kItemValueBytes];
};
static_assert(offsetof(ConfigItem, type) == 0);
static_assert(offsetof(ConfigItem, offset) == 4);
static_assert(offsetof(ConfigItem, byteCount) == 8);
static_assert(offsetof(ConfigItem, name) == 12);
static_assert(offsetof(ConfigItem, value) == 12 + kNameChars * sizeof(WCHAR));
static_assert(sizeof(ConfigItem) == 12 + kNameChars * sizeof(WCHAR) + kItemValueBytes);

// One property of one row.
struct FlashPropertyItem {
  INT32 valueKind;                  // 0: the value reads as a number, 1: any other text
  WCHAR name[kNameChars];           // the property name, terminated
  char value[kPropertyValueBytes];  // the trimmed value text, terminated
};
static_assert(offsetof(FlashPropertyItem, valueKind) == 0);
static_assert(offsetof(FlashPropertyItem, name) == 4);
static_assert(offsetof(FlashPropertyItem, value) == 4 + kNameChars * sizeof(WCHAR));

// One row: a flash description of the support list, or a row of the timing
// and driving list.
struct FlashProperty {
  WCHAR name[kNameChars];                      // the section the row came from
  WCHAR vendor[kNameChars];                    // the row's second value (support list only)
  INT32 itemCount;                             // properties in use
  FlashPropertyItem items[kMaxPropertyCount];  // in the order of "PropertyName"
};
static_assert(offsetof(FlashProperty, vendor) == kNameChars * sizeof(WCHAR));
static_assert(offsetof(FlashProperty, itemCount) == 2 * kNameChars * sizeof(WCHAR));
static_assert(offsetof(FlashProperty, items) == 2 * kNameChars * sizeof(WCHAR) + 4);

}  // namespace NandFlashConfig
