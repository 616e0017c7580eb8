/*
 * Judges whether a command succeeded from its printed text, with "success" outranking "error".
 */
#include "CommandOutput.h"

#include <algorithm>
#include <cctype>

bool CommandOutputCountsAsSuccess(const std::string& output) {
  if (output.empty()) return false;
  std::string lower = output;
  // Each character goes through unsigned char so bytes above 0x7F stay valid input for tolower.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  if (lower.find("success") != std::string::npos) return true;
  return lower.find("error") == std::string::npos;
}
