/*
 * Keeps each store's certificates in machineFolder/state/certificates.json as {"stores": {folded
 * store name: [{subject, thumbprint}]}} and reads the machine's certificate files.
 * ReadCertificateFile yields the name and thumbprint that AddToStore records once per thumbprint.
 * StoreCertificates and StoreHolds read the subjects back.
 */
#include "certificates.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/names.h"
#include "platform/text.h"
#include "sim/programs.h"
#include "state_document.h"

namespace sim {
namespace {

using nlohmann::json;

std::filesystem::path StoresFile(const std::filesystem::path& machineFolder) {
  return machineFolder / "state" / "certificates.json";
}

// Folding lets "root" and "Root" share one list.
std::string StoreKey(const std::wstring& store) { return platform::ToUtf8(FoldedName(store)); }

}  // namespace

std::optional<CertificateFile> ReadCertificateFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the first "CN=" counts, and the name runs to the next comma, CR or LF, or to the end:
  // "CN=Test Signer,O=X" gives "Test Signer".
  const std::size_t at = bytes.find("CN=");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t end = bytes.find_first_of(",\r\n", at);
  CertificateFile certificate;
  certificate.commonName =
      platform::FromUtf8(bytes.substr(at + 3, end == std::string::npos ? end : end - at - 3));
  // A 64-bit xor-then-multiply digest over every byte of the file, printed as 16 lowercase hex
  // digits.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  certificate.thumbprint = text;
  return certificate;
}

bool AddToStore(const std::filesystem::path& machineFolder, const std::wstring& store,
                const CertificateFile& certificate) {
  bool added = false;
  UpdateStateDocument(StoresFile(machineFolder), [&](json& document) {
    json& entries = document["stores"][StoreKey(store)];
    // A missing or non-array entry starts as an empty list.
    if (!entries.is_array()) entries = json::array();
    for (const json& entry : entries) {
      // Duplicates are found by thumbprint alone; returning false tells UpdateStateDocument that
      // nothing changed.
      if (entry.value("thumbprint", "") == certificate.thumbprint) return false;
    }
    entries.push_back({{"subject", platform::ToUtf8(certificate.commonName)},
                       {"thumbprint", certificate.thumbprint}});
    added = true;
    return true;
  });
  return added;
}

bool StoreHolds(const std::filesystem::path& machineFolder, const std::wstring& store,
                const std::wstring& commonName) {
  for (const std::wstring& subject : StoreCertificates(machineFolder, store)) {
    // Subjects match without regard to case.
    if (platform::NamesEqualNoCase(subject, commonName)) return true;
  }
  return false;
}

std::vector<std::wstring> StoreCertificates(const std::filesystem::path& machineFolder,
                                            const std::wstring& store) {
  std::vector<std::wstring> subjects;
  const json document = ReadStateDocument(StoresFile(machineFolder));
  const json entries =
      document.value("stores", json::object()).value(StoreKey(store), json::array());
  // A missing document, store or subject reads as no entries or as an empty name.
  for (const json& entry : entries)
    subjects.push_back(platform::FromUtf8(entry.value("subject", "")));
  return subjects;
}

}  // namespace sim
