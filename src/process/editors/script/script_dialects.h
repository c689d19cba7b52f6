#pragma once
// The three script dialects as files and the editor know them: index, the
// name shown, the file extension and the engine's language name, and the
// file-dialog filters built from them.
#include <QString>
#include <array>

namespace vn::process {

struct ScriptDialect {
    int index;
    QString name;        // "Basic", "C++", "Pascal"
    QString extension;   // ".vqb", ".vqc", ".vqp"
    QString language;    // "BasicScript", "C++Script", "PascalScript"
};

const std::array<ScriptDialect, 3> &scriptDialects();
// The dialect of a file name by its extension, compared exactly as written
// (lower case); -1 for any other extension.
int dialectIndexForPath(const QString &path);
// Open filter: all three kinds (the default entry), then Basic, C++, Pascal.
QString scriptOpenFilter();
// The single entry of one dialect; empty for -1.
QString scriptDialectFilter(int index);
// The folder where scripts live by convention: "scripts" beside the program.
QString scriptsFolder();

} // namespace vn::process
