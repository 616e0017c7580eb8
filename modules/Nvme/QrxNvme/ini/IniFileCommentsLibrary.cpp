// CIniFile: header and section comments (the device library's build only;
// the program's build drops comments when it loads).
#include "ini/IniFile.h"

// Stores the text without a comment mark; SaveFile writes each one back behind a ';', and a loaded
// ';' or '#' line is stored from after its mark.
void CIniFile::AddHeaderComment(const std::string& comment) { headerComments_.push_back(comment); }

std::string CIniFile::HeaderComment(unsigned commentIndex) const {
  return commentIndex < headerComments_.size() ? headerComments_[commentIndex] : std::string();
}

unsigned CIniFile::HeaderCommentCount() const {
  return static_cast<unsigned>(headerComments_.size());
}

// Erasing shifts later header comments down one index, so indexes taken before a delete are stale
// after it.
bool CIniFile::DeleteHeaderComment(unsigned commentIndex) {
  if (commentIndex >= headerComments_.size()) return false;
  headerComments_.erase(headerComments_.begin() + commentIndex);
  return true;
}

// Section comments live in the Section itself, so DeleteSection removes them along with it and
// later sections keep their own comments as their indexes shift.
bool CIniFile::AddSectionComment(unsigned sectionIndex, const std::string& comment) {
  if (sectionIndex >= sections_.size()) return false;
  sections_[sectionIndex].comments.push_back(comment);
  return true;
}

// A name reaches only the first section of that folded name; the call returns false when none
// exists.
bool CIniFile::AddSectionComment(const std::string& section, const std::string& comment) {
  const int index = SectionIndex(section);
  return index >= 0 && AddSectionComment(static_cast<unsigned>(index), comment);
}

// An out-of-range index returns an empty string, which a caller cannot tell from an empty comment
// without SectionCommentCount.
std::string CIniFile::SectionComment(unsigned sectionIndex, unsigned commentIndex) const {
  if (sectionIndex >= sections_.size()) return {};
  const std::vector<std::string>& comments = sections_[sectionIndex].comments;
  return commentIndex < comments.size() ? comments[commentIndex] : std::string();
}

std::string CIniFile::SectionComment(const std::string& section, unsigned commentIndex) const {
  const int index = SectionIndex(section);
  return index < 0 ? std::string() : SectionComment(static_cast<unsigned>(index), commentIndex);
}

// Gives 0 for an out-of-range index, the same as for a section without comments.
unsigned CIniFile::SectionCommentCount(unsigned sectionIndex) const {
  return sectionIndex < sections_.size()
             ? static_cast<unsigned>(sections_[sectionIndex].comments.size())
             : 0;
}

unsigned CIniFile::SectionCommentCount(const std::string& section) const {
  const int index = SectionIndex(section);
  return index < 0 ? 0 : SectionCommentCount(static_cast<unsigned>(index));
}

// Returns false for a bad section or comment index; the remaining comments shift down one.
bool CIniFile::DeleteSectionComment(unsigned sectionIndex, unsigned commentIndex) {
  if (sectionIndex >= sections_.size()) return false;
  std::vector<std::string>& comments = sections_[sectionIndex].comments;
  if (commentIndex >= comments.size()) return false;
  comments.erase(comments.begin() + commentIndex);
  return true;
}

bool CIniFile::DeleteSectionComment(const std::string& section, unsigned commentIndex) {
  const int index = SectionIndex(section);
  return index >= 0 && DeleteSectionComment(static_cast<unsigned>(index), commentIndex);
}

// Keeps the section and its entries; only the comments are removed.
bool CIniFile::ClearSectionComments(unsigned sectionIndex) {
  if (sectionIndex >= sections_.size()) return false;
  sections_[sectionIndex].comments.clear();
  return true;
}

bool CIniFile::ClearSectionComments(const std::string& section) {
  const int index = SectionIndex(section);
  return index >= 0 && ClearSectionComments(static_cast<unsigned>(index));
}
