// CIniFile: loading (merging a file into the content) and saving in the fixed
// layout. The file is opened in the C runtime's text mode, so a line written
// with "\n" ends in CR LF on disk and CR LF reads back as "\n".

#include <cstdio>
#include <memory>

#include "ini/IniFile.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// One line up to a line feed (dropped); false at the end of the file when
// nothing was read.
bool ReadLine(FILE* file, std::string& line) {
  line.clear();
  int c = 0;
  bool readAny = false;
  while ((c = std::fgetc(file)) != EOF) {
    readAny = true;
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return readAny;
}

bool IsPrintableAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte <= 0x7E;
}

bool WriteLine(FILE* file, const std::string& text) {
  return std::fputs(text.c_str(), file) >= 0 && std::fputc('\n', file) != EOF;
}

}  // namespace

void CIniFile::SkipUtf8Bom(FILE* file) {
  unsigned char head[3] = {};
  const size_t read = std::fread(head, 1, sizeof(head), file);
  if (read == sizeof(head) && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) return;
  std::rewind(file);
}

bool CIniFile::LoadLine(const std::string& line, std::string& currentSection) {
  if (!IsPrintableAscii(line[0])) {
    std::printf("Failing on char %d\n", static_cast<int>(static_cast<signed char>(line[0])));
    return false;
  }
  const size_t mark = line.find_first_of(";#[=");
  if (mark == std::string::npos) {
    SetValue(currentSection, line, "", true);
    return true;
  }
  switch (line[mark]) {
    case ';':
    case '#':
#if !QRX_PROGRAM_REVISION
      if (sections_.empty()) {
        headerComments_.push_back(line.substr(mark + 1));
      } else {
        (void)AddSectionComment(currentSection, line.substr(mark + 1));
      }
#endif
      return true;
    case '=':
      SetValue(currentSection, line.substr(0, mark), line.substr(mark + 1), true);
      return true;
    default: {  // '['
      const size_t close = line.rfind(']');
      if (close == std::string::npos || close <= mark) return true;
      currentSection = line.substr(mark + 1, close - mark - 1);
      AddSection(currentSection);
      return true;
    }
  }
}

bool CIniFile::LoadFile() {
  FilePtr file(_wfopen(path_.GetString(), L"rt"));
  if (!file) return false;
  SkipUtf8Bom(file.get());

  std::string currentSection;
  std::string line;
  while (ReadLine(file.get(), line)) {
    if (line.empty()) continue;
    if (line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!LoadLine(line, currentSection)) return false;
  }
  return !sections_.empty();
}

bool CIniFile::SaveFile() {
  FilePtr file(_wfopen(path_.GetString(), L"wt"));
  if (!file) return false;

  bool written = true;
  for (const std::string& comment : headerComments_)
    written &= WriteLine(file.get(), ";" + comment);
  if (!headerComments_.empty()) written &= WriteLine(file.get(), "");
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& section = sections_[i];
    written &= WriteLine(file.get(), "[" + sectionNames_[i] + "]");
    for (const std::string& comment : section.comments)
      written &= WriteLine(file.get(), ";" + comment);
    for (size_t e = 0; e < section.names.size(); ++e) {
      const std::string& value = section.values[e];
      written &=
          WriteLine(file.get(), value.empty() ? section.names[e] : section.names[e] + "=" + value);
    }
    written &= WriteLine(file.get(), "");
  }
  // A write that fails late shows at the flush or the close.
  written &= std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
  written &= std::fclose(file.release()) == 0;
  return written;
}
