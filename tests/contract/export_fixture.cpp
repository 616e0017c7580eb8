// A shared library for the export-list check itself: two QRX_EXPORT
// functions, of which its export list names only QrxFixtureListed, and one
// hidden function.
#include "common/QrxExport.h"

QRX_EXPORT int QrxFixtureListed(int value);
QRX_EXPORT int QrxFixtureUnlisted(int value);
int QrxFixtureHidden(int value);

namespace {
int g_calls = 0;
}  // namespace

QRX_EXPORT int QrxFixtureListed(int value) { return value + ++g_calls; }

// Marked for export but not on the list: the version script keeps it local.
QRX_EXPORT int QrxFixtureUnlisted(int value) { return value - ++g_calls; }

int QrxFixtureHidden(int value) { return value * ++g_calls; }
