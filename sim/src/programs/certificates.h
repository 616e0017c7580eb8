// The machine's certificate stores (state/certificates.json) and the
// certificate files its tools read. A certificate file of the machine is text
// whose subject line carries "CN=<name>"; the name is what a driver package's
// provider is checked against.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sim {

struct CertificateFile {
  std::wstring commonName;
  std::string thumbprint;  // hexadecimal digest of the file's bytes
};
[[nodiscard]] std::optional<CertificateFile> ReadCertificateFile(const std::filesystem::path& file);

// Adds it; false when it was already there.
bool AddToStore(const std::filesystem::path& machineFolder, const std::wstring& store,
                const CertificateFile& certificate);
[[nodiscard]] bool StoreHolds(const std::filesystem::path& machineFolder, const std::wstring& store,
                              const std::wstring& commonName);

}  // namespace sim
