// Certificate benchmark: the demo lab's completed calibration grown to 500
// result rows, then to 100 times as many. For each size: preparing the
// report (queries, script, layout), writing the PDF, the time per page, and
// the floor: the same text items drawn straight onto a QPdfWriter with
// QPainter::drawText, without the engine.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

#include "bind/teDaHeader.h"
#include "certificate.h"
#include "dataaccess_source.h"
#include "dbcreate.h"
#include "demodata.h"
#include "render.h"
#include "vn/loader.h"

using namespace vn::report;

namespace {

// Adds result rows to the latest execution of a few table steps of the
// completed demo calibration until it holds `total` rows.
bool growTo(const QString &location, int total, int historyId)
{
    vn::dbinit::Target t;
    t.location = location;
    QString error;
    QSqlDatabase db = vn::dbinit::openDatabase(t, QStringLiteral("grow"), &error);
    if (!db.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // The queries live in an inner block so that they are destroyed before the connection is
    // closed and removed below.
    bool ok = true;
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1").arg(historyId));
        q.next();
        // Zero or negative when the calibration already holds enough rows; the loop is then
        // skipped and the function returns true without inserting.
        const int missing = total - q.value(0).toInt();
        const char *steps[] = {"3.2.1", "3.2.5.4", "3.4.1", "3.6.1", "3.7.1"};
        for (int s = 0; s < 5 && missing > 0 && ok; ++s) {
            // Shares the rows evenly and gives the remainder to the first steps. With 363 missing,
            // 363 / 5 = 72 and 363 % 5 = 3, so three steps get 73 rows and two get 72, which adds
            // up to 363.
            const int n = missing / 5 + (s < missing % 5 ? 1 : 0);
            // One block per step loops inside the server, which saves a round trip for each row.
            // It reads the step's highest EXECUTION_ID first and reuses it, so the new rows join
            // that execution instead of starting another. Each arg call fills all places of its
            // marker, so the history id lands in every %1.
            const QString sql = QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE STEP INTEGER; DECLARE EXEC DOUBLE PRECISION; BEGIN "
                "SELECT S.ID FROM CALIBRATION_STEP S JOIN CALIBRATION_HISTORY H ON H.CALIBRATION_ID = S.CALIBRATION_ID "
                "WHERE H.ID = %1 AND S.INDEX_NO = '%2' INTO :STEP; "
                "SELECT MAX(EXECUTION_ID) FROM CALIBRATION_DATA WHERE CALIBRATION_STEP_ID = :STEP AND CALIBRATION_HISTORY_ID = %1 INTO :EXEC; "
                "WHILE (I < %3) DO BEGIN "
                "INSERT INTO CALIBRATION_DATA (CALIBRATION_STEP_ID, CALIBRATION_HISTORY_ID, EXECUTION_ID, RESULT, FIELD1, FIELD2, FIELD3, FIELD4, FIELD5) "
                "VALUES (:STEP, %1, :EXEC, 1, CAST(1000000 * (:I + 1) AS VARCHAR(40)), '-1', '1', CAST(MOD(:I, 17) / 100.0 AS VARCHAR(40)), '0.15'); "
                "I = I + 1; END END").arg(historyId).arg(QLatin1String(steps[s])).arg(n);
            QSqlQuery ins(db);
            if (!ins.exec(sql)) {
                std::fprintf(stderr, "growing the data: %s\n", qPrintable(ins.lastError().text()));
                ok = false;
            }
        }
    }
    // Qt wants no live handle when a connection is removed, so the local one is closed and
    // replaced by an empty one first. Removing the name also lets the next call open "grow" again.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("grow"));
    return ok;
}

// Draws every text line of the prepared pages with plain drawText: no
// queries, no script, no layout, no frames.
double floorSeconds(const PreparedReport &r, const QString &path)
{
    QElapsedTimer t;
    t.start();
    QPdfWriter w(path);
    w.setResolution(1200);
    w.setPageSize(QPageSize(QPageSize::Letter));
    // With zero margins the painter's origin is the corner of the page, so item positions need
    // scaling but no offset.
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    // Device units per millimetre, about 47.24 at 1200 dpi; an item 10 mm from the left edge is
    // drawn at about 472.
    const double s = 1200 / 25.4;
    for (int i = 0; i < r.pages.size(); ++i) {
        // The writer starts with a page already open, so a new one is requested only from the
        // second page on.
        if (i > 0)
            w.newPage();
        for (const PreparedItem &it : r.pages[i].items) {
            if (it.kind != PreparedItem::Text)
                continue;
            QFont f(it.font);
            f.setPointSizeF(it.size);
            f.setBold(it.bold);
            p.setFont(f);
            // Line origins are relative to the item's rectangle, so its top left corner is added
            // before scaling.
            for (const TextLine &l : it.lines)
                p.drawText((it.rect.topLeft() + l.origin) * s, l.text);
        }
    }
    // Ending the painter completes the PDF, so that work is counted in the time returned.
    p.end();
    return t.nsecsElapsed() / 1e9;
}

// Results for one data size, in wall-clock seconds except cpu. main sets rows to the target size;
// measure fills in the rest.
struct Figures {
    int rows = 0, pages = 0;
    double prepare = 0, pdf = 0, floor = 0;
    double cpu = 0;   // process CPU seconds of one prepare + PDF (the machine may be shared)
};

// Processor time used by the whole process so far. Only the difference between two readings is
// used.
double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Keeps the smallest value of each timing separately, so prepare and pdf may come from different
// rounds. Needs handle 0 connected and at least one round, otherwise the 1e99 starting values
// remain. A failed prepare or PDF ends it with false, leaving f partly filled.
bool measure(const ReportTemplate &tmpl, int historyId, int unitId, int calId, const QString &dir, int rounds, Figures &f)
{
    DataAccessSource data(0);
    const ReportVariables vars = {{"CalHistoryID", historyId}, {"EqUnitID", unitId}, {"CalID", calId}, {"DBPath", "'bench'"}};
    f.prepare = f.pdf = f.floor = 1e99;
    for (int i = 0; i < rounds; ++i) {
        PreparedReport r;
        QString error;
        const double cpu0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        if (!prepareReport(tmpl, vars, &data, r, &error)) {
            std::fprintf(stderr, "prepare: %s\n", qPrintable(error));
            return false;
        }
        f.prepare = std::min(f.prepare, t.nsecsElapsed() / 1e9);
        t.restart();
        if (!writePdf(r, dir + QStringLiteral("/cert.pdf"), &error)) {
            std::fprintf(stderr, "pdf: %s\n", qPrintable(error));
            return false;
        }
        f.pdf = std::min(f.pdf, t.nsecsElapsed() / 1e9);
        // Read before floorSeconds runs, so the floor's processor time stays out. The first round
        // sets the value because cpu has no large starting value to compare with.
        f.cpu = i == 0 ? cpuSeconds() - cpu0 : std::min(f.cpu, cpuSeconds() - cpu0);
        // Draws from the report just prepared, so the floor covers the same text as the PDF it is
        // compared with.
        f.floor = std::min(f.floor, floorSeconds(r, dir + QStringLiteral("/floor.pdf")));
        f.pages = int(r.pages.size());
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Optional arguments: the small row count, then the factor for the large one. The defaults
    // give 500 and 500 * 100 = 50,000 rows.
    const int small = argc > 1 ? QString(argv[1]).toInt() : 500;
    const int factor = argc > 2 ? QString(argv[2]).toInt() : 100;
    QTemporaryDir dir;
    vn::dbinit::Target target;
    target.location = dir.filePath(QStringLiteral("bench.fdb"));
    QString error;
    if (!vn::dbinit::createDatabase(target, QDir(vn::programFolder()).filePath(QStringLiteral("db")), &error)) {
        std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
        return 1;
    }
    {
        // The handle ends with this block, which has to happen before the connection name is
        // removed.
        QSqlDatabase db = vn::dbinit::openDatabase(target, QStringLiteral("demo"), &error);
        vn::dbinit::DemoOptions o;
        o.scriptsDir = dir.path();
        if (!db.isOpen() || !vn::dbinit::fillDemo(db, o, &error)) {
            std::fprintf(stderr, "cannot fill the demo: %s\n", qPrintable(error));
            return 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo"));
    int historyId = 0, unitId = 0, calId = 0;
    {
        QSqlDatabase db = vn::dbinit::openDatabase(target, QStringLiteral("ids"), &error);
        QSqlQuery q(db);
        // Looks up the one calibration that both sizes are measured on; its three ids become the
        // report's variables.
        q.exec(QStringLiteral("SELECT ID, EQUIPMENT_UNIT_ID, CALIBRATION_ID FROM CALIBRATION_HISTORY WHERE CERTIFICATE_NO = 'VC-2024-0815'"));
        if (!q.next()) {
            std::fprintf(stderr, "no demo calibration\n");
            return 1;
        }
        historyId = q.value(0).toInt();
        unitId = q.value(1).toInt();
        calId = q.value(2).toInt();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ids"));

    ReportTemplate tmpl;
    if (!loadBuiltinCertificate(tmpl, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    teDaHeader.binding.bind();
    if (!teDaHeader.ConnectDB) {
        std::fprintf(stderr, "teDataAccess.so not found beside the benchmark\n");
        return 1;
    }
    if (teDaHeader.ConnectDB(target.location, QStringLiteral("SYSDBA"), QString(), 0, true) != 0)
        return 1;
    Figures f[2];
    // Small comes first because growTo only adds rows. The second pass tops up the same
    // calibration, by default with 49,500 more rows, or 9,900 for each of the five steps.
    const int sizes[2] = {small, small * factor};
    for (int k = 0; k < 2; ++k) {
        if (!growTo(target.location, sizes[k], historyId))
            return 1;
        f[k].rows = sizes[k];
        // The small size takes the best of three rounds. The large one is run once, so its figures
        // carry more noise.
        if (!measure(tmpl, historyId, unitId, calId, dir.path(), k == 0 ? 3 : 1, f[k]))
            return 1;
    }
    teDaHeader.DisconnectDB(0, false);
    std::printf("%-8s %6s %10s %8s %8s %8s %12s %8s %12s\n", "rows", "pages", "prepare s", "pdf s", "total s", "cpu s",
                "ms per page", "floor s", "total/floor");
    for (const Figures &x : f) {
        const double total = x.prepare + x.pdf;
        std::printf("%-8d %6d %10.3f %8.3f %8.3f %8.3f %12.2f %8.3f %12.2f\n", x.rows, x.pages, x.prepare, x.pdf, total, x.cpu,
                    1000 * total / std::max(1, x.pages), x.floor, total / x.floor);
    }
    // Time per page takes the page count out of the comparison: 60 ms small against 75 ms large
    // prints 1.25x, and a value near 1 means time grows in step with pages. The lower bound of 1
    // avoids dividing by zero pages.
    const double small_pp = (f[0].prepare + f[0].pdf) / std::max(1, f[0].pages);
    const double large_pp = (f[1].prepare + f[1].pdf) / std::max(1, f[1].pages);
    std::printf("per-page time, large against small: %.2fx\n", large_pp / small_pp);
    return 0;
}
