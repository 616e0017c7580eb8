// The one way a function leaves the device library: a plain C export with
// default visibility, whose name is on the library's export list
// (exports/QrxNvmed.exports). Everything else in the library is hidden.
#pragma once

#define QRX_EXPORT extern "C" __attribute__((visibility("default")))
