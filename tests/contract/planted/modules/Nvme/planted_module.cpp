// A source of the planted device library that reaches into the simulator and
// into the platform's inner MFC folder: the contract reports both.
#include "mfc/wnd.h"
#include "sim/machine.h"

int PlantedModule() { return 0; }
