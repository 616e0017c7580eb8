/* A source of the planted proxy driver that takes the kernel surface by the
   platform's folder name instead of <ntddk.h>: the contract reports it. */
#include <ddk/ntddk.h>

int PlantedDriver(void) { return 0; }
