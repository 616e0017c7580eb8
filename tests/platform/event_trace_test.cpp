// The event provider surface: registration and writes in Windows' order of
// checks, and a library-call event as the machine's trace records it.
#include <evntprov.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/machine_hooks.h"
#include "trace_records.h"

namespace {

// Every registration in these tests uses this ID; registering it a second time gives a distinct
// handle, as AnUnregisteredHandleWritesNoMore checks.
constexpr GUID kProvider = {
    0x0b3c5e21, 0x7d4a, 0x4c19, {0x8e, 0x2f, 0x61, 0x05, 0x9a, 0xd7, 0x3b, 0x44}};
constexpr EVENT_DESCRIPTOR kEvent = {1, 0, 0, 4, 0, 0, 0};

class EventTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::EnsureMachineLoaded();
    ASSERT_EQ(EventRegister(&kProvider, nullptr, nullptr, &handle_), ERROR_SUCCESS);
    ASSERT_NE(handle_, REGHANDLE{0});
  }
  void TearDown() override { (void)EventUnregister(handle_); }

  REGHANDLE handle_ = 0;
};

// The four descriptors point into this object's own members, so they are valid only while it
// lives, and a copy would still point at the original's strings.
struct Fields {
  std::string library = "Lib";
  std::string function = "LibOpen";
  std::string arguments = "[3,\"x\"]";
  INT result = -5;
  EVENT_DATA_DESCRIPTOR data[4] = {};

  Fields() {
    // Library and function are counted without a terminator.
    EventDataDescCreate(&data[0], library.data(), static_cast<ULONG>(library.size()));
    EventDataDescCreate(&data[1], function.data(), static_cast<ULONG>(function.size()));
    // A counted terminator is not part of the text.
    EventDataDescCreate(&data[2], arguments.c_str(), static_cast<ULONG>(arguments.size() + 1));
    EventDataDescCreate(&data[3], &result, sizeof result);
  }
};

TEST_F(EventTraceTest, RegisterRefusesAMissingIdOrHandle) {
  REGHANDLE handle = 0;
  EXPECT_EQ(EventRegister(nullptr, nullptr, nullptr, &handle), ULONG{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(EventRegister(&kProvider, nullptr, nullptr, nullptr), ULONG{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(handle, REGHANDLE{0});
}

TEST_F(EventTraceTest, WriteChecksTheHandleFirstThenTheData) {
  Fields fields;
  // Four bytes are claimed but the pointer is null.
  EVENT_DATA_DESCRIPTOR unset = {0, 4, 0};
  struct Case {
    const char* name;
    REGHANDLE handle;
    PCEVENT_DESCRIPTOR descriptor;
    ULONG count;
    PEVENT_DATA_DESCRIPTOR data;
    ULONG expected;
  };
  // The first case also has a null descriptor and data, yet it expects ERROR_INVALID_HANDLE, so
  // the handle is checked before anything else.
  const Case cases[] = {
      {"unregistered handle", handle_ + 1000, nullptr, 4, nullptr, ERROR_INVALID_HANDLE},
      {"handle zero", 0, &kEvent, 4, fields.data, ERROR_INVALID_HANDLE},
      {"no descriptor", handle_, nullptr, 4, fields.data, ERROR_INVALID_PARAMETER},
      {"count without data", handle_, &kEvent, 4, nullptr, ERROR_INVALID_PARAMETER},
      {"too many fields", handle_, &kEvent, MAX_EVENT_DATA_DESCRIPTORS + 1, fields.data,
       ERROR_INVALID_PARAMETER},
      {"field without bytes", handle_, &kEvent, 1, &unset, ERROR_INVALID_PARAMETER},
      {"no fields", handle_, &kEvent, 0, nullptr, ERROR_SUCCESS},
      {"library call", handle_, &kEvent, 4, fields.data, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EventWrite(c.handle, c.descriptor, c.count, c.data), c.expected) << c.name;
  }
}

TEST_F(EventTraceTest, ALibraryCallEventIsRecordedInTheTrace) {
  Fields fields;
  test_support::TraceWindow window;
  ASSERT_EQ(EventWrite(handle_, &kEvent, 4, fields.data), ULONG{ERROR_SUCCESS});
  // Three fields are no library call: written to nobody.
  ASSERT_EQ(EventWrite(handle_, &kEvent, 3, fields.data), ULONG{ERROR_SUCCESS});
  std::vector<nlohmann::json> calls;
  for (const nlohmann::json& record : window.Records()) {
    if (record.value("type", "") == "library-call") calls.push_back(record);
  }
  // Exactly one record: the three-field write left none.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["library"], "Lib");
  EXPECT_EQ(calls[0]["function"], "LibOpen");
  // Compared as parsed JSON, so spacing in the text does not matter.
  EXPECT_EQ(calls[0]["arguments"], nlohmann::json::parse("[3,\"x\"]"));
  EXPECT_EQ(calls[0]["result"], -5);
}

TEST_F(EventTraceTest, AnUnregisteredHandleWritesNoMore) {
  REGHANDLE other = 0;
  ASSERT_EQ(EventRegister(&kProvider, nullptr, nullptr, &other), ULONG{ERROR_SUCCESS});
  EXPECT_NE(other, handle_);
  EXPECT_EQ(EventUnregister(other), ULONG{ERROR_SUCCESS});
  // A second unregister fails with ERROR_INVALID_HANDLE.
  EXPECT_EQ(EventUnregister(other), ULONG{ERROR_INVALID_HANDLE});
  Fields fields;
  EXPECT_EQ(EventWrite(other, &kEvent, 4, fields.data), ULONG{ERROR_INVALID_HANDLE});
}

}  // namespace
