// bench_eventlog [--rows N] [--db FILE] [--runs R] [--purge 1]
// Fills (or reuses) a database whose EVENTLOG holds N rows (default
// 1,000,000), then measures, in this process and on the same connection:
//   anchor: SELECT COUNT(*) FROM EVENTLOG
//   rows:   ShowEventLog until the event log window is up with its first
//           grid rows fetched and painted;
//   count:  until the window also shows the count.
// Prints the median of R runs of each and their ratio. With --purge 1 it
// then deletes every EVENTLOG row in one transaction (as "purge all" does),
// timing the delete with its commit, and the first COUNT(*) after it (which
// clears the deleted rows away); the database is left with an empty log.
#include "bind/teDaHeader.h"
#include "bind/teScHeader.h"
#include "dbcreate.h"
#include "vn/loader.h"
#include "vn/messages.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool fill(QSqlDatabase db, qint64 rows)
{
    // Server-side loop: one statement, the rows spread over the last year.
    QSqlQuery q(db);
    const QString sql = QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN "
        "WHILE (i < %1) DO BEGIN "
        "INSERT INTO EVENTLOG (DATE_TIME_CREATED, EVENT, MODULE, EVENT_TYPE, USER_ID, COMPUTER) VALUES ("
        "DATEADD(-(%1 - :i) * 30 MILLISECOND TO CURRENT_TIMESTAMP), "
        "'Equipment unit ' || :i || ' updated.', 'Equipment', 1 + 2 * MOD(:i, 7) / 6, 'operator', 'bench-host'); "
        "i = i + 1; END END").arg(rows);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 rows = 1000000;
    int runs = 5;
    bool purge = false;
    QString dbFile;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--db")) dbFile = args[i + 1];
        else if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--purge")) purge = args[i + 1] == QLatin1String("1");
    }
    QTemporaryDir tmp;
    qputenv("VANTREL_INI", tmp.filePath(QStringLiteral("vantrel.ini")).toLocal8Bit());
    vn::RecordingPresenter presenter;
    vn::setPresenter(&presenter);

    if (dbFile.isEmpty())
        dbFile = tmp.filePath(QStringLiteral("bench.fdb"));
    const bool fresh = !QFileInfo::exists(dbFile);
    vn::dbinit::Target target;
    target.location = QFileInfo(dbFile).absoluteFilePath();
    QString error;
    if (fresh && !vn::dbinit::createDatabase(target, QDir(QStringLiteral(VANTREL_SOURCE_DIR)).filePath(QStringLiteral("db")), &error)) {
        std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(dbFile), qPrintable(error));
        return 1;
    }
    teDaHeader.binding.bind();
    teScHeader.binding.bind();
    if (!teDaHeader.ConnectDB || !teScHeader.ShowEventLog) {
        std::fprintf(stderr, "teDataAccess.so / teSecurity.so not loadable from %s\n", qPrintable(vn::programFolder()));
        return 1;
    }
    if (teDaHeader.ConnectDB(target.location, QStringLiteral("SYSDBA"), QString(), 0, false) != 0) {
        std::fprintf(stderr, "cannot connect to %s\n", qPrintable(dbFile));
        return 1;
    }
    QSqlDatabase db = teDaHeader.GetConnection(0, true);
    auto countRows = [&] {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG"));
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    qint64 have = countRows();
    if (have < rows) {
        QElapsedTimer t;
        t.start();
        if (!fill(db, rows - have))
            return 1;
        std::printf("filled %lld rows in %.1f s\n", rows - have, t.elapsed() / 1000.0);
        have = countRows();
    }
    std::printf("EVENTLOG rows: %lld\n", have);

    std::vector<double> countMs, windowMs, rowsMs;
    QString shownCount;
    int shownRows = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        countRows();
        countMs.push_back(t.nsecsElapsed() / 1e6);

        // The window is up when it is the active modal widget; by then its
        // first rows are fetched and the count is set. It is measured there,
        // after one paint, and closed.
        QElapsedTimer w;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *frm = QApplication::activeModalWidget();
            if (!frm)
                return;
            auto grid = frm->findChild<QTableView *>(QStringLiteral("dbgEventLog"));
            auto label = frm->findChild<QLabel *>(QStringLiteral("lblRecNo"));
            if (!grid || !label || grid->model()->rowCount() == 0)
                return;
            if (rowsMs.size() == windowMs.size()) {
                grid->repaint();
                rowsMs.push_back(w.nsecsElapsed() / 1e6);
            }
            if (label->text().isEmpty())
                return;
            windowMs.push_back(w.nsecsElapsed() / 1e6);
            shownRows = grid->model()->rowCount();
            shownCount = label->text();
            poll.stop();
            frm->close();
        });
        poll.start();
        w.start();
        teScHeader.ShowEventLog(0);
    }
    const double c = median(countMs), first = median(rowsMs), win = median(windowMs);
    std::printf("SELECT COUNT(*) (anchor):            %8.1f ms (median of %d)\n", c, runs);
    std::printf("event log window, first rows shown:  %8.1f ms (%d rows fetched)\n", first, shownRows);
    std::printf("event log window, count shown:       %8.1f ms (count %s)\n", win, qPrintable(shownCount));
    std::printf("ratios to COUNT(*): first rows %.2f, count %.2f   goal: under 300 ms\n", c > 0 ? first / c : 0.0,
                c > 0 ? win / c : 0.0);
    if (purge) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DELETE FROM EVENTLOG"))) {
            std::fprintf(stderr, "purge failed: %s\n", qPrintable(q.lastError().text()));
            return 1;
        }
        const double purgeMs = t.nsecsElapsed() / 1e6;
        const int deleted = q.numRowsAffected();
        t.restart();
        const qint64 left = countRows();
        const double sweepMs = t.nsecsElapsed() / 1e6;
        std::printf("purge of %d rows (delete + commit):  %8.1f ms\n", deleted, purgeMs);
        std::printf("first COUNT(*) after the purge:      %8.1f ms (%lld rows left)\n", sweepMs, left);
    }
    db = QSqlDatabase();
    teDaHeader.DisconnectDB(0, false);
    std::fflush(stdout);
    // Release the libraries while the application object still exists.
    teScHeader.binding.unbind();
    teDaHeader.binding.unbind();
    return 0;
}
