/*
 * Reaches the message, list text, settings and log functions of teGeneral.so through pointers that
 * are null until binding has looked them up by name. The shared teGnHeader object has to be bound
 * before the first call through it, because calling a pointer that is still null is undefined
 * behaviour.
 */
#pragma once
// Binding unit of teGeneral (messages, settings file, list texts).
#include "bind/entries.h"
#include "vn/loader.h"

struct TeGnHeader {
    vn::entry::CheckAlphaNum CheckAlphaNum = nullptr;
    vn::entry::ShowMsg ShowMsg = nullptr;
    vn::entry::SerializeArrayInt SerializeArrayInt = nullptr;
    vn::entry::SerializeArrayStr SerializeArrayStr = nullptr;
    // Unlike GetArrayStr this takes no separator, so a caller can't tell it which one
    // SerializeArrayInt was given.
    vn::entry::GetArrayInt GetArrayInt = nullptr;
    vn::entry::GetArrayStr GetArrayStr = nullptr;
    // The list is taken by non-const reference, so the call works on the caller's own list; pass a
    // copy to keep the original.
    vn::entry::RemoveArrayItemStr RemoveArrayItemStr = nullptr;
    vn::entry::RemoveArrayItemInt RemoveArrayItemInt = nullptr;
    vn::entry::RemoveArrayItemDbl RemoveArrayItemDbl = nullptr;
    vn::entry::GetInitSettingStr GetInitSettingStr = nullptr;
    vn::entry::GetInitSettingBool GetInitSettingBool = nullptr;
    vn::entry::SetInitSettingStr SetInitSettingStr = nullptr;
    vn::entry::SetInitSettingBool SetInitSettingBool = nullptr;
    vn::entry::AddLog AddLog = nullptr;
    vn::entry::VerboseAmount VerboseAmount = nullptr;

    // A new entry point needs three matching edits: its signature in entries.h, a null member
    // above and a row here. Without the row the member stays null even after a successful bind.
    vn::LibraryBinding binding{"teGeneral.so", {
        {"CheckAlphaNum", reinterpret_cast<void **>(&CheckAlphaNum)},
        {"ShowMsg", reinterpret_cast<void **>(&ShowMsg)},
        {"SerializeArrayInt", reinterpret_cast<void **>(&SerializeArrayInt)},
        {"SerializeArrayStr", reinterpret_cast<void **>(&SerializeArrayStr)},
        {"GetArrayInt", reinterpret_cast<void **>(&GetArrayInt)},
        {"GetArrayStr", reinterpret_cast<void **>(&GetArrayStr)},
        {"RemoveArrayItemStr", reinterpret_cast<void **>(&RemoveArrayItemStr)},
        {"RemoveArrayItemInt", reinterpret_cast<void **>(&RemoveArrayItemInt)},
        {"RemoveArrayItemDbl", reinterpret_cast<void **>(&RemoveArrayItemDbl)},
        {"GetInitSettingStr", reinterpret_cast<void **>(&GetInitSettingStr)},
        {"GetInitSettingBool", reinterpret_cast<void **>(&GetInitSettingBool)},
        {"SetInitSettingStr", reinterpret_cast<void **>(&SetInitSettingStr)},
        {"SetInitSettingBool", reinterpret_cast<void **>(&SetInitSettingBool)},
        {"AddLog", reinterpret_cast<void **>(&AddLog)},
        {"VerboseAmount", reinterpret_cast<void **>(&VerboseAmount)},
    }};
};
// One instance per program file (symbols are hidden per shared object).
inline TeGnHeader teGnHeader;
