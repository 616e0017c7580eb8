// schtasks: /create, /query and /delete of the machine's scheduled tasks,
// with the texts Windows prints. Tasks live in state/tasks.json.
#include <map>
#include <optional>

#include "common/names.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "sim/programs.h"
#include "state_document.h"
#include "tool_table.h"

namespace sim {
namespace {

using nlohmann::json;

std::filesystem::path TasksFile(const std::filesystem::path& machineFolder) {
  return machineFolder / "state" / "tasks.json";
}

std::string Utf8(std::wstring_view text) { return platform::ToUtf8(text); }

std::wstring Upper(std::wstring_view text) { return FoldedName(text); }

// The parsed command line. verb is set only when the first argument is a verb, values holds each
// valued option's next argument under the upper-cased option name, and bad keeps the first
// unrecognized argument in its original spelling.
struct Options {
  std::wstring verb;                            // "/CREATE", ...
  std::map<std::wstring, std::wstring> values;  // "/TN" -> text
  bool force = false;
  std::wstring bad;  // the first option not understood
};

// Each argument is case-folded and a leading '-' becomes '/', so "-tn" matches "/TN". A verb later
// than the first argument is not taken as a verb. A valued option consumes the next argument
// whatever it looks like, so "/TN /F" stores "/F" as the name.
Options ParseOptions(const std::vector<std::wstring>& arguments) {
  static const std::vector<std::wstring> kValued = {L"/TN", L"/TR", L"/SC", L"/RL",   L"/RU",
                                                    L"/RP", L"/ST", L"/SD", L"/MO",   L"/S",
                                                    L"/U",  L"/P",  L"/FO", L"/DELAY"};
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::wstring name = Upper(arguments[i]);
    if (!name.empty() && name[0] == L'-') name[0] = L'/';
    if (i == 0 && (name == L"/CREATE" || name == L"/QUERY" || name == L"/DELETE")) {
      options.verb = name;
    } else if (name == L"/F") {
      options.force = true;
    } else if (std::find(kValued.begin(), kValued.end(), name) != kValued.end() &&
               i + 1 < arguments.size()) {
      // The ++i skips the consumed value. It is stored unfolded, so the task name keeps its case.
      options.values[name] = arguments[++i];
    } else if (options.bad.empty()) {
      options.bad = arguments[i];
    }
  }
  return options;
}

std::optional<std::wstring> Value(const Options& options, const std::wstring& name) {
  auto it = options.values.find(name);
  if (it == options.values.end()) return std::nullopt;
  return it->second;
}

DWORD Fail(const ProgramContext& context, std::string_view text) {
  context.Err(std::string("ERROR: ") + std::string(text) + "\r\n");
  return 1;
}

// verb carries its trailing space ("/CREATE "), so the hint reads "SCHTASKS /CREATE /?". An empty
// verb gives "SCHTASKS /?".
DWORD Usage(const ProgramContext& context, std::string_view text, std::string_view verb) {
  context.Err("ERROR: " + std::string(text) + "\r\nType \"SCHTASKS " + std::string(verb) +
              "/?\" for usage.\r\n");
  return 1;
}

// Only pads; longer text is not cut. A name of 50 characters therefore shifts that row's later
// columns right.
std::string Column(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

DWORD Create(const ProgramContext& context, const Options& options) {
  // The options are checked in this order and only the first missing one is reported, lower-cased,
  // e.g. "'/tn'".
  for (const wchar_t* mandatory : {L"/TN", L"/TR", L"/SC"}) {
    if (!Value(options, mandatory)) {
      return Usage(
          context,
          "Invalid syntax. Mandatory option '" + Utf8(LowerCase(mandatory)) + "' is missing.",
          "/CREATE ");
    }
  }
  // The schedule is validated and stored upper-cased.
  const std::wstring schedule = Upper(*Value(options, L"/SC"));
  static const std::vector<std::wstring> kSchedules = {L"MINUTE",  L"HOURLY",  L"DAILY",
                                                       L"WEEKLY",  L"MONTHLY", L"ONCE",
                                                       L"ONSTART", L"ONLOGON", L"ONIDLE"};
  if (std::find(kSchedules.begin(), kSchedules.end(), schedule) == kSchedules.end()) {
    return Usage(context, "Invalid Schedule Type specified.", "/CREATE ");
  }
  // Without /RL the run level is LIMITED.
  const std::wstring runLevel = Upper(Value(options, L"/RL").value_or(L"LIMITED"));
  if (runLevel != L"LIMITED" && runLevel != L"HIGHEST") {
    return Usage(context, "Invalid value specified for /RL option.", "/CREATE ");
  }
  const std::wstring name = *Value(options, L"/TN");
  bool existed = false;
  const bool written =
      UpdateStateDocument(TasksFile(context.GetMachine().Folder()), [&](json& document) {
        // A missing or non-object "tasks" member is replaced with an empty object before use.
        json& tasks = document["tasks"];
        if (!tasks.is_object()) tasks = json::object();
        // Tasks are keyed by the upper-cased name, so "Backup" and "BACKUP" are the same task.
        const std::string key = Utf8(Upper(name));
        existed = tasks.contains(key);
        // Returning false leaves the file unwritten, yet UpdateStateDocument still reports true.
        // The existed flag therefore decides the message below.
        if (existed && !options.force) return false;
        tasks[key] = {{"name", Utf8(name)},
                      {"command", Utf8(*Value(options, L"/TR"))},
                      {"schedule", Utf8(schedule)},
                      {"run_level", Utf8(runLevel)}};
        return true;
      });
  // written is false only when the lock or the write fails.
  if (!written) return Fail(context, "Access is denied.");
  if (existed && !options.force) {
    return Fail(context, "Cannot create a file when that file already exists.");
  }
  context.Out("SUCCESS: The scheduled task \"" + Utf8(name) +
              "\" has successfully been created.\r\n");
  return 0;
}

// Filters by /TN case-insensitively. Without /TN every task is listed, and with none only the
// header prints. Next Run Time and Status are the fixed texts "N/A" and "Ready".
DWORD Query(const ProgramContext& context, const Options& options) {
  const auto tasks = RegisteredTasks(context.GetMachine().Folder());
  std::vector<ScheduledTask> shown;
  const auto name = Value(options, L"/TN");
  for (const ScheduledTask& task : tasks) {
    if (!name || Upper(task.name) == Upper(*name)) shown.push_back(task);
  }
  // An empty result is an error only when a name was asked for.
  if (name && shown.empty()) return Fail(context, "The system cannot find the file specified.");
  std::string text = "\r\nFolder: \\\r\n";
  // Header widths 41/23/15 match the '=' bars of 40/22/15 plus one separating space each.
  text += Column("TaskName", 41) + Column("Next Run Time", 23) + Column("Status", 15) + "\r\n";
  text += std::string(40, '=') + " " + std::string(22, '=') + " " + std::string(15, '=') + "\r\n";
  for (const ScheduledTask& task : shown) {
    text += Column(Utf8(task.name), 41) + Column("N/A", 23) + Column("Ready", 15) + "\r\n";
  }
  context.Out(text);
  return 0;
}

DWORD Delete(const ProgramContext& context, const Options& options) {
  const auto name = Value(options, L"/TN");
  if (!name) {
    return Usage(context, "Invalid syntax. Mandatory option '/tn' is missing.", "/DELETE ");
  }
  const std::string key = Utf8(Upper(*name));
  // This first read is unlocked and only checks existence before the prompt. The removal below
  // checks again under the lock.
  const auto tasks = ReadStateDocument(TasksFile(context.GetMachine().Folder()));
  if (!tasks.contains("tasks") || !tasks["tasks"].contains(key)) {
    return Fail(context, "The system cannot find the file specified.");
  }
  if (!options.force) {
    context.Out("WARNING: Are you sure you want to remove the task \"" + Utf8(*name) +
                "\" (Y/N)? ");
    std::string answer;
    // Only a line of exactly "y" or "Y" proceeds. End of input or any other answer cancels with
    // exit code 0.
    if (!context.ReadLine(&answer) || (answer != "y" && answer != "Y")) {
      context.Out("\r\n");
      return 0;
    }
  }
  bool removed = false;
  UpdateStateDocument(TasksFile(context.GetMachine().Folder()), [&](json& document) {
    // erase on a JSON object returns the count removed. If the task vanished since the first read,
    // nothing is written and the error below is printed.
    removed = document.contains("tasks") && document["tasks"].erase(key) > 0;
    return removed;
  });
  if (!removed) return Fail(context, "The system cannot find the file specified.");
  context.Out("SUCCESS: The scheduled task \"" + Utf8(*name) + "\" was successfully deleted.\r\n");
  return 0;
}

}  // namespace

// nlohmann::json keeps object keys sorted, so tasks come back ordered by upper-cased name. A task
// without "name" uses its key.
std::vector<ScheduledTask> RegisteredTasks(const std::filesystem::path& machineFolder) {
  std::vector<ScheduledTask> tasks;
  const json document = ReadStateDocument(TasksFile(machineFolder));
  // A file without a "tasks" object reads as no tasks.
  if (!document.contains("tasks") || !document["tasks"].is_object()) return tasks;
  for (const auto& [key, task] : document["tasks"].items()) {
    tasks.push_back({platform::FromUtf8(task.value("name", key)),
                     platform::FromUtf8(task.value("command", "")),
                     platform::FromUtf8(task.value("schedule", "")),
                     platform::FromUtf8(task.value("run_level", ""))});
  }
  return tasks;
}

DWORD RunSchtasks(const ProgramContext& context) {
  const Options options = ParseOptions(context.Arguments());
  // No verb in first position: the message names the first bad argument, or is plain "Invalid
  // syntax." when there was none.
  if (options.verb.empty()) {
    return Usage(context,
                 options.bad.empty() ? "Invalid syntax."
                                     : "Invalid argument/option - '" + Utf8(options.bad) + "'.",
                 "");
  }
  const std::string verb = Utf8(options.verb) + " ";
  if (!options.bad.empty()) {
    return Usage(context, "Invalid argument/option - '" + Utf8(options.bad) + "'.", verb);
  }
  if (options.verb == L"/CREATE") return Create(context, options);
  if (options.verb == L"/QUERY") return Query(context, options);
  // The verb can only be one of the three, so the remaining case is /DELETE.
  return Delete(context, options);
}

}  // namespace sim
