/*
 * Keeps the script dialects in one table, built on first use, and derives the extension lookup and
 * the file-dialog filters from it.
 */
#include "script/script_dialects.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace vn::process {

const std::array<ScriptDialect, 3> &scriptDialects()
{
    // Each index must equal the entry's position, since scriptDialectFilter uses it as a
    // subscript.
    static const std::array<ScriptDialect, 3> table{{
        {0, QStringLiteral("Basic"), QStringLiteral(".vqb"), QStringLiteral("BasicScript")},
        {1, QStringLiteral("C++"), QStringLiteral(".vqc"), QStringLiteral("C++Script")},
        {2, QStringLiteral("Pascal"), QStringLiteral(".vqp"), QStringLiteral("PascalScript")},
    }};
    return table;
}

int dialectIndexForPath(const QString &path)
{
    // "job.vqp" gives 2, while "job.VQP" gives -1.
    for (const ScriptDialect &d : scriptDialects())
        if (path.endsWith(d.extension, Qt::CaseSensitive))
            return d.index;
    return -1;
}

QString scriptDialectFilter(int index)
{
    // The -1 of dialectIndexForPath has to be caught before the cast to size_t, which would turn
    // it into a huge subscript.
    if (index < 0 || index >= int(scriptDialects().size()))
        return {};
    const ScriptDialect &d = scriptDialects()[size_t(index)];
    return QStringLiteral("Tessary Vantrel Sequence in %1 (*%2)").arg(d.name, d.extension);
}

QString scriptOpenFilter()
{
    // The file dialog reads the patterns from the brackets, separated by spaces.
    QStringList entries{QStringLiteral("Tessary Vantrel Sequence (*.vqb *.vqc *.vqp)")};
    for (const ScriptDialect &d : scriptDialects())
        entries << scriptDialectFilter(d.index);
    // QFileDialog expects ";;" between filter entries.
    return entries.join(QStringLiteral(";;"));
}

QString scriptsFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("scripts"));
}

} // namespace vn::process
