/*
 * Storage for the three critical sections that EngineLocks.h declares.
 */
#include "EngineLocks.h"

CRITICAL_SECTION SerialNumLock;
CRITICAL_SECTION FlashDetectLock;
CRITICAL_SECTION TraceDataLock;
