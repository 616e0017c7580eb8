// CIniFile: one INI file held in memory as ordered sections of ordered name
// and value entries (byte strings as they stand in the file), with lookups by
// name (first match, ASCII case folded by default) or by index, typed getters
// and setters, and a fixed save layout with CR LF line ends.
//
// The device library's build keeps header and section comments and writes
// them back; the program's build drops comment lines when it loads.
#pragma once

#include <afxstr.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/BuildRevision.h"

class CIniFile {
 public:
  explicit CIniFile(const CString& path = CString());
  virtual ~CIniFile();
  CIniFile(const CIniFile&) = default;
  CIniFile& operator=(const CIniFile&) = default;

  void AssignPath(const CString& path);
  [[nodiscard]] const CString& Path() const { return path_; }

  // Merges the file into the present content; false when it cannot be read,
  // a line is not printable ASCII at its start, or no section exists after.
  bool LoadFile();
  // Writes the whole content; false when the file cannot be written.
  bool SaveFile();
  void Clear();

  [[nodiscard]] unsigned SectionCount() const;
  [[nodiscard]] int SectionIndex(const std::string& section) const;
  [[nodiscard]] std::string SectionName(unsigned sectionIndex) const;
  unsigned AddSection(const std::string& section);
  bool DeleteSection(const std::string& section);

  [[nodiscard]] unsigned EntryCount(unsigned sectionIndex) const;
  [[nodiscard]] unsigned EntryCount(const std::string& section) const;
  [[nodiscard]] int EntryIndex(unsigned sectionIndex, const std::string& entry) const;
  [[nodiscard]] std::string EntryName(unsigned sectionIndex, unsigned entryIndex) const;
  [[nodiscard]] std::string EntryName(const std::string& section, unsigned entryIndex) const;
  [[nodiscard]] std::string EntryValue(unsigned sectionIndex, unsigned entryIndex,
                                       const std::string& defaultValue = "") const;
  bool DeleteEntry(const std::string& section, const std::string& entry);

  [[nodiscard]] std::string GetValue(const std::string& section, const std::string& entry,
                                     const std::string& defaultValue = "") const;
  [[nodiscard]] std::string GetValue(int sectionIndex, const std::string& entry,
                                     const std::string& defaultValue = "") const;
  [[nodiscard]] int GetValueInt(const std::string& section, const std::string& entry,
                                int defaultValue = 0) const;
  [[nodiscard]] int GetValueInt(int sectionIndex, const std::string& entry,
                                int defaultValue = 0) const;
  // The number a value text holds, read as GetValueInt reads it (white
  // space, sign, 0x or 0 prefix, digits up to the first other character),
  // but whole: not wrapped to 32 bits, and a number past long long's range
  // at its bound. For a reader that bounds a setting whatever its size.
  [[nodiscard]] static long long WholeNumber(const std::string& text);
  [[nodiscard]] int GetValueHex(const std::string& section, const std::string& entry,
                                int defaultValue = 0) const;
  [[nodiscard]] int GetValueHex(int sectionIndex, const std::string& entry,
                                int defaultValue = 0) const;
  [[nodiscard]] double GetValueFloat(const std::string& section, const std::string& entry,
                                     double defaultValue = 0.0) const;
  // GetValueInt with the default as 1 or 0; the integer comes back as read.
  [[nodiscard]] int GetValueBool(const std::string& section, const std::string& entry,
                                 bool defaultValue = false) const;
  // sscanf_s of the value into up to 16 pointers; 0 for a missing or empty value.
  int GetValueFormat(const std::string& section, const std::string& entry, const char* format,
                     ...) const;

  bool SetValue(const std::string& section, const std::string& entry, const std::string& value,
                bool create = true);
  bool SetEntryValue(unsigned sectionIndex, unsigned entryIndex, const std::string& value);
  bool SetValueInt(const std::string& section, const std::string& entry, int value,
                   bool create = true);
  bool SetValueHex(const std::string& section, const std::string& entry, int value,
                   bool create = true);
  bool SetValueFloat(const std::string& section, const std::string& entry, double value,
                     bool create = true);
  bool SetValueFloat6(const std::string& section, const std::string& entry, double value,
                      bool create = true);
  // Formats into 2047 bytes at most; a longer text is refused (false, nothing stored).
  bool SetValueFormat(const std::string& section, const std::string& entry, const char* format,
                      ...);

#if !QRX_PROGRAM_REVISION
  void AddHeaderComment(const std::string& comment);
  [[nodiscard]] std::string HeaderComment(unsigned commentIndex) const;
  [[nodiscard]] unsigned HeaderCommentCount() const;
  bool DeleteHeaderComment(unsigned commentIndex);
  bool AddSectionComment(unsigned sectionIndex, const std::string& comment);
  bool AddSectionComment(const std::string& section, const std::string& comment);
  [[nodiscard]] std::string SectionComment(unsigned sectionIndex, unsigned commentIndex) const;
  [[nodiscard]] std::string SectionComment(const std::string& section, unsigned commentIndex) const;
  [[nodiscard]] unsigned SectionCommentCount(unsigned sectionIndex) const;
  [[nodiscard]] unsigned SectionCommentCount(const std::string& section) const;
  bool DeleteSectionComment(unsigned sectionIndex, unsigned commentIndex);
  bool DeleteSectionComment(const std::string& section, unsigned commentIndex);
  bool ClearSectionComments(unsigned sectionIndex);
  bool ClearSectionComments(const std::string& section);
#endif

 private:
  // Where the first of each name stands, by its folded form: a lookup takes
  // one step, whatever the number of names (a file loads in linear time).
  using NameIndex = std::unordered_map<std::string, unsigned>;

  struct Section {
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::vector<std::string> comments;
    NameIndex firstEntry;
  };

  [[nodiscard]] std::string FoldCase(const std::string& name) const;
  // Builds an index of `names` again (after a removal shifted them).
  [[nodiscard]] NameIndex IndexOf(const std::vector<std::string>& names) const;
  [[nodiscard]] const Section* FindSection(const std::string& section) const;
  [[nodiscard]] const Section* SectionAt(int sectionIndex) const;
  // Handles one line of the file (CR already removed); false stops the load.
  bool LoadLine(const std::string& line, std::string& currentSection);
  static void SkipUtf8Bom(FILE* file);

  bool duplicateNames_ = false;
  bool caseFolding_ = true;
  CString path_;
  std::vector<Section> sections_;
  std::vector<std::string> sectionNames_;
  NameIndex firstSection_;
  std::vector<std::string> headerComments_;
};
