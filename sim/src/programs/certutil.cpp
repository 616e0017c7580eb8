// certutil -addstore [-f] STORE FILE: adds a certificate file to one of the
// machine's stores, printing what certutil prints.
#include <array>
#include <utility>

#include "certificates.h"
#include "common/names.h"
#include "platform/path_map.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "tool_table.h"

namespace sim {
namespace {

// Store names and the names certutil shows for them.
constexpr std::array<std::pair<const wchar_t*, const char*>, 6> kStores = {{
    {L"Root", "Trusted Root Certification Authorities"},
    {L"CA", "Intermediate Certification Authorities"},
    {L"TrustedPublisher", "Trusted Publishers"},
    {L"My", "Personal"},
    {L"Disallowed", "Untrusted Certificates"},
    {L"TrustedPeople", "Trusted People"},
}};

// Prints certutil's two failure lines with the code formatted as 0x%08x, for example 0x80070057,
// and returns that code as the exit status.
DWORD Failed(const ProgramContext& context, DWORD hresult, const std::string& code,
             const std::string& message) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08x", hresult);
  context.Err("CertUtil: -addstore command FAILED: " + std::string(number) + " (" + code +
              ")\r\nCertUtil: " + message + "\r\n");
  return hresult;
}

}  // namespace

DWORD RunCertutil(const ProgramContext& context) {
  std::vector<std::wstring> arguments;
  for (const std::wstring& argument : context.Arguments()) {
    // Every -f is dropped, in any case and any position, so "-f -addstore Root x.cer" leaves
    // exactly three arguments. Whether the certificate is added depends only on whether it is
    // already stored.
    if (FoldedName(argument) != L"-F") arguments.push_back(argument);
  }
  // Anything other than -addstore STORE FILE reports its first argument as unknown.
  if (arguments.size() != 3 || FoldedName(arguments[0]) != L"-ADDSTORE") {
    context.Err("CertUtil: Unknown arg: " + ConsoleText(arguments.empty() ? L"" : arguments[0]) +
                "\r\nCertUtil: -? -- Display a verb list (command list)\r\n");
    return 0x80070057;
  }
  // Store names match the six listed without regard to case; the table's spelling, not the user's,
  // is what gets stored and printed.
  const auto store = std::find_if(kStores.begin(), kStores.end(), [&](const auto& entry) {
    return platform::NamesEqualNoCase(entry.first, arguments[1]);
  });
  if (store == kStores.end()) {
    return Failed(context, 0x80070057, "WIN32: 87 ERROR_INVALID_PARAMETER",
                  "The parameter is incorrect.");
  }
  DWORD ignored = 0;
  const auto host = platform::ToHostPath(context.FullPath(arguments[2]), &ignored);
  // A path that does not map to the host, or that is not a regular file, counts as missing.
  if (!host || !std::filesystem::is_regular_file(*host)) {
    return Failed(context, 0x80070002, "WIN32: 2 ERROR_FILE_NOT_FOUND",
                  "The system cannot find the file specified.");
  }
  const auto certificate = ReadCertificateFile(*host);
  // A file without "CN=" cannot be read as a certificate.
  if (!certificate) {
    return Failed(context, 0x80092002, "-2146885630 CRYPT_E_BAD_ENCODE",
                  "An error occurred during encode or decode operation.");
  }
  std::string text = ConsoleText(store->first) + " \"" + store->second + "\"\r\n";
  text += "Signature matches Public Key\r\n";
  const std::string subject = ConsoleText(certificate->commonName);
  // A duplicate still completes successfully with exit code 0.
  if (AddToStore(context.GetMachine().Folder(), store->first, *certificate)) {
    text += "Certificate \"" + subject + "\" added to store.\r\n";
  } else {
    text += "Certificate \"" + subject + "\" already in store.\r\n";
  }
  context.Out(text + "CertUtil: -addstore command completed successfully.\r\n");
  return 0;
}

}  // namespace sim
