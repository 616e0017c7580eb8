// A header of the planted bridge library that takes the Windows types from
// the platform's inner folder instead of <windef.h>: the contract reports it.
#pragma once

#include "win/types.h"
