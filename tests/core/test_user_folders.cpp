// Where the files users save start: the folder last used for their kind,
// kept in the settings file, else the program's folder in the documents;
// and the shared-mode configuration of the embedded database engine.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "vn/ini.h"
#include "vn/shared_engine.h"
#include "vn/user_folders.h"

namespace {

// Sets an environment variable for the life of the object.
struct ScopedEnv {
    QByteArray name, old;
    bool had;
    ScopedEnv(const char *n, const QString &value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        if (value.isNull())
            qunsetenv(n);
        else
            qputenv(n, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

TEST(UserFolders, DocumentsFirstThenTheFolderLastUsedWhileItExists)
{
    QTemporaryDir dir;
    const ScopedEnv ini("VANTREL_INI", dir.filePath(QStringLiteral("vantrel.ini")));
    const ScopedEnv docs("VANTREL_DOCUMENTS", dir.filePath(QStringLiteral("docs")));
    vn::IniFile settings(dir.filePath(QStringLiteral("vantrel.ini")));
    settings.setValue(QStringLiteral("GENERAL"), QStringLiteral("DBPATH"), QStringLiteral("lab.fdb"));
    ASSERT_TRUE(settings.save());

    // Nothing used yet: the documents folder of the kind, made on the way.
    const QString scripts = dir.filePath(QStringLiteral("docs/Scripts"));
    EXPECT_EQ(vn::userFolder(QStringLiteral("Scripts")), scripts);
    EXPECT_TRUE(QDir(scripts).exists());
    EXPECT_EQ(vn::lastUserFolder(QStringLiteral("Scripts")), QString());

    // A file chosen elsewhere: that folder, for its kind only, kept in the
    // settings file beside what was there.
    const QString bench = dir.filePath(QStringLiteral("bench"));
    ASSERT_TRUE(QDir().mkpath(bench));
    vn::rememberUserFolder(QStringLiteral("Scripts"), QDir(bench).filePath(QStringLiteral("level.vqp")));
    EXPECT_EQ(vn::userFolder(QStringLiteral("Scripts")), bench);
    EXPECT_EQ(vn::lastUserFolder(QStringLiteral("Scripts")), bench);
    EXPECT_EQ(vn::userFolder(QStringLiteral("Templates")), dir.filePath(QStringLiteral("docs/Templates")));
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(settings.value(QStringLiteral("GENERAL"), QStringLiteral("DBPATH")), QStringLiteral("lab.fdb"));

    // A remembered folder that is gone: back to the documents.
    ASSERT_TRUE(QDir(bench).removeRecursively());
    EXPECT_EQ(vn::userFolder(QStringLiteral("Scripts")), scripts);
    EXPECT_EQ(vn::lastUserFolder(QStringLiteral("Scripts")), QString());
}

TEST(UserFolders, ASettingsFileThatIsNoTextIsNotRewritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vantrel.ini"));
    const ScopedEnv ini("VANTREL_INI", path);
    const QByteArray binary("\x00\x01not a settings file", 21);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(binary);
    f.close();
    vn::rememberUserFolder(QStringLiteral("Scripts"), dir.filePath(QStringLiteral("a.vqp")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), binary);
}

TEST(SharedEngine, TheConfigurationAddsTheSharedModeToTheInstalledOne)
{
    const QString installed = vn::installedEngineRoot();
    // The project's set-up installs the Firebird engine: without it this fails.
    ASSERT_FALSE(installed.isEmpty()) << "no installed Firebird configuration";
    QTemporaryDir tmp;
    const ScopedEnv firebird("FIREBIRD", QString());
    const ScopedEnv tmpDir("TMPDIR", tmp.path());
    QString why;
    ASSERT_TRUE(vn::useSharedEmbeddedEngine(&why)) << why.toStdString();
    const QString root = qEnvironmentVariable("FIREBIRD");
    ASSERT_TRUE(root.startsWith(tmp.path())) << root.toStdString();
    QFile conf(QDir(root).filePath(QStringLiteral("firebird.conf")));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QByteArray text = conf.readAll();
    QFile original(QDir(installed).filePath(QStringLiteral("firebird.conf")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.startsWith(original.readAll()));
    EXPECT_TRUE(text.trimmed().endsWith("ServerMode = SuperClassic"));
    // The engine's other files are the installed ones.
    EXPECT_EQ(QFileInfo(QDir(root).filePath(QStringLiteral("plugins"))).canonicalFilePath(),
              QFileInfo(QDir(installed).filePath(QStringLiteral("plugins"))).canonicalFilePath());

    // A second program finds it made and uses the same folder; an explicit
    // FIREBIRD is left alone.
    qunsetenv("FIREBIRD");
    ASSERT_TRUE(vn::useSharedEmbeddedEngine(&why)) << why.toStdString();
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD"), root);
    qputenv("FIREBIRD", "/opt/own-firebird");
    EXPECT_TRUE(vn::useSharedEmbeddedEngine(&why));
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD"), QStringLiteral("/opt/own-firebird"));
}

} // namespace
