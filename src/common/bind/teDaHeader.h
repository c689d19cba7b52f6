/*
 * Gives callers typed function pointers into teDataAccess.so, each starting null and paired in the
 * binding table with the name to look up. Callers run teDaHeader.binding.bind() first and then
 * call through the pointers. Where the library may be absent they test a pointer for null before
 * the call, as DbTransaction does.
 */
#pragma once
// Binding unit of teDataAccess (connections, queries, data sets, settings).
#include "bind/entries.h"
#include "vn/loader.h"

struct TeDaHeader {
    vn::entry::ConnectDB ConnectDB = nullptr;
    vn::entry::IsConnected IsConnected = nullptr;
    // The result has three states and can't serve as a bool: DbTransaction::lockRow passes on 1
    // for a locked row, 0 for a missing one and -1 for a failure, and -1 would count as true.
    vn::entry::QueryIfRecordExists QueryIfRecordExists = nullptr;
    vn::entry::QueryRecords QueryRecords = nullptr;
    vn::entry::QueryRecordsEx QueryRecordsEx = nullptr;
    vn::entry::QueryReadOnly QueryReadOnly = nullptr;
    vn::entry::InsertRecord InsertRecord = nullptr;
    vn::entry::UpdateRecords UpdateRecords = nullptr;
    // Drop the returned QSqlDatabase and the queries on it before DisconnectDB, since Qt expects
    // no live copies when a connection is removed.
    vn::entry::GetConnection GetConnection = nullptr;
    vn::entry::CloneConnection CloneConnection = nullptr;
    vn::entry::DisconnectDB DisconnectDB = nullptr;
    vn::entry::DeleteRecords DeleteRecords = nullptr;
    vn::entry::DeleteAllRecords DeleteAllRecords = nullptr;
    vn::entry::GetTableDataSet GetTableDataSet = nullptr;
    vn::entry::GetDBPath GetDBPath = nullptr;
    vn::entry::GetSettingValue GetSettingValue = nullptr;
    vn::entry::SetSettingValue SetSettingValue = nullptr;
    vn::entry::GetLastInsertID GetLastInsertID = nullptr;
    vn::entry::StartTransaction StartTransaction = nullptr;
    vn::entry::CommitTransaction CommitTransaction = nullptr;
    vn::entry::RollbackTransaction RollbackTransaction = nullptr;

    // The casts erase the signatures, so the compiler can't catch a type in entries.h that differs
    // from the exported function. Declared after the pointers, this member takes their addresses
    // once their null initialisers have run.
    vn::LibraryBinding binding{"teDataAccess.so", {
        {"ConnectDB", reinterpret_cast<void **>(&ConnectDB)},
        {"IsConnected", reinterpret_cast<void **>(&IsConnected)},
        {"QueryIfRecordExists", reinterpret_cast<void **>(&QueryIfRecordExists)},
        {"QueryRecords", reinterpret_cast<void **>(&QueryRecords)},
        {"QueryRecordsEx", reinterpret_cast<void **>(&QueryRecordsEx)},
        {"QueryReadOnly", reinterpret_cast<void **>(&QueryReadOnly)},
        {"InsertRecord", reinterpret_cast<void **>(&InsertRecord)},
        {"UpdateRecords", reinterpret_cast<void **>(&UpdateRecords)},
        {"GetConnection", reinterpret_cast<void **>(&GetConnection)},
        {"CloneConnection", reinterpret_cast<void **>(&CloneConnection)},
        {"DisconnectDB", reinterpret_cast<void **>(&DisconnectDB)},
        {"DeleteRecords", reinterpret_cast<void **>(&DeleteRecords)},
        {"DeleteAllRecords", reinterpret_cast<void **>(&DeleteAllRecords)},
        {"GetTableDataSet", reinterpret_cast<void **>(&GetTableDataSet)},
        {"GetDBPath", reinterpret_cast<void **>(&GetDBPath)},
        {"GetSettingValue", reinterpret_cast<void **>(&GetSettingValue)},
        {"SetSettingValue", reinterpret_cast<void **>(&SetSettingValue)},
        {"GetLastInsertID", reinterpret_cast<void **>(&GetLastInsertID)},
        {"StartTransaction", reinterpret_cast<void **>(&StartTransaction)},
        {"CommitTransaction", reinterpret_cast<void **>(&CommitTransaction)},
        {"RollbackTransaction", reinterpret_cast<void **>(&RollbackTransaction)},
    }};
};
// Each shared object that includes this has its own instance and must bind it itself.
inline TeDaHeader teDaHeader;
