// The device library as another host uses it: loaded with dlopen and its
// functions bound by name, typed by their declarations. Each test loads it
// afresh, so the process-wide modes start cleared, and closes every slot
// before it unloads it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exports/QrxNvmeExport.h"
#include "trace_records.h"

namespace exports_test {

// Whether the program's machine is selected and ready (each test program
// defines it with its machine).
[[nodiscard]] bool MachineReady();

// A controller of the machine by its key, a disk by its number (0 when the
// machine has none).
[[nodiscard]] DEVINST ControllerOf(const std::string& key);
[[nodiscard]] DEVINST DiskByNumber(int number);

// The library, loaded for the life of the object.
class Library {
 public:
  Library();
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  [[nodiscard]] bool Loaded() const { return handle_ != nullptr; }
  // The export `name`; the test stops when the library lacks it.
  template <typename Function>
  [[nodiscard]] Function Get(const char* name) const {
    return reinterpret_cast<Function>(Symbol(name));
  }

 private:
  [[nodiscard]] void* Symbol(const char* name) const;
  void* handle_;
};

// Whether the library file is mapped in the process at the moment.
[[nodiscard]] bool LibraryMapped();

// A test with the library freshly loaded, the faults cleared and the trace
// marked. QRX(Name) is the export Name.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Mark() { window_.MoveToEnd(); }
  // The io records sent since the mark to devices whose trace name starts
  // with `devicePrefix`.
  [[nodiscard]] std::vector<nlohmann::json> Requests(const std::string& devicePrefix) const;
  // The NVMe commands among them, as the trace decoded them.
  [[nodiscard]] std::vector<nlohmann::json> Commands(const std::string& devicePrefix) const;
  // The CDBs (upper-case hex) among them.
  [[nodiscard]] std::vector<std::string> Cdbs(const std::string& devicePrefix) const;

  [[nodiscard]] const Library& library() const { return *library_; }

 private:
  std::unique_ptr<Library> library_;
  test_support::TraceWindow window_;
};

#define QRX_OF(library, name) (library).Get<decltype(&::name)>(#name)
#define QRX(name) QRX_OF(library(), name)

// A command dword of a decoded command ("cdw10", as hex text or number).
[[nodiscard]] DWORD Field(const nlohmann::json& command, const char* field);

}  // namespace exports_test
