// cmd.exe /c: runs one command line as the command interpreter does, with
// the built-in echo, set, type, ver and exit, pipes, redirections and the
// programs it finds in its folder and on PATH.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "cmd_parser.h"
#include "common/names.h"
#include "platform/path_map.h"
#include "platform/process_command_line.h"
#include "platform/text.h"
#include "tool_table.h"
#include "win/base.h"
#include "win/file.h"
#include "win/process.h"
#include "win/sync.h"

namespace sim {
namespace {

// Errorlevel for a first word that is neither a built-in nor a program found in the search.
constexpr DWORD kNotRecognized = 9009;

// A handle of cmd's that it closes when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { Close(); }
  // Moving leaves the source empty, so only one owner closes the handle; declaring moves also
  // removes copying.
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  [[nodiscard]] HANDLE Get() const { return handle_; }
  void Close() {
    // Null and INVALID_HANDLE_VALUE both mean no handle, so a failed open is never closed.
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A handle of cmd's own that children may inherit.
OwnedHandle Inheritable(const std::shared_ptr<platform::IoObject>& object) {
  // A missing stream yields an empty handle, which WriteText skips and children receive as null.
  if (!object) return {};
  HANDLE handle = platform::RegisterHandle(object);
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return OwnedHandle(handle);
}

void WriteText(HANDLE handle, const std::string& text) {
  DWORD done = 0;
  // Writes once, ignoring failures and short writes; a null handle or empty text writes nothing.
  if (handle != nullptr && !text.empty()) {
    (void)WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  }
}

// Runs one command line against cmd's own copy of the environment and its three standard handles.
// errorLevel_ carries each pipeline's result into the next joint test and is what RunLine returns.
class Interpreter {
 public:
  explicit Interpreter(const ProgramContext& context) : context_(context) {
    for (const std::wstring& entry : context.Start().environment) {
      // The search starts at index 1, so a leading '=' belongs to the name. Entries without '='
      // are dropped, and a later entry with the same folded name replaces an earlier one.
      const std::size_t equals = entry.find(L'=', 1);
      if (equals != std::wstring::npos) variables_[FoldedName(entry.substr(0, equals))] = entry;
    }
    std_[0] = Inheritable(context.Start().input);
    std_[1] = Inheritable(context.Start().output);
    std_[2] = Inheritable(context.Start().error);
  }

  DWORD RunLine(const std::wstring& text) {
    // Variables are expanded before parsing, so a value containing pipes or joints is parsed as
    // syntax.
    const std::wstring line =
        cmd::ExpandVariables(text, [&](const std::wstring& name) { return Variable(name); });
    std::string error;
    const auto pipelines = cmd::ParseLine(line, &error);
    if (!pipelines) {
      WriteText(std_[2].Get(), error);
      // A parse error runs nothing and returns 255.
      return 255;
    }
    for (const cmd::Pipeline& pipeline : *pipelines) {
      if (exited_) break;
      // Joints test the errorlevel left by the pipeline before: in "a && b || c", a failing a
      // skips b but runs c.
      if (pipeline.joint == cmd::Joint::IfSuccess && errorLevel_ != 0) continue;
      if (pipeline.joint == cmd::Joint::IfFailure && errorLevel_ == 0) continue;
      RunPipeline(pipeline);
    }
    return errorLevel_;
  }

  // A full Windows path of the program a command names, or nullopt.
  [[nodiscard]] std::optional<std::wstring> FindProgram(const std::wstring& name) const {
    std::vector<std::wstring> folders;
    // A name containing a separator or colon is tried only as given. Otherwise the current
    // directory comes first, then each non-empty PATH entry in order.
    if (name.find_first_of(L"\\/:") != std::wstring::npos) {
      folders.emplace_back();
    } else {
      folders.push_back(context_.Start().currentDirectory);
      const std::wstring path = Variable(L"PATH").value_or(L"");
      for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = std::min(path.find(L';', start), path.size());
        if (end > start) folders.push_back(path.substr(start, end - start));
        start = end + 1;
      }
    }
    // Each folder is tried with the bare name first, then with each PATHEXT extension in order:
    // "tool" in C:\bin tries C:\bin\tool, then C:\bin\tool.COM and so on. The first regular file
    // on the host wins.
    const std::wstring extensions = Variable(L"PATHEXT").value_or(L".COM;.EXE;.BAT;.CMD");
    for (const std::wstring& folder : folders) {
      const std::wstring base =
          folder.empty() ? context_.FullPath(name) : context_.FullPath(folder + L"\\" + name);
      std::vector<std::wstring> candidates = {base};
      for (std::size_t start = 0; start <= extensions.size();) {
        std::size_t end = std::min(extensions.find(L';', start), extensions.size());
        if (end > start) candidates.push_back(base + extensions.substr(start, end - start));
        start = end + 1;
      }
      for (const std::wstring& candidate : candidates) {
        DWORD ignored = 0;
        const auto host = platform::ToHostPath(candidate, &ignored);
        std::error_code ec;
        if (host && std::filesystem::is_regular_file(*host, ec)) return candidate;
      }
    }
    return std::nullopt;
  }

 private:
  [[nodiscard]] std::optional<std::wstring> Variable(const std::wstring& name) const {
    auto it = variables_.find(FoldedName(name));
    if (it == variables_.end()) return std::nullopt;
    // The value is everything after the name's '=' and may itself contain '='.
    return it->second.substr(it->second.find(L'=', 1) + 1);
  }

  [[nodiscard]] std::vector<wchar_t> EnvironmentBlock() const {
    // Entries go out in folded-name order, each NUL-terminated, with one more NUL closing the
    // block; this is how SET changes reach started programs.
    std::vector<wchar_t> block;
    for (const auto& [key, entry] : variables_) {
      block.insert(block.end(), entry.begin(), entry.end());
      block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
  }

  void RunPipeline(const cmd::Pipeline& pipeline) {
    std::vector<OwnedHandle> processes;
    OwnedHandle nextInput;
    DWORD lastResult = 0;
    for (std::size_t i = 0; i < pipeline.commands.size(); ++i) {
      // Input is cmd's for the first command and the previous pipe's read end after that; output
      // and error start as cmd's.
      HANDLE handles[3] = {i == 0 ? std_[0].Get() : nextInput.Get(), std_[1].Get(), std_[2].Get()};
      OwnedHandle pipeWrite;
      OwnedHandle pipeRead;
      // Every command but the last writes into a new inheritable pipe; if CreatePipe fails, that
      // command writes to cmd's output instead.
      if (i + 1 < pipeline.commands.size()) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (CreatePipe(&read, &write, &inherit, 0)) {
          pipeRead = OwnedHandle(read);
          pipeWrite = OwnedHandle(write);
          handles[1] = write;
        }
      }
      OwnedHandle process;
      lastResult = RunCommand(pipeline.commands[i], handles, &process);
      if (process.Get() != nullptr) processes.push_back(std::move(process));
      // Assigning also closes the previous read end, which the child just started has already
      // inherited.
      nextInput = std::move(pipeRead);  // our copy of the write end closes here
    }
    nextInput.Close();
    // All commands are started before any wait, so the stages run together; the errorlevel becomes
    // the exit code of the last started program.
    for (std::size_t i = 0; i < processes.size(); ++i) {
      WaitForSingleObject(processes[i].Get(), INFINITE);
      if (i + 1 == processes.size()) GetExitCodeProcess(processes[i].Get(), &lastResult);
    }
    // A pipeline with no commands leaves the errorlevel unchanged.
    if (!processes.empty() || !pipeline.commands.empty()) errorLevel_ = lastResult;
  }

  // Runs a built-in at once or starts a program (its handle in *process);
  // the command's result (a started program's comes from its end).
  DWORD RunCommand(const cmd::Command& command, HANDLE handles[3], OwnedHandle* process) {
    std::vector<OwnedHandle> opened;
    for (const cmd::Redirection& redirection : command.redirections) {
      // Redirections apply left to right on the working array. With "> out.txt 2>&1" both streams
      // go to out.txt, while "2>&1 > out.txt" leaves errors on the earlier output.
      if (redirection.duplicateOf >= 0) {
        handles[redirection.handle] = handles[redirection.duplicateOf];
        continue;
      }
      const std::wstring path = context_.FullPath(redirection.target);
      SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      // Input opens an existing file for reading. Output truncates or creates the file; with
      // append it opens or creates the file and then seeks to the end.
      HANDLE file =
          redirection.handle == 0
              ? CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, OPEN_EXISTING, 0, nullptr)
              : CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            redirection.append ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr);
      // A failed open stops the command before it runs, with errorlevel 1.
      if (file == INVALID_HANDLE_VALUE) {
        WriteText(handles[2], redirection.handle == 0
                                  ? "The system cannot find the file specified.\r\n"
                                  : "Access is denied.\r\n");
        return 1;
      }
      SetHandleInformation(file, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
      if (redirection.append) SetFilePointer(file, 0, nullptr, FILE_END);
      handles[redirection.handle] = file;
      // Opened files close when RunCommand returns; a started child keeps its inherited copies.
      opened.emplace_back(file);
    }
    const auto [word, rest] = cmd::SplitFirstWord(command.text);
    // A command with no words, such as one made only of redirections, leaves the errorlevel as it
    // was.
    if (word.empty()) return errorLevel_;
    const std::wstring verb = FoldedName(word);
    // Built-ins match the folded first word and write to the possibly redirected handles; they
    // start no process, so *process stays empty.
    if (verb == L"ECHO" || verb.rfind(L"ECHO.", 0) == 0) return Echo(word, rest, handles[1]);
    if (verb == L"EXIT") return Exit(rest);
    if (verb == L"SET") return Set(rest, handles[1]);
    if (verb == L"VER") {
      WriteText(handles[1], "\r\nMicrosoft Windows [Version 10.0.19045.2965]\r\n");
      return 0;
    }
    const auto program = FindProgram(word);
    if (!program) {
      WriteText(handles[2], "'" + ConsoleText(word) +
                                "' is not recognized as an internal or external command,\r\n"
                                "operable program or batch file.\r\n");
      return kNotRecognized;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    // CreateProcessW may write into its command-line buffer, so it gets a writable copy of the
    // whole command text, first word included.
    std::wstring line = command.text;
    std::vector<wchar_t> environment = EnvironmentBlock();
    PROCESS_INFORMATION started{};
    // Children inherit every inheritable handle, including the redirected files and pipe ends.
    if (!CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        context_.Start().currentDirectory.c_str(), &startup, &started)) {
      const DWORD error = GetLastError();
      WriteText(handles[2],
                error == ERROR_BAD_EXE_FORMAT
                    ? "This version of " + ConsoleText(*program) +
                          " is not compatible with the version of Windows you're running.\r\n"
                    : "The system cannot find the file specified.\r\n");
      // The system error code becomes the errorlevel.
      return error;
    }
    CloseHandle(started.hThread);
    *process = OwnedHandle(started.hProcess);
    return 0;
  }

  static DWORD Echo(const std::wstring& word, const std::wstring& rest, HANDLE out) {
    // "echo." prints an empty line; "echo text" the text after one blank.
    std::wstring text = word.size() > 4 ? word.substr(5) + rest
                        : rest.empty()  ? L""
                                        : rest.substr(1);
    // Bare "echo", or "echo" followed only by blanks, reports the echo state instead; "echo.hi"
    // prints "hi" and "echo hello" prints "hello".
    if (word.size() == 4 && rest.find_first_not_of(L" \t") == std::wstring::npos)
      text = L"ECHO is on.";
    WriteText(out, ConsoleText(text) + "\r\n");
    return 0;
  }

  DWORD Exit(const std::wstring& rest) {
    exited_ = true;
    const std::vector<std::wstring> words = platform::SplitCommandLine(rest);
    std::size_t at = !words.empty() && FoldedName(words[0]) == L"/B" ? 1 : 0;
    // An optional /B is skipped, and the next word is read as a decimal number: "exit /b 3" gives
    // 3, a non-number gives 0, and -1 becomes 0xFFFFFFFF.
    errorLevel_ =
        at < words.size() ? static_cast<DWORD>(std::wcstol(words[at].c_str(), nullptr, 10)) : 0;
    return errorLevel_;
  }

  DWORD Set(const std::wstring& rest, HANDLE out) {
    const std::size_t start = rest.find_first_not_of(L" \t");
    const std::size_t equals = rest.find(L'=');
    // Without a name or an '=', every variable is listed in folded-name order; "set PATH" lists
    // all of them, not just PATH.
    if (start == std::wstring::npos || equals == std::wstring::npos) {
      std::string listing;
      for (const auto& [key, entry] : variables_) listing += ConsoleText(entry) + "\r\n";
      WriteText(out, listing);
      return 0;
    }
    const std::wstring name = rest.substr(start, equals - start);
    // The name runs from the first non-blank to the '=' and keeps its spelling; an empty value
    // still defines the variable.
    variables_[FoldedName(name)] = name + L"=" + rest.substr(equals + 1);
    return 0;
  }

  const ProgramContext& context_;
  std::map<std::wstring, std::wstring> variables_;  // folded name -> "Name=value"
  // cmd's input, output and error, in that order, as inheritable handles.
  OwnedHandle std_[3];
  DWORD errorLevel_ = 0;
  // Set by exit; RunLine checks it before each pipeline, so nothing after exit on the line runs.
  bool exited_ = false;
};

}  // namespace

DWORD RunCmd(const ProgramContext& context) {
  std::wstring rest(context.ArgumentText());
  // Cleared by /S, which then strips only the first and the last quote.
  bool keepQuotesRule = true;
  while (true) {
    const std::size_t at = rest.find_first_not_of(L" \t");
    // Without /C or /K there is no command, and cmd returns 0.
    if (at == std::wstring::npos || rest[at] != L'/' || at + 1 >= rest.size()) return 0;
    const wchar_t option = static_cast<wchar_t>(std::towupper(rest[at + 1]));
    rest.erase(0, at + 2);
    if (option == L'S') keepQuotesRule = false;
    // /K is handled like /C: the rest of the line runs once.
    if (option == L'C' || option == L'K') break;
    // Other switches (/Q, /D, /A, /U, /E:ON, ...) change nothing here.
    const std::size_t end = rest.find_first_of(L" \t/");
    // Drops the rest of any other switch up to the next blank or slash, so "/Q/C dir" still
    // reaches /C.
    rest.erase(0, end == std::wstring::npos ? rest.size() : end);
  }
  // Created before quote handling because the quote rule asks FindProgram whether a quoted name
  // exists.
  Interpreter interpreter(context);
  const std::size_t start = rest.find_first_not_of(L" \t");
  rest.erase(0, start == std::wstring::npos ? rest.size() : start);
  if (keepQuotesRule) {
    rest = cmd::StripOuterQuotes(
        rest, [&](const std::wstring& name) { return interpreter.FindProgram(name).has_value(); });
  } else if (!rest.empty() && rest.front() == L'"') {
    rest.erase(0, 1);
    if (const std::size_t last = rest.rfind(L'"'); last != std::wstring::npos) rest.erase(last, 1);
  }
  return interpreter.RunLine(rest);
}

}  // namespace sim
