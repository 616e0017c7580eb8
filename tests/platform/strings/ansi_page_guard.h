// Sets the machine's ANSI code page for one test and restores 1252 after it.
#pragma once

#include "platform/text.h"

class AnsiPageGuard {
 public:
  explicit AnsiPageGuard(UINT page) { ok_ = platform::SetAnsiCodePage(page); }
  ~AnsiPageGuard() { (void)platform::SetAnsiCodePage(1252); }
  AnsiPageGuard(const AnsiPageGuard&) = delete;
  AnsiPageGuard& operator=(const AnsiPageGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};
