/*
 * Gives a std::function<bool()> a name that can be read back from it, and writes spans of machine
 * time for failure messages.
 */
#include "run_wait.h"

#include <utility>

namespace road_test {
namespace {

// What Named keeps in the std::function, where NameOf finds it again.
struct NamedState {
  std::string name;
  std::function<bool()> state;
  // An empty state never holds.
  bool operator()() const { return state && state(); }
};

}  // namespace

std::function<bool()> Named(std::string name, std::function<bool()> state) {
  return NamedState{std::move(name), std::move(state)};
}

std::string NameOf(const std::function<bool()>& state) {
  // The name is found only while the function holds the NamedState itself; wrapping it in another
  // callable loses the name.
  const NamedState* named = state.target<NamedState>();
  return named != nullptr ? named->name : std::string();
}

std::string MachineSpan(std::chrono::milliseconds span) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  // Below two minutes, whole minutes fall through to seconds, so 1 min gives "60 s". The casts
  // truncate, so 1500 ms gives "1 s".
  if (span >= minutes(2) && span % minutes(1) == minutes(0)) {
    return std::to_string(std::chrono::duration_cast<minutes>(span).count()) + " min";
  }
  if (span >= seconds(1)) {
    return std::to_string(std::chrono::duration_cast<seconds>(span).count()) + " s";
  }
  return std::to_string(span.count()) + " ms";
}

}  // namespace road_test
