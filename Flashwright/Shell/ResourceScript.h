// The program's resource script (Flashwright.rc): its dialog templates, icons
// and strings.
#pragma once

// Registers the script once; the application object and the dialog call it
// before they look up a resource.
void RegisterFlashwrightResources();
