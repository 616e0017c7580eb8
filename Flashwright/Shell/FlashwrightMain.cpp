// The one application object of the program.
#include "FlashwrightApp.h"

CFlashwrightApp theApp;
