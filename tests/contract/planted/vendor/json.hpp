// A header of an outside library copied beside the planted system folders.
#pragma once

inline constexpr int kVendorJsonId = 3;
