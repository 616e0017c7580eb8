// The definitions this library stands in front of: the next loaded object's
// symbol of the same name (normally libc's).
#pragma once

#include <dlfcn.h>

namespace devnodes {

template <typename Function>
[[nodiscard]] Function* NextSymbol(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace devnodes
