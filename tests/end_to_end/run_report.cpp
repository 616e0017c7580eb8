#include "run_report.h"

#include <map>
#include <sstream>
#include <vector>

#include "road_machine.h"

namespace road_test {
namespace {

// How many of the last lines the report repeats, and how much of each.
constexpr std::size_t kLastLines = 12;
constexpr std::size_t kLineChars = 240;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text each label shows last, by its ID, from the lines the platform
// writes when a label's text changes: Label <id>: "<text>". It writes none
// for a label emptied, which keeps its last text here.
std::map<int, std::string> LabelTexts(const std::vector<std::string>& lines) {
  std::map<int, std::string> labels;
  const std::string head = "Label ";
  for (const std::string& line : lines) {
    if (line.rfind(head, 0) != 0) continue;
    std::size_t end = 0;
    int id = 0;
    try {
      id = std::stoi(line.substr(head.size()), &end);
    } catch (const std::exception&) {
      continue;
    }
    const std::size_t text = head.size() + end;
    if (line.compare(text, 2, ": ") != 0) continue;
    labels[id] = line.substr(text + 2);
  }
  return labels;
}

// A box's text on one line of the report.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string Shortened(const std::string& line) {
  return line.size() <= kLineChars ? line : line.substr(0, kLineChars) + " ...";
}

}  // namespace

std::string WhatTheProgramShows(const std::string& debugOutput) {
  const std::vector<std::string> lines = Lines(debugOutput);
  std::ostringstream report;
  const std::vector<AskedBox> boxes = AskedBoxes(debugOutput);
  if (boxes.empty()) {
    report << "It asked no message box.\n";
  } else {
    report << "Its message boxes:\n";
    for (const AskedBox& box : boxes) {
      report << "  \"" << box.caption << "\": \"" << Escaped(box.text) << "\" -> " << box.answer
             << "\n";
    }
  }
  const std::map<int, std::string> labels = LabelTexts(lines);
  if (labels.empty()) {
    report << "Its labels show nothing.\n";
  } else {
    report << "Its labels show:\n";
    for (const auto& [id, text] : labels) report << "  " << id << ": " << text << "\n";
  }
  if (lines.empty()) {
    report << "It wrote no debugger output.\n";
  } else {
    report << "The last lines of its debugger output:\n";
    const std::size_t first = lines.size() > kLastLines ? lines.size() - kLastLines : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
      report << "  " << Shortened(lines[i]) << "\n";
    }
  }
  return report.str();
}

}  // namespace road_test
