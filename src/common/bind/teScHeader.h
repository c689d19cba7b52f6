/*
 * Puts the login, permission, event log, cipher and password functions of teSecurity.so behind
 * pointers in the shared teScHeader object, filled when its binding is bound. The event log
 * benchmark shows the order: it binds teDaHeader and teScHeader, checks ConnectDB and ShowEventLog
 * for null, connects, and only then opens the log window.
 */
#pragma once
// Binding unit of teSecurity (login state, permissions, event log, cipher,
// password hashing and policy).
#include "bind/entries.h"
#include "vn/loader.h"

struct TeScHeader {
    vn::entry::ShowLogin ShowLogin = nullptr;
    vn::entry::Logout Logout = nullptr;
    vn::entry::ShowChangePassword ShowChangePassword = nullptr;
    vn::entry::NewEvent NewEvent = nullptr;
    vn::entry::ShowEventLog ShowEventLog = nullptr;
    vn::entry::Encrypt Encrypt = nullptr;
    vn::entry::Decrypt Decrypt = nullptr;
    vn::entry::ShowPermission ShowPermission = nullptr;
    vn::entry::CheckFeatureAccess CheckFeatureAccess = nullptr;
    vn::entry::GetSessionUserID GetSessionUserID = nullptr;
    // An empty result means opposite things here and in PasswordPolicyProblem: from this one it is
    // a failure and must not be stored, from the other it means the password is acceptable.
    vn::entry::HashPassword HashPassword = nullptr;
    vn::entry::PasswordPolicyProblem PasswordPolicyProblem = nullptr;

    vn::LibraryBinding binding{"teSecurity.so", {
        {"ShowLogin", reinterpret_cast<void **>(&ShowLogin)},
        {"Logout", reinterpret_cast<void **>(&Logout)},
        {"ShowChangePassword", reinterpret_cast<void **>(&ShowChangePassword)},
        {"NewEvent", reinterpret_cast<void **>(&NewEvent)},
        {"ShowEventLog", reinterpret_cast<void **>(&ShowEventLog)},
        {"Encrypt", reinterpret_cast<void **>(&Encrypt)},
        {"Decrypt", reinterpret_cast<void **>(&Decrypt)},
        {"ShowPermission", reinterpret_cast<void **>(&ShowPermission)},
        {"CheckFeatureAccess", reinterpret_cast<void **>(&CheckFeatureAccess)},
        {"GetSessionUserID", reinterpret_cast<void **>(&GetSessionUserID)},
        {"HashPassword", reinterpret_cast<void **>(&HashPassword)},
        {"PasswordPolicyProblem", reinterpret_cast<void **>(&PasswordPolicyProblem)},
    }};
};
inline TeScHeader teScHeader;
