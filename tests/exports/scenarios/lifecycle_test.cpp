// What loading and unloading the library does: it builds its objects and
// nothing else, and unloading takes it out of the process again.
#include "exports_machine.h"

namespace exports_test {
namespace {

TEST(LibraryLoad, ScansNothingAndOpensNothing) {
  ASSERT_FALSE(LibraryMapped());
  test_support::TraceWindow window;
  {
    Library library;
    ASSERT_TRUE(library.Loaded());
    EXPECT_TRUE(window.Records().empty()) << window.Records().front().dump();
  }
  EXPECT_TRUE(window.Records().empty());
  // Unloaded for good: the next load starts from fresh objects.
  EXPECT_FALSE(LibraryMapped());
}

}  // namespace
}  // namespace exports_test
