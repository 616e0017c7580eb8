// The step texts of a flow as tests write them down: each step's title
// numbered as the chain numbers it ("-- Step NN -- <title>  -> <result>"),
// and the texts a flow showed, taken from the debugger lines of the
// operation's SetDeviceInfo.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

// "-- Step NN -- " + each text, numbered from `first`.
[[nodiscard]] inline std::vector<std::string> NumberedSteps(int first,
                                                            const std::vector<std::string>& texts) {
  std::vector<std::string> numbered;
  numbered.reserve(texts.size());
  for (const std::string& each : texts) {
    char head[24];
    (void)std::snprintf(head, sizeof head, "-- Step %02d -- ", first++);
    numbered.push_back(head + each);
  }
  return numbered;
}

// The texts the first drive's operation showed, in order, from `lines`.
[[nodiscard]] inline std::vector<std::string> ShownTexts(const std::vector<std::string>& lines) {
  const std::string prefix = "MPTestOperation::SetDeviceInfo -> [Dut 0] ";
  std::vector<std::string> texts;
  for (const std::string& text : lines) {
    if (text.rfind(prefix, 0) == 0)
      texts.push_back(text.substr(prefix.size(), text.size() - prefix.size() - 1));
  }
  return texts;
}

}  // namespace test_support
