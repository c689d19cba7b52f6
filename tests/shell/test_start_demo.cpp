// The demo start script, run as `./run.sh` runs it: it creates the demo
// database, starts the instrument simulator, runs the program and stops the
// simulator again. Here the program runs its self-test instead of opening a
// window, so the script ends by itself.
#include <gtest/gtest.h>

#include "cmdline_watch.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// The script ends with the program's own exit status, not the simulator's
// (143 after it is stopped), and removes the simulator's output file. The
// demo passwords it is given reach vantrel-dbinit without ever standing on a
// command line, where every local user could read them.
TEST(StartDemo, EndsWithTheProgramsStatusAndLeavesNoTemporaryFileOrPasswordInSight)
{
    QTemporaryDir demo;
    QTemporaryDir tmp;
    QTemporaryDir runtime;   // Qt's runtime folder, kept out of TMPDIR
    ASSERT_TRUE(demo.isValid() && tmp.isValid() && runtime.isValid());
    const QString binDir = qEnvironmentVariable("VANTREL_BIN_DIR");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_DEMO_DIR"), demo.path());
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("BUILD_DIR"), QFileInfo(binDir).absolutePath());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("VANTREL_DEMO_SIMULATOR"));
    const QString adminPassword = QStringLiteral("DemoAdm1nXq7"), operatorPassword = QStringLiteral("DemoOp3rXq7");
    env.insert(QStringLiteral("VANTREL_ADMIN_PASSWORD"), adminPassword);
    env.insert(QStringLiteral("VANTREL_OPERATOR_PASSWORD"), operatorPassword);
    vntest::CmdlineWatch watch({adminPassword, operatorPassword},
                               {QStringLiteral("vantrel-dbinit"), QStringLiteral("vantrel")});

    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            {qEnvironmentVariable("VANTREL_SOURCE_DIR") + QStringLiteral("/scripts/start-demo.sh"),
             QStringLiteral("--self-test")});
    ASSERT_TRUE(p.waitForFinished(300000));
    watch.stop();
    const QString out = QString::fromLocal8Bit(p.readAll());
    EXPECT_EQ(watch.seen().size(), 2) << watch.seen().join(' ').toStdString();   // it looked while they ran
    EXPECT_TRUE(watch.leaks().isEmpty()) << watch.leaks().join('\n').toStdString();
    EXPECT_FALSE(out.contains(adminPassword));   // given passwords are not echoed either

    ASSERT_TRUE(out.contains(QStringLiteral("Instrument simulator running"))) << out.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(demo.filePath(QStringLiteral("vantrel.fdb"))));
    const QStringList left =
        QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

} // namespace
