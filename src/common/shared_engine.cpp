/*
 * Points FIREBIRD at a per-user temporary folder that links to the entries of the installed root
 * but has its own firebird.conf with the server mode added. The folder is named after a hash of
 * that configuration, so later programs reuse it and a changed configuration gets a new one. The
 * Firebird client takes its root from this variable, so useSharedEmbeddedEngine has to run before
 * the client starts. Failures return false and put the reason in *why when the caller gave one.
 */
#include "vn/shared_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>
#include <unistd.h>

namespace vn {

namespace {

// The leading newline keeps this text off the installed file's last line when that line has no
// line end.
const QByteArray kMode = QByteArrayLiteral("\n# Added by Vantrel: databases opened by several processes at once.\n"
                                           "ServerMode = SuperClassic\n");

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// The configuration wanted: the installed one with the mode added last (the
// last setting of a key wins).
QByteArray sharedConf(const QString &root, QString *why)
{
    QFile in(QDir(root).filePath(QStringLiteral("firebird.conf")));
    if (!in.open(QIODevice::ReadOnly)) {
        fail(why, QStringLiteral("Cannot read %1: %2").arg(in.fileName(), in.errorString()));
        return {};
    }
    // Never empty on success because kMode is added, so an empty result can stand for failure.
    return in.readAll() + kMode;
}

bool sameContents(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
}

// A folder that mirrors the installed root by links, with its own
// firebird.conf.
bool populate(const QString &folder, const QString &root, const QByteArray &conf, QString *why)
{
    const QDir installed(root);
    for (const QFileInfo &e : installed.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        // A link under this name would lead QSaveFile, which follows links, to the installed file
        // instead of a new one.
        if (e.fileName() == QLatin1String("firebird.conf"))
            continue;
        if (!QFile::link(e.absoluteFilePath(), QDir(folder).filePath(e.fileName())))
            return fail(why, QStringLiteral("Cannot link %1 into %2.").arg(e.absoluteFilePath(), folder));
    }
    QSaveFile out(QDir(folder).filePath(QStringLiteral("firebird.conf")));
    if (!out.open(QIODevice::WriteOnly) || out.write(conf) != conf.size() || !out.commit())
        return fail(why, QStringLiteral("Cannot write %1: %2").arg(out.fileName(), out.errorString()));
    return true;
}

} // namespace

QString installedEngineRoot()
{
    QStringList candidates;
    const QString fromEnv = qEnvironmentVariable("FB_ROOT_SYS");
    if (!fromEnv.isEmpty())
        candidates << fromEnv;
    candidates << QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0")
               << QStringLiteral("/usr/lib/aarch64-linux-gnu/firebird/3.0") << QStringLiteral("/usr/lib/firebird/3.0")
               << QStringLiteral("/opt/firebird");
    // The first folder that holds a firebird.conf wins; an FB_ROOT_SYS without one falls through
    // to the fixed paths.
    for (const QString &c : candidates)
        if (QFileInfo(QDir(c).filePath(QStringLiteral("firebird.conf"))).isFile())
            return c;
    return {};
}

bool useSharedEmbeddedEngine(QString *why)
{
    // A root that is already set is kept, which also makes a second successful call do nothing.
    if (!qEnvironmentVariableIsEmpty("FIREBIRD"))
        return true;
    const QString root = installedEngineRoot();
    if (root.isEmpty())
        return fail(why, QStringLiteral("No installed Firebird configuration (firebird.conf) was found."));
    const QByteArray conf = sharedConf(root, why);
    if (conf.isEmpty())
        return false;
    // One folder per user; made whole in a folder of its own and then
    // renamed into place, so that programs starting together never see half
    // of it.
    const QString base = QDir::temp().filePath(QStringLiteral("vantrel-firebird-%1").arg(::getuid()));
    // qHash without a seed gives the same value in each process using the same Qt, so they agree
    // on the name.
    const QString target = QDir(base).filePath(QString::fromLatin1(QByteArray::number(qHash(conf), 16)));
    if (!sameContents(QDir(target).filePath(QStringLiteral("firebird.conf")), conf)) {
        if (!QDir().mkpath(base) || !QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return fail(why, QStringLiteral("Cannot make the folder %1.").arg(base));
        // Lies in the same base as the target, so the rename stays within one file system; the
        // UUID keeps simultaneous starters apart.
        const QString work = QDir(base).filePath(QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128));
        if (!QDir().mkdir(work))
            return fail(why, QStringLiteral("Cannot make the folder %1.").arg(work));
        const bool made = populate(work, root, conf, why);
        if (!made || !QDir().rename(work, target)) {
            // Removes the links themselves, not the installed files they lead to.
            QDir(work).removeRecursively();
            if (!made)
                return false;
            // Another program made it meanwhile.
            if (!sameContents(QDir(target).filePath(QStringLiteral("firebird.conf")), conf))
                return fail(why, QStringLiteral("Cannot put the Firebird configuration into %1.").arg(target));
        }
    }
    qputenv("FIREBIRD", QFile::encodeName(target));
    return true;
}

} // namespace vn
