/*
 * Reads a whole INF as ANSI text and walks it line by line. The walk drops comments, tracks the
 * current section, and picks out the Version provider, the Strings table and the first AddService
 * name. A provider of the form %NAME% is resolved against that table only after the walk, so
 * [Strings] may come after [Version]. InfNamesAnyId searches the kept text.
 */
#include "inf_file.h"

#include <fstream>
#include <iterator>
#include <map>

#include "common/names.h"
#include "platform/text.h"

namespace sim {
namespace {

// Strips blanks and quotes at both ends and a trailing CR, so "\"Microsoft\"\r" becomes Microsoft.
std::wstring Trim(std::wstring text) {
  const std::size_t start = text.find_first_not_of(L" \t\"");
  const std::size_t end = text.find_last_not_of(L" \t\"\r");
  return start == std::wstring::npos ? std::wstring{} : text.substr(start, end - start + 1);
}

}  // namespace

std::optional<InfFile> ReadInfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  InfFile inf;
  inf.text = platform::AnsiToWide(bytes);
  std::wstring section;
  std::wstring provider;
  std::map<std::wstring, std::wstring> strings;  // folded key -> value
  std::size_t start = 0;
  while (start < inf.text.size()) {
    std::size_t end = inf.text.find(L'\n', start);
    if (end == std::wstring::npos) end = inf.text.size();
    std::wstring line = inf.text.substr(start, end - start);
    start = end + 1;
    // A ';' anywhere cuts the line, even inside quotes.
    if (const std::size_t comment = line.find(L';'); comment != std::wstring::npos) {
      line.erase(comment);
    }
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == L'[') {
      // A section name is folded, so [Strings] and [strings] compare alike.
      section = FoldedName(Trim(line.substr(1, line.find(L']') - 1)));
      continue;
    }
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) continue;
    const std::wstring key = FoldedName(Trim(line.substr(0, equals)));
    const std::wstring value = Trim(line.substr(equals + 1));
    if (section == L"VERSION" && key == L"PROVIDER") provider = value;
    if (section == L"STRINGS") strings[key] = value;
    // AddService counts in any section. Only the first counts: "stornvme, 0x00000002, X" gives
    // stornvme.
    if (key == L"ADDSERVICE" && inf.service.empty())
      inf.service = Trim(value.substr(0, value.find(L',')));
  }
  // "%MSFT%" looks up MSFT. A name missing from the table leaves the provider with its percent
  // signs.
  if (provider.size() > 2 && provider.front() == L'%' && provider.back() == L'%') {
    auto it = strings.find(FoldedName(provider.substr(1, provider.size() - 2)));
    if (it != strings.end()) provider = it->second;
  }
  inf.provider = provider;
  return inf;
}

bool InfNamesAnyId(const InfFile& inf, const std::vector<std::wstring>& ids) {
  for (const std::wstring& id : ids) {
    // Empty IDs are skipped. The search covers the whole text, comments included.
    if (!id.empty() && ContainsNoCase(inf.text, id)) return true;
  }
  return false;
}

}  // namespace sim
