// vantrel-instrument-sim: serves simulated SCPI instruments on 127.0.0.1,
// one TCP port per definition file. Prints "<name> <port>" per instrument
// and then "ready"; stops after --max-seconds, on "SIM:QUIT" or on SIGTERM.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "sim_server.h"
#include "vn/ini.h"

namespace {

// Writes to stderr, so that stdout carries only the port list and "ready". The value returned is
// meant as the exit code: main returns it directly, so every start-up failure ends with 2.
int fail(const QString &text)
{
    std::fprintf(stderr, "vantrel-instrument-sim: %s\n", qPrintable(text));
    return 2;
}

// Definition files named on the command line: files as given, folders by
// their *.json files; none named: the definitions installed beside the program.
QStringList definitionFiles(const QStringList &args)
{
    // Folder entries come sorted by name, which fixes the order in which instruments start and are
    // printed. A path that does not exist is passed on as a file, and main reports it when opening
    // fails. An empty folder adds nothing, so the result can be empty.
    QStringList in = args;
    if (in.isEmpty())
        in << QCoreApplication::applicationDirPath() + QStringLiteral("/instrument-sim");
    QStringList out;
    for (const QString &a : in) {
        const QFileInfo fi(a);
        if (fi.isDir()) {
            for (const QFileInfo &f : QDir(a).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
                out << f.filePath();
        } else {
            out << a;
        }
    }
    return out;
}

} // namespace

// Starts every instrument before announcing any: a bad definition, a repeated name or a failed
// listen ends the program before a line is printed. After "ready" the event loop does all the
// work.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-instrument-sim"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Simulated SCPI instruments on loopback TCP ports."));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("definitions"), QStringLiteral("Definition files (JSON) or folders."));
    QCommandLineOption anyPort(QStringLiteral("any-port"), QStringLiteral("Ignore the definitions' ports; pick free ones."));
    QCommandLineOption maxSeconds(QStringLiteral("max-seconds"), QStringLiteral("Stop after this many seconds (default 3600)."),
                                  QStringLiteral("n"), QStringLiteral("3600"));
    QCommandLineOption writeIni(QStringLiteral("write-ini"),
                                QStringLiteral("Map each definition's address to its port in the INSTRUMENTS section of this settings file."),
                                QStringLiteral("file"));
    cli.addOptions({anyPort, maxSeconds, writeIni});
    // Handles --help and unknown options itself by ending the program.
    cli.process(app);

    bool ok = false;
    const int seconds = cli.value(maxSeconds).toInt(&ok);
    // Text that is no number leaves ok false. The upper limit is seven days, 7 * 24 * 3600 =
    // 604800, the figure in the message.
    if (!ok || seconds <= 0 || seconds > 7 * 24 * 3600)
        return fail(QStringLiteral("--max-seconds needs a whole number of seconds from 1 to 604800"));

    // Declared after app, so the servers are destroyed before the application object they depend
    // on.
    std::vector<std::unique_ptr<vnsim::SimServer>> servers;
    QStringList names;
    const QStringList files = definitionFiles(cli.positionalArguments());
    if (files.isEmpty())
        return fail(QStringLiteral("no definition files"));
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("%1: %2").arg(path, f.errorString()));
        QJsonParseError perr;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &perr);
        if (!doc.isObject())
            return fail(QStringLiteral("%1: not a JSON object (%2)").arg(path, perr.errorString()));
        auto inst = std::make_unique<vnsim::SimInstrument>();
        QString why;
        if (!inst->load(doc.object(), &why))
            return fail(QStringLiteral("%1: %2").arg(path, why));
        // The name is the key of the printed "name port" lines, so two equal names could not be
        // told apart by a reader.
        if (names.contains(inst->name()))
            return fail(QStringLiteral("%1: the name \"%2\" is used twice").arg(path, inst->name()));
        names << inst->name();
        // inst is null from here on; later code reaches the instrument through the server.
        auto server = std::make_unique<vnsim::SimServer>(std::move(inst));
        if (!server->listen(cli.isSet(anyPort), &why))
            return fail(why);
        // The queued connection lets the code that emits the signal finish before quit() runs from
        // the event loop.
        QObject::connect(server.get(), &vnsim::SimServer::quitRequested, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        servers.push_back(std::move(server));
    }

    if (cli.isSet(writeIni)) {
        vn::IniFile ini(cli.value(writeIni));
        ini.load();
        // Runs after all servers listen, because with --any-port the port is known only then. An
        // instrument at address 22 listening on 5025 gets key 22 with a SOCKET resource naming
        // port 5025; one without a positive address is left out.
        for (const auto &s : servers)
            if (s->instrument().address() > 0)
                ini.setValue(QStringLiteral("INSTRUMENTS"), QString::number(s->instrument().address()),
                             QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(s->port()));
        if (!ini.save())
            return fail(ini.problem());
    }

    for (const auto &s : servers)
        std::printf("%s %u\n", qPrintable(s->instrument().name()), unsigned(s->port()));
    std::printf("ready\n");
    // Output to a pipe is buffered in full, so without the flush a waiting parent process would
    // not see "ready" while the event loop runs. The settings file is already saved by then.
    std::fflush(stdout);

    QTimer::singleShot(std::chrono::seconds(seconds), &app, &QCoreApplication::quit);
    return app.exec();
}
