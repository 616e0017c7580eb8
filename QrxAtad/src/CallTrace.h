// Every export reports its call to the machine's trace: the function, its
// arguments in order (numbers as numbers, a buffer as {"bytes": n}, absent
// pointers as null, texts as texts) and its result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace qrxatad {

// A caller's buffer of a known size.
struct Bytes {
  const void* data;
  std::uint64_t size;
};
// A caller's pointer whose size the call does not say.
struct Pointer {
  const void* data;
};
// A text argument.
struct Text {
  std::string_view text;
};

void AppendArgument(std::string& out, Bytes value);
void AppendArgument(std::string& out, Pointer value);
void AppendArgument(std::string& out, Text value);
void AppendSigned(std::string& out, long long value);
void AppendUnsigned(std::string& out, unsigned long long value);

template <typename T>
void AppendArgument(std::string& out, T value) requires std::is_integral_v<T> {
  if constexpr (std::is_signed_v<T>) {
    AppendSigned(out, value);
  } else {
    AppendUnsigned(out, value);
  }
}

void Record(std::string_view function, const std::string& arguments, int result);

// Records the call and hands its result back.
template <typename... Args>
int Traced(std::string_view function, int result, Args... args) {
  std::string arguments = "[";
  bool first = true;
  ((arguments += first ? "" : ",", first = false, AppendArgument(arguments, args)), ...);
  arguments += "]";
  Record(function, arguments, result);
  return result;
}

}  // namespace qrxatad
