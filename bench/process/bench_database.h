#pragma once
// The database of the process benchmarks: a fresh embedded database made
// from the source tree's db/*.sql in `folder`, connected through
// teDataAccess as handle 0 (the engine's connection). False after printing
// why on stderr.
#include <QString>

bool openBenchDatabase(const QString &folder);
