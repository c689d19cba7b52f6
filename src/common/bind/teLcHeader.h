#pragma once
// Binding unit of the localisation library (teLocale + language code).
#include "bind/entries.h"
#include "vn/loader.h"

struct TeLcHeader {
    vn::entry::GetResStr GetResStr = nullptr;
    vn::LibraryBinding binding{"teLocaleEN.so", {
        {"GetResStr", reinterpret_cast<void **>(&GetResStr)},
    }};
    // The localised text, or the source text itself when the library is missing.
    QString res(const QString &source) const { return GetResStr ? GetResStr(source) : source; }
};
inline TeLcHeader teLcHeader;
