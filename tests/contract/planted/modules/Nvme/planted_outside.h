// A header of the planted device library, found beside its source.
#pragma once

inline constexpr int kPlantedOutsideId = 2;
