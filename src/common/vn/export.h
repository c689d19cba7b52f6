#pragma once
// Symbols of the shared core library and the extern "C" entry points of
// module libraries are the only ones visible outside their file.
#define VN_EXPORT __attribute__((visibility("default")))
#define VN_ENTRY extern "C" VN_EXPORT
