// CIniFile: content, name matching, lookups and stores.
#include "ini/IniFile.h"

// Only stores the path; the content stays empty until LoadFile reads it.
CIniFile::CIniFile(const CString& path) { AssignPath(path); }

CIniFile::~CIniFile() = default;

void CIniFile::AssignPath(const CString& path) { path_ = path; }

// Empties all content but keeps path_ and the duplicateNames_ and caseFolding_ flags; since
// LoadFile merges into what is there, call this first to reload a file from scratch.
void CIniFile::Clear() {
  sections_.clear();
  sectionNames_.clear();
  firstSection_.clear();
  headerComments_.clear();
}

// Lower-cases A to Z only, as the C library does in the "C" locale.
std::string CIniFile::FoldCase(const std::string& name) const {
  std::string folded = name;
  // With folding off, names match byte for byte, so "Key" and "key" become different entries.
  if (!caseFolding_) return folded;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// emplace does not replace, so when two names fold alike the index keeps the first position:
// {"Key", "KEY"} gives {"key": 0}.
CIniFile::NameIndex CIniFile::IndexOf(const std::vector<std::string>& names) const {
  NameIndex index;
  for (size_t i = 0; i < names.size(); ++i)
    index.emplace(FoldCase(names[i]), static_cast<unsigned>(i));
  return index;
}

unsigned CIniFile::SectionCount() const { return static_cast<unsigned>(sections_.size()); }

int CIniFile::SectionIndex(const std::string& section) const {
  const auto found = firstSection_.find(FoldCase(section));
  return found == firstSection_.end() ? -1 : static_cast<int>(found->second);
}

std::string CIniFile::SectionName(unsigned sectionIndex) const {
  return sectionIndex < sectionNames_.size() ? sectionNames_[sectionIndex] : std::string();
}

const CIniFile::Section* CIniFile::SectionAt(int sectionIndex) const {
  if (sectionIndex < 0 || static_cast<size_t>(sectionIndex) >= sections_.size()) return nullptr;
  return &sections_[static_cast<size_t>(sectionIndex)];
}

const CIniFile::Section* CIniFile::FindSection(const std::string& section) const {
  return SectionAt(SectionIndex(section));
}

// Appends even when the name exists; the new section is then reachable only by index, or by name
// after the earlier one is deleted.
unsigned CIniFile::AddSection(const std::string& section) {
  const auto index = static_cast<unsigned>(sections_.size());
  sections_.emplace_back();
  sectionNames_.push_back(section);
  firstSection_.emplace(FoldCase(section), index);  // a namesake stays second
  return index;
}

// Erasing shifts every later section down one, so firstSection_ is rebuilt from the names. With A,
// B, a at 0, 1, 2, deleting "A" leaves B at 0 and a at 1, and "A" then finds that namesake.
bool CIniFile::DeleteSection(const std::string& section) {
  const int index = SectionIndex(section);
  if (index < 0) return false;
  sections_.erase(sections_.begin() + index);
  sectionNames_.erase(sectionNames_.begin() + index);
  firstSection_ = IndexOf(sectionNames_);
  return true;
}

unsigned CIniFile::EntryCount(unsigned sectionIndex) const {
  return sectionIndex < sections_.size()
             ? static_cast<unsigned>(sections_[sectionIndex].names.size())
             : 0;
}

unsigned CIniFile::EntryCount(const std::string& section) const {
  const Section* found = FindSection(section);
  return found == nullptr ? 0 : static_cast<unsigned>(found->names.size());
}

// Returns -1 for a bad section index or an unknown name; a duplicate name yields its first
// position.
int CIniFile::EntryIndex(unsigned sectionIndex, const std::string& entry) const {
  if (sectionIndex >= sections_.size()) return -1;
  const NameIndex& index = sections_[sectionIndex].firstEntry;
  const auto found = index.find(FoldCase(entry));
  return found == index.end() ? -1 : static_cast<int>(found->second);
}

std::string CIniFile::EntryName(unsigned sectionIndex, unsigned entryIndex) const {
  if (sectionIndex >= sections_.size()) return {};
  const Section& section = sections_[sectionIndex];
  return entryIndex < section.names.size() ? section.names[entryIndex] : std::string();
}

std::string CIniFile::EntryName(const std::string& section, unsigned entryIndex) const {
  const int index = SectionIndex(section);
  return index < 0 ? std::string() : EntryName(static_cast<unsigned>(index), entryIndex);
}

// Reads by position, so it also reaches later duplicates that name lookups never see.
std::string CIniFile::EntryValue(unsigned sectionIndex, unsigned entryIndex,
                                 const std::string& defaultValue) const {
  if (sectionIndex >= sections_.size()) return defaultValue;
  const Section& section = sections_[sectionIndex];
  return entryIndex < section.values.size() ? section.values[entryIndex] : defaultValue;
}

// names and values are erased at the same position to stay parallel, then firstEntry is rebuilt
// because every later entry moved down; a duplicate of the deleted name becomes the one lookups
// find.
bool CIniFile::DeleteEntry(const std::string& section, const std::string& entry) {
  const int sectionIndex = SectionIndex(section);
  if (sectionIndex < 0) return false;
  const int entryIndex = EntryIndex(static_cast<unsigned>(sectionIndex), entry);
  if (entryIndex < 0) return false;
  Section& found = sections_[static_cast<size_t>(sectionIndex)];
  found.names.erase(found.names.begin() + entryIndex);
  found.values.erase(found.values.begin() + entryIndex);
  found.firstEntry = IndexOf(found.names);
  return true;
}

std::string CIniFile::GetValue(const std::string& section, const std::string& entry,
                               const std::string& defaultValue) const {
  return GetValue(SectionIndex(section), entry, defaultValue);
}

// The SectionAt check also catches the -1 that the name overload passes for a missing section,
// before that value is cast to unsigned.
std::string CIniFile::GetValue(int sectionIndex, const std::string& entry,
                               const std::string& defaultValue) const {
  if (SectionAt(sectionIndex) == nullptr) return defaultValue;
  const int entryIndex = EntryIndex(static_cast<unsigned>(sectionIndex), entry);
  if (entryIndex < 0) return defaultValue;
  return sections_[static_cast<size_t>(sectionIndex)].values[static_cast<size_t>(entryIndex)];
}

// A missing section is added when create is set; otherwise the call returns false. With
// duplicateNames_ set, an existing name gets a second entry appended, even with create false, and
// GetValue keeps returning the first. Without that flag, the first entry's value is overwritten.
bool CIniFile::SetValue(const std::string& section, const std::string& entry,
                        const std::string& value, bool create) {
  int sectionIndex = SectionIndex(section);
  if (sectionIndex < 0) {
    if (!create) return false;
    sectionIndex = static_cast<int>(AddSection(section));
  }
  Section& target = sections_[static_cast<size_t>(sectionIndex)];
  const int entryIndex = EntryIndex(static_cast<unsigned>(sectionIndex), entry);
  if (entryIndex < 0 || duplicateNames_) {
    if (entryIndex < 0 && !create) return false;
    // The new entry's position is names.size() before the push; emplace leaves an earlier
    // same-named entry in the index.
    target.firstEntry.emplace(FoldCase(entry), static_cast<unsigned>(target.names.size()));
    target.names.push_back(entry);
    target.values.push_back(value);
    return true;
  }
  target.values[static_cast<size_t>(entryIndex)] = value;
  return true;
}

// Changes a value in place by position and never creates an entry; names are untouched, so the
// index needs no rebuild.
bool CIniFile::SetEntryValue(unsigned sectionIndex, unsigned entryIndex, const std::string& value) {
  if (sectionIndex >= sections_.size()) return false;
  Section& section = sections_[sectionIndex];
  if (entryIndex >= section.values.size()) return false;
  section.values[entryIndex] = value;
  return true;
}
