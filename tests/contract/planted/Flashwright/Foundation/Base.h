// A header of the planted program's foundation.
#pragma once

inline constexpr int kBaseId = 0;
