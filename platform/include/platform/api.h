// What leaves libplatform: the Windows and MFC surface and the platform's own
// API declared in these headers carry PLATFORM_API; everything else in the
// library is hidden.
#pragma once

#define PLATFORM_API __attribute__((visibility("default")))
