// The basic Windows types (BYTE, WORD, DWORD, BOOL, HANDLE, ...), for a header
// that needs the types and nothing of the API.
#pragma once

#include "win/types.h"
