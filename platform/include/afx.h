// MFC's core header: a list of the MFC pieces the system uses.
#pragma once

#include "windows.h"
#include "afxstr.h"
#include "afxcoll.h"
#include "afxfile.h"
#include "afxtime.h"
