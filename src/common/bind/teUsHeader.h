/*
 * Reaches the one entry point of teUser.so, which stays null until teUsHeader.binding is bound.
 */
#pragma once
// Binding unit of teUser (user manager).
#include "bind/entries.h"
#include "vn/loader.h"

struct TeUsHeader {
    vn::entry::ShowUserManager ShowUserManager = nullptr;
    vn::LibraryBinding binding{"teUser.so", {
        {"ShowUserManager", reinterpret_cast<void **>(&ShowUserManager)},
    }};
};
inline TeUsHeader teUsHeader;
