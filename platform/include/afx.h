// MFC's core header: a list of the MFC pieces the system uses.
#pragma once

#include "afxcoll.h"
#include "afxfile.h"
#include "afxstr.h"
#include "afxtime.h"
#include "windows.h"
