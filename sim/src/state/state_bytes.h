// A state part's values laid end to end as bytes, so that a part tells
// whether it changed by comparing a few hundred bytes, not by writing the
// text of its file on every request. A part lays out exactly the values its
// file holds, in a fixed order; texts and lists carry their length first,
// so two different states never give the same bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace sim {

class StateBytes {
 public:
  // Keeps the storage for the next layout.
  void Clear() { size_ = 0; }

  template <typename T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T> StateBytes& Add(T value) {
    Append(&value, sizeof(T));
    return *this;
  }
  StateBytes& Add(std::string_view text) {
    Add(static_cast<std::uint64_t>(text.size()));
    Append(text.data(), text.size());
    return *this;
  }
  StateBytes& Add(std::span<const unsigned char> bytes) {
    Add(static_cast<std::uint64_t>(bytes.size()));
    Append(bytes.data(), bytes.size());
    return *this;
  }
  // Whether there is a value, then the value.
  template <typename T>
  StateBytes& Add(const std::optional<T>& value) {
    Add(value.has_value());
    if (value) Add(*value);
    return *this;
  }

  bool operator==(const StateBytes& other) const {
    return size_ == other.size_ &&
           (size_ == 0 || std::memcmp(bytes_.data(), other.bytes_.data(), size_) == 0);
  }

 private:
  void Append(const void* data, std::size_t size) {
    if (size_ + size > bytes_.size()) bytes_.resize(std::max(2 * bytes_.size(), size_ + size));
    if (size != 0) std::memcpy(bytes_.data() + size_, data, size);
    size_ += size;
  }

  std::vector<unsigned char> bytes_;  // the first size_ are the state's
  std::size_t size_ = 0;
};

// A new change mark, never given before in this process.
[[nodiscard]] std::uint64_t NextChangeMark();

// A large run of bytes that a state part lays out by its change mark, not
// byte by byte: every change through Change() takes a new mark, so two
// equal marks hold equal bytes (a copy carries its mark along). Runs no
// one changed are all zeros and share mark 0.
template <std::size_t N>
class MarkedBytes {
 public:
  [[nodiscard]] const std::array<unsigned char, N>& Bytes() const { return bytes_; }
  // The bytes to change.
  [[nodiscard]] std::array<unsigned char, N>& Change() {
    mark_ = NextChangeMark();
    return bytes_;
  }
  [[nodiscard]] std::uint64_t Mark() const { return mark_; }

 private:
  std::array<unsigned char, N> bytes_{};
  std::uint64_t mark_ = 0;
};

// Where a large run of bytes changed since its part last saved it: one
// range that covers every change, so that the part writes those bytes and
// leaves the others, and tells that nothing changed without comparing.
class ChangedRange {
 public:
  void Note(std::size_t offset, std::size_t size) {
    if (size == 0) return;
    begin_ = Changed() ? std::min(begin_, offset) : offset;
    end_ = std::max(end_, offset + size);
  }
  [[nodiscard]] bool Changed() const { return end_ != 0; }
  [[nodiscard]] std::size_t Begin() const { return begin_; }
  [[nodiscard]] std::size_t End() const { return end_; }
  // The bytes were saved (or loaded): nothing changed since.
  void Clear() { begin_ = end_ = 0; }

 private:
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The bytes of a state as last saved (or loaded) beside a scratch copy for
// the comparison, whose storage is kept from one request to the next.
class SavedStateBytes {
 public:
  // Lays the state's values out (StateBytes::Add).
  using Lay = std::function<void(StateBytes&)>;

  explicit SavedStateBytes(Lay lay) : lay_(std::move(lay)) {}

  // Whether the state differs from the saved one.
  [[nodiscard]] bool Changed() {
    current_.Clear();
    lay_(current_);
    return current_ != saved_;
  }
  // The state as it is now becomes the saved one.
  void Mark() {
    saved_.Clear();
    lay_(saved_);
  }
  // Nothing is saved: the state counts as changed until the next Mark().
  void Forget() { saved_.Clear(); }

 private:
  Lay lay_;
  StateBytes saved_;
  StateBytes current_;
};

}  // namespace sim
