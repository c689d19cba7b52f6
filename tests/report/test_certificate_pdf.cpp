// The built-in certificate end to end: vantrel-report on the demo lab's
// completed calibration, read back with pdfinfo and pdftotext -layout:
// seven letter pages, the verdicts of "TESTS PERFORMED" (latest execution
// only), "DBPath" from the settings, the sections in page order and values
// through FormatScientific, the measurements with their statements of
// conformity; and the errors that leave no PDF behind.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fbdb.h"
#include "report_env.h"
#include "vn/sql.h"

using reporttest::isql;
using reporttest::runProgram;

namespace {

// One temporary database serves the whole suite, so a test that changes rows has to put them back.
// The directory and the counter belong to the fixture object, which gtest creates anew for each
// test.
class CertificatePdf : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db_ = new vntest::TempDatabase(true);
        ASSERT_TRUE(db_->ok()) << db_->error().toStdString();
        // The history is looked up by its certificate number, so the tests do not depend on the ID
        // it got. Exactly one row must come back.
        const QStringList id = isql(db_->path(), QStringLiteral("SELECT ID FROM CALIBRATION_HISTORY WHERE CERTIFICATE_NO = 'VC-2024-0815';"));
        ASSERT_EQ(id.size(), 1);
        history_ = id.first().toInt();
    }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }

    // Runs vantrel-report; the PDF's path in *pdf.
    reporttest::Run report(const QStringList &extra, QString *pdf)
    {
        *pdf = dir_.filePath(QStringLiteral("cert%1.pdf").arg(++n_));
        // The extra options follow these defaults, so a caller passes just what its test adds,
        // such as --settings.
        QStringList args = {QStringLiteral("--db"), db_->location(), QStringLiteral("--history"), QString::number(history_),
                            QStringLiteral("--pdf"), *pdf};
        return runProgram(QStringLiteral("vantrel-report"), args + extra);
    }
    // Page 0 reads the whole document. A page number is given as both first and last page, and the
    // final "-" sends the text to standard output.
    static QString text(const QString &pdf, int page = 0)
    {
        QStringList args = {QStringLiteral("-layout")};
        if (page > 0)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
        return runProgram(QStringLiteral("pdftotext"), args + QStringList{pdf, QStringLiteral("-")}).out;
    }
    // The verdict column of a "TESTS PERFORMED" line ("" when none).
    static QString verdict(const QString &pageText, const QString &index)
    {
        // A matching line looks like "2. 3.1 PASS Title". The index is escaped so that its dots
        // match dots alone, and the white space required after it keeps "3.1" from matching a line
        // for "3.1.2". The verdict group is optional, so a step without a verdict still matches.
        const QRegularExpression re(QStringLiteral("^\\s*\\d+\\.\\s+%1\\s+(PASS|FAIL)?\\s*(\\S.*)$").arg(QRegularExpression::escape(index)),
                                    QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(pageText);
        // A missing line gives a text of its own, so it cannot be mistaken for a line that is
        // there with an empty verdict.
        return m.hasMatch() ? m.captured(1) : QStringLiteral("<no line>");
    }

    static vntest::TempDatabase *db_;
    static int history_;
    QTemporaryDir dir_;
    int n_ = 0;
};
vntest::TempDatabase *CertificatePdf::db_ = nullptr;
int CertificatePdf::history_ = 0;

// Each entry is a page number and a section title, in printing order rather than by section
// number: 3.5.2a comes after 3.7.3. The order test walks the array from top to bottom, so a new
// section must be entered at its printed position.
const char *const kSections[][2] = {
    {"2", "3.2.1 Frequency Setting"}, {"2", "3.2.2 Frequency Setting Time"}, {"2", "3.2.3 Reference Frequency"},
    {"2", "3.0 Internal Device Calibration"}, {"2", "3.1 Display and Keyboard"},
    {"3", "3.2.5.1 Spectral Purity - Harmonic Suppression"}, {"3", "3.2.5.3 Spectral Purity - Nonharmonic Suppression"},
    {"3", "3.2.5.4 Spectral Purity - Broadband Noise"}, {"3", "3.2.5.5 Spectral Purity - SSB Phase Noise"},
    {"3", "3.2.5.6 Residual FM"}, {"3", "3.2.5.7 Residual AM"},
    {"4", "3.3.2 Level - Linearity"}, {"4", "3.3.1 Level - Frequency Response"}, {"4", "3.3.3 Level Setting Time"},
    {"5", "3.3.7 Overvoltage Protection"}, {"5", "3.4.1 Internal modulation generator - Frequency Error"},
    {"5", "3.4.2 Internal Modulation Generator - Frequency Response"}, {"5", "3.4.3 Int. Mod. Gen. - Distortion"},
    {"5", "3.4.4 Int. Mod. Gen. - Output voltage (open-circuit)"}, {"5", "3.5.1 AM - Deviation Setting"},
    {"5", "3.3.4 Non-Interrupting Level Setting"}, {"5", "3.3.6 VSWR RF-Output"},
    {"6", "3.5.3 AM Frequency Response"}, {"6", "3.5.4 AM - Residual PhiM"}, {"6", "3.6.1 FM - Deviation Setting Error"},
    {"6", "3.6.2 FM distortion"}, {"6", "3.6.4 Incidental AM"}, {"6", "3.6.5 Carrier frequency offset with FM-DC"},
    {"6", "3.7.1 Phase Modulation - Deviation Setting"}, {"6", "3.7.2 Phase Modulation  Distortion"},
    {"6", "3.7.3 Phase Modulation - Modulation Frequency Response"}, {"6", "3.5.2a Mod. Depth versus RF-Frequency"},
    {"6", "3.5.2b AM Distortion at 1 kHz"}};

TEST_F(CertificatePdf, DemoCalibrationGivesSevenLetterPagesWithEverySectionInOrder)
{
    QString pdf;
    const reporttest::Run r = report({}, &pdf);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("7 pages"));
    const QString info = runProgram(QStringLiteral("pdfinfo"), {pdf}).out;
    // The line end after the 7 keeps a count such as 70 from matching.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+7\\n")))) << info.toStdString();
    // Letter paper is 8.5 by 11 inches, and at 72 points to the inch that is 612 by 792.
    EXPECT_TRUE(info.contains(QStringLiteral("612 x 792 pts (letter)"))) << info.toStdString();

    const QString page1 = text(pdf, 1);
    EXPECT_TRUE(page1.contains(QStringLiteral("Table of Contents")));
    EXPECT_TRUE(page1.contains(QStringLiteral("TESTS PERFORMED\n") + QString(60, QLatin1Char('='))));
    EXPECT_TRUE(page1.contains(QStringLiteral("ABBREVIATIONS :")));
    EXPECT_TRUE(page1.contains(QStringLiteral("-ni- : Not installed (option).")));
    // 3.1 failed once and passed when run again: only the latest run counts.
    EXPECT_EQ(verdict(page1, QStringLiteral("3.1")), QStringLiteral("PASS"));
    EXPECT_EQ(verdict(page1, QStringLiteral("3.2.1")), QStringLiteral("PASS"));
    // The empty text compares equal to the unmatched verdict group. It also proves that the line
    // for 3.5.3 is printed, since a missing line would give "<no line>".
    EXPECT_EQ(verdict(page1, QStringLiteral("3.5.3")), QString());   // a step without rows
    EXPECT_FALSE(page1.contains(QStringLiteral("Optional modules")));  // defined, not printed

    // Every section on its page, in the order of the certificate.
    const QString all = text(pdf);
    // Starting at -1 lets a first title at position 0 pass, while a title that is not found, also
    // -1, fails the comparison in the loop.
    qsizetype last = -1;
    for (const auto &s : kSections) {
        // pdftotext gives the gaps between words its own width.
        // A title starts its line (the contents lines of page 1 are indented).
        const QRegularExpression title(QLatin1Char('^') + QRegularExpression::escape(QString::fromLatin1(s[1]).simplified())
                                                              .replace(QStringLiteral("\\ "), QStringLiteral("\\s+")),
                                       QRegularExpression::MultilineOption);
        const qsizetype at = all.indexOf(title);
        EXPECT_GT(at, last) << s[1];
        // The maximum keeps the last good position when a title is missing, so the next titles are
        // still checked against it.
        last = std::max(last, at);
        // Rising positions prove the order but not the page breaks, so the title is looked for
        // again in the text of its own page.
        EXPECT_TRUE(text(pdf, QString::fromLatin1(s[0]).toInt()).contains(title)) << s[1] << " not on page " << s[0];
    }
    // Values through FormatScientific and values as stored, headers on every page.
    const QString page2 = text(pdf, 2);
    for (const char *v : {"1 MHz", "100 MHz", "3000 MHz", "1000000.0004"})
        EXPECT_TRUE(page2.contains(QString::fromUtf8(v))) << v;
    EXPECT_TRUE(page2.contains(QRegularExpression(QStringLiteral("Page\\s+2 of 7"))));
    EXPECT_TRUE(text(pdf, 4).contains(QStringLiteral("Carrier 1800 MHz")));
    EXPECT_TRUE(text(pdf, 5).contains(QStringLiteral("SG6K-110042")));
    // A section without rows keeps its captions.
    EXPECT_TRUE(text(pdf, 6).contains(QStringLiteral("Carrier setting 6")));

    // The measurements: the decision rule, the expanded uncertainty and the
    // measuring equipment on page 1, the statements on the last page.
    const QString flat = page1.simplified();
    // simplified() has turned line breaks and column gaps into single spaces, so a sentence
    // wrapped over several lines can be compared in one piece.
    EXPECT_TRUE(flat.contains(QStringLiteral("Statements of conformity follow the non-binary decision rule of "
                                             "ILAC G8:09/2019; guard band w = U.")))
        << page1.toStdString();
    EXPECT_TRUE(flat.contains(QStringLiteral("The reported expanded uncertainty of measurement U is")));
    EXPECT_TRUE(flat.contains(QStringLiteral("coverage probability corresponds to approximately 95 %")));
    EXPECT_TRUE(flat.contains(QStringLiteral("MEASURING EQUIPMENT USED VANTREL INSTRUMENTS,FC-1310,FC1310-0457,1.02 "
                                             "(address 10) VANTREL INSTRUMENTS,PM-2200,PM2200-1123,3.01 (address 13)")));
    const QString page7 = text(pdf, 7);
    // The columns are nominal value, measured value, unit, lower and upper limit, U and the
    // statement. The guard band is U: -0.93 lies within the limits of -1 and 1 but beyond -1 +
    // 0.14 = -0.86, so it is Conditional. -1.8 lies outside even -1.5 - 0.14 = -1.64, so it is
    // Fail. 1000000.0004 is below 1000000.01 - 0.0017 = 1000000.0083 and passes.
    const struct {
        const char *quantity;
        const char *row;   // the rest of its line
    } rows[] = {{"Frequency", "1000000 1000000.0004 Hz 999999.99 1000000.01 0.0017 (k = 2.00) Pass"},
                {"Level 1 at 3000 MHz", "0 -0.93 dB -1 1 0.14 (k = 2.00) Conditional"},
                {"Level 3 at 1000 MHz", "0 -1.8 dB -1.5 1.5 0.14 (k = 2.00) Fail"}};
    for (const auto &row : rows) {
        // The words of the line in order, whatever gaps pdftotext puts between them.
        QStringList words;
        for (const QString &w : (QString::fromLatin1(row.quantity) + QLatin1Char(' ') + QString::fromLatin1(row.row))
                                    .split(QLatin1Char(' ')))
            words << QRegularExpression::escape(w);
        // The pattern is tied to the start of a line but not to its end. \s+ also matches line
        // breaks, so a row that pdftotext wraps is still found.
        const QRegularExpression line(QStringLiteral("^\\s*") + words.join(QStringLiteral("\\s+")),
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(page7.contains(line)) << row.quantity << "\n" << page7.toStdString();
    }
    EXPECT_TRUE(page7.contains(QStringLiteral("MEASUREMENTS")));
}

TEST_F(CertificatePdf, WorksOnADatabaseFileAnotherProgramHasOpen)
{
    // This test program holds its own database open through the data
    // access library, as the program does while a run window is open.
    ASSERT_EQ(reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$DATABASE")), QStringLiteral("1"));
    const QString pdf = dir_.filePath(QStringLiteral("shared.pdf"));
    // The program is started directly because report() passes the suite's database, while this
    // test needs the one that its own process holds open.
    const reporttest::Run r = runProgram(QStringLiteral("vantrel-report"),
                                         {QStringLiteral("--db"), reporttest::database().location(),
                                          QStringLiteral("--history"), QString::number(reporttest::demoHistoryId()),
                                          QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(pdf));
    // And this program goes on working on it.
    EXPECT_EQ(reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$DATABASE")), QStringLiteral("1"));
}

TEST_F(CertificatePdf, OneFailingRowInTheLatestExecutionMakesTheStepFail)
{
    // This subselect finds the ID of step 3.1 for the history's calibration and is pasted into the
    // INSERT statements as a value.
    const QString step = QStringLiteral("(SELECT S.ID FROM CALIBRATION_STEP S JOIN CALIBRATION_HISTORY H ON H.CALIBRATION_ID = S.CALIBRATION_ID "
                                        "WHERE H.ID = %1 AND S.INDEX_NO = '3.1')").arg(history_);
    QString sql;
    // The failing row stands third, between passing ones, so a verdict taken from just the first
    // or the last row would be PASS and the test would notice.
    for (int result : {1, 1, 0, 1})
        sql += QStringLiteral("INSERT INTO CALIBRATION_DATA (CALIBRATION_STEP_ID, CALIBRATION_HISTORY_ID, EXECUTION_ID, RESULT, FIELD1, FIELD2) "
                              "VALUES (%1, %2, 99999.5, %3, 'Retest %3', 'seen');\n").arg(step).arg(history_).arg(result);
    // The commit is needed because vantrel-report reads the rows through a connection of its own.
    // The execution ID 99999.5 has to be higher than those of the demo rows to count as the
    // latest, and it also identifies the rows for the DELETE.
    isql(db_->path(), sql + QStringLiteral("COMMIT;"));
    QString pdf;
    const reporttest::Run r = report({}, &pdf);
    // The rows go before the first ASSERT, since a failing one leaves the test at once and would
    // hand them on to the tests that share the database.
    isql(db_->path(), QStringLiteral("DELETE FROM CALIBRATION_DATA WHERE EXECUTION_ID = 99999.5; COMMIT;"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(verdict(text(pdf, 1), QStringLiteral("3.1")), QStringLiteral("FAIL"));
    const QString page2 = text(pdf, 2);
    // The four rows of the new execution are printed, the passing ones as well as the failing one.
    EXPECT_EQ(page2.count(QStringLiteral("Retest")), 4);
    EXPECT_FALSE(page2.contains(QStringLiteral("Front panel connectors")));   // an older execution
    // %3 fills both RESULT and the text in FIELD1, so the row with result 0 reads "Retest 0" and
    // is the one that must carry FAIL.
    EXPECT_EQ(page2.count(QRegularExpression(QStringLiteral("Retest 0\\s+seen\\s+FAIL"))), 1);
}

TEST_F(CertificatePdf, DbPathComesFromTheSettingsFile)
{
    struct Case { QString ini; QString expected; };
    // Without a server name the path stands alone, with one it becomes "server:path", and a file
    // without these entries gives the default name.
    const Case cases[] = {
        {"[GENERAL]\nSERVERNAME=\nDBPATH=/srv/lab/vantrel.fdb\n", "'/srv/lab/vantrel.fdb'"},
        {"[GENERAL]\nSERVERNAME=labserver\nDBPATH=/srv/lab/vantrel.fdb\n", "'labserver:/srv/lab/vantrel.fdb'"},
        {"[OTHER]\nX=1\n", "'VANTREL.GDB'"},
    };
    for (const Case &c : cases) {
        // report() raises n_ by one in each round, so the files are vantrel0.ini, vantrel1.ini and
        // vantrel2.ini.
        const QString ini = dir_.filePath(QStringLiteral("vantrel%1.ini").arg(n_));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.ini.toUtf8());
        // Closing writes the buffered bytes out before the other program reads the file.
        f.close();
        QString pdf;
        // The report still opens the database given with --db. The path from the settings is just
        // printed, so it need not exist.
        const reporttest::Run r = report({QStringLiteral("--settings"), ini}, &pdf);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString page1 = text(pdf, 1);
        EXPECT_TRUE(page1.contains(QRegularExpression(QStringLiteral("Table of Contents\\s+") + QRegularExpression::escape(c.expected))))
            << c.expected.toStdString() << "\n" << page1.left(800).toStdString();
    }
    QString pdf;
    // Without --settings the printed path is the location passed with --db.
    ASSERT_EQ(report({}, &pdf).exitCode, 0);
    EXPECT_TRUE(text(pdf, 1).contains(QLatin1Char('\'') + db_->location() + QLatin1Char('\'')));
}

TEST_F(CertificatePdf, ErrorsExitNonZeroAndLeaveNoPdf)
{
    // The lambda returns the path, so it cannot use ASSERT, which returns nothing. The file is
    // closed, and so written out, when f goes out of scope on return.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QString notXml = write(QStringLiteral("notxml.vrt"), "%PDF-1.4 binary junk");
    // The unknown band stands on the third line of the file, which the expected message
    // "band.vrt:3" depends on. The template with the NaN height below is laid out in the same way.
    const QString badBand = write(QStringLiteral("band.vrt"), "<report>\n<bands>\n<sideBand height=\"3\"/>\n</bands>\n</report>\n");
    // This template is well formed and fails when its query runs. It serves a second case as the
    // file that --pdf must not overwrite.
    const QString badQuery = write(QStringLiteral("query.vrt"),
        "<report>\n<datasets><dataset name=\"Rows\"><sql>SELECT * FROM NO_SUCH_TABLE</sql></dataset></datasets>\n"
        "<bands><masterData dataset=\"Rows\" height=\"5\"/></bands>\n</report>\n");
    const QString deleting = write(QStringLiteral("delete.vrt"),
        "<report>\n<datasets><dataset name=\"Wipe\"><sql>DELETE FROM CALIBRATION_DATA</sql></dataset></datasets>\n"
        "<bands><masterData dataset=\"Wipe\" height=\"5\"/></bands>\n</report>\n");
    const QString nanBand = write(QStringLiteral("nan.vrt"), "<report>\n<bands>\n<masterData height=\"nan\"/>\n</bands>\n</report>\n");
    const QString fifo = dir_.filePath(QStringLiteral("pipe.png"));
    // Opening a FIFO for reading blocks until a writer appears, and none does here, so a program
    // that simply opened the picture would hang instead of reporting an error.
    EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The picture is named without a directory, and the FIFO lies beside the template.
    const QString fifoPicture = write(QStringLiteral("fifo.vrt"),
        "<report>\n<bands><masterData height=\"5\"><picture name=\"Logo\" width=\"5\" height=\"5\" file=\"pipe.png\"/>"
        "</masterData></bands>\n</report>\n");
    const QString ini = write(QStringLiteral("lab.ini"), "[GENERAL]\nDBPATH=lab.fdb\n");
    // Hostile templates: a script that reads the settings file, internal
    // host names, an array for a text, a script that never ends (cut off
    // after the one second the settings file allows).
    const QString limits = write(QStringLiteral("limits.ini"), "[REPORT]\nTEMPLATE_SCRIPT_SECONDS=1\n");
    // The start procedure goes into an attribute and the text into an element, so both are
    // escaped. The script stands in a CDATA section and is inserted raw. Passing the three to a
    // single arg() call keeps a "%1" inside one of them from being replaced in turn.
    const auto hostile = [&](const QString &name, const QString &onStart, const QString &script, const QString &text) {
        return write(name, QStringLiteral("<report version=\"1\" onStart=\"%1\">\n<script><![CDATA[%2]]></script>\n"
                                          "<bands><masterData height=\"5\"><text x=\"0\" y=\"0\" width=\"20\" height=\"5\">%3</text>"
                                          "</masterData></bands>\n</report>\n")
                               .arg(onStart.toHtmlEscaped(), script, text.toHtmlEscaped())
                               .toUtf8());
    };
    // The script names a file that exists, so the error cannot come from a missing file.
    const QString reading = hostile(QStringLiteral("reading.vrt"), QStringLiteral("Steal"),
                                    QStringLiteral("procedure Steal;\nvar s: TStringList;\nbegin\n  s := TStringList.Create;\n"
                                                   "  s.LoadFromFile('%1');\nend;\n").arg(ini), {});
    const QString internal = hostile(QStringLiteral("internal.vrt"), QStringLiteral("__Put('x')"), {}, {});
    const QString array = hostile(QStringLiteral("array.vrt"), {}, {}, QStringLiteral("[VarArrayCreate([0, 1], 12)]"));
    const QString endless = hostile(QStringLiteral("endless.vrt"), QStringLiteral("Spin"),
                                    QStringLiteral("procedure Spin;\nbegin\n  while True do ;\nend;\n"), {});
    // The link has another name than the database, so comparing the paths as text would not show
    // that both are the same file.
    const QString dbLink = dir_.filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(db_->path(), dbLink));
    // The procedure's own template file, which the program picks when no
    // --template is given: an input as well.
    const QByteArray ownBytes = "<report version=\"1\">\n<bands><masterData height=\"5\"/></bands>\n</report>\n";
    const QString own = write(QStringLiteral("own.vrt"), ownBytes);
    // This subselect stands for the calibration's ID in the three statements that read, set and
    // restore its template file.
    const QString procedure = QStringLiteral("(SELECT CALIBRATION_ID FROM CALIBRATION_HISTORY WHERE ID = %1)").arg(history_);
    // The marker tells NULL from an empty text, which the restoring statement at the end needs in
    // order to write back the right one.
    const QString oldReportFile = isql(db_->path(), QStringLiteral("SELECT COALESCE(REPORT_FILE, '<null>') FROM CALIBRATION WHERE ID = %1;")
                                                        .arg(procedure)).value(0);
    // From here on, the cases without --template run with own.vrt.
    isql(db_->path(), QStringLiteral("UPDATE CALIBRATION SET REPORT_FILE = '%1' WHERE ID = %2; COMMIT;").arg(own, procedure));
    // The number of rows of every table, in one line, before and after.
    QStringList counts;
    // The system flag leaves out Firebird's own tables and the BLR condition leaves out views.
    // TRIM removes the padding of the name column, which would otherwise end up inside the quoted
    // table names.
    for (const QString &table : isql(db_->path(), QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                                                "WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1;")))
        counts << QStringLiteral("'%1=' || (SELECT COUNT(*) FROM \"%1\")").arg(table);
    // Without this check an empty table list would let the comparison at the end pass without
    // having compared a single table.
    ASSERT_GT(counts.size(), 20);
    // RDB$DATABASE holds exactly one row, so the joined counts come back as one line of the form
    // "A=3 B=0".
    const QString everyTable = QStringLiteral("SELECT %1 FROM RDB$DATABASE;").arg(counts.join(QStringLiteral(" || ' ' || ")));
    const QStringList rowsBefore = isql(db_->path(), everyTable);
    // The arguments are pairs of an option and its value, and words is a text that standard error
    // must contain.
    struct Case { QString name; QStringList args; QString words; };
    const Case cases[] = {
        {"data set that deletes", {"--template", deleting}, "this statement is DELETE"},
        {"script that reads a file", {"--template", reading}, "'LoadFromFile' is not allowed"},
        {"internal host name", {"--template", internal}, "\"__Put('x')\" is not the name of a script procedure"},
        {"array for a text", {"--template", array}, "array, not a single value"},
        {"endless script", {"--template", endless, "--settings", limits}, "ran longer than 1 s at line 4"},
        {"PDF over the database", {"--pdf", db_->path()}, "is the database"},
        {"PDF through a link to the database", {"--pdf", dbLink}, "is the database"},
        {"PDF over the template", {"--template", badQuery, "--pdf", badQuery}, "is the template"},
        {"PDF over the settings file", {"--settings", ini, "--pdf", ini}, "is the settings file"},
        {"PDF over the procedure's template", {"--pdf", own}, "is the procedure's template"},
        {"missing history", {"--history", "987654"}, "no calibration history 987654"},
        {"not a template", {"--template", notXml}, "template cannot be used"},
        {"unknown band type", {"--template", badBand}, "band.vrt:3: unknown band type <sideBand>"},
        {"failing query", {"--template", badQuery}, "data set \"Rows\""},
        {"NaN band height", {"--template", nanBand}, "nan.vrt:3: attribute height=\"nan\" is not a finite number"},
        {"FIFO picture", {"--template", fifoPicture}, "pipe.png: cannot read the picture: it is not a file"},
        {"unreachable database", {"--db", dir_.filePath(QStringLiteral("missing.fdb"))}, "cannot connect"},
        {"no history given", {"--history", "abc"}, "--history needs a positive whole number"},
    };
    for (const Case &c : cases) {
        const QString pdf = dir_.filePath(QStringLiteral("fail.pdf"));
        QStringList args = {QStringLiteral("--db"), db_->location(), QStringLiteral("--history"), QString::number(history_),
                            QStringLiteral("--pdf"), pdf};
        // An option that already has a default gets its value replaced, and others are appended.
        // {"--pdf", ini} changes the value after --pdf, while {"--template", badBand} adds two
        // arguments. This way no option is passed twice.
        for (int i = 0; i + 1 < c.args.size(); i += 2) {
            const int at = int(args.indexOf(c.args[i]));
            if (at >= 0)
                args[at + 1] = c.args[i + 1];
            else
                args << c.args[i] << c.args[i + 1];
        }
        const reporttest::Run r = runProgram(QStringLiteral("vantrel-report"), args);
        EXPECT_EQ(r.exitCode, 1) << c.name.toStdString();
        EXPECT_TRUE(r.err.contains(c.words)) << c.name.toStdString() << ": " << r.err.toStdString();
        // The cases that set their own --pdf do not use this path. Their targets are checked by
        // the error text and, for the template and settings files, by the contents read back after
        // the loop.
        EXPECT_FALSE(QFile::exists(pdf)) << c.name.toStdString();
    }
    // The template with the DELETE statement must not have removed rows, and the refused runs must
    // not have added some.
    EXPECT_EQ(isql(db_->path(), everyTable), rowsBefore);
    // The old value is restored before the ASSERTs that follow, because one that fails would leave
    // own.vrt set for the other tests, after the directory holding it is gone. The marker goes
    // back as NULL and other values as a quoted literal.
    isql(db_->path(), QStringLiteral("UPDATE CALIBRATION SET REPORT_FILE = %1 WHERE ID = %2; COMMIT;")
                          .arg(oldReportFile == QLatin1String("<null>") ? QStringLiteral("NULL") : vn::sqlQuote(oldReportFile), procedure));
    QFile ownFile(own);
    ASSERT_TRUE(ownFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(ownFile.readAll(), ownBytes);
    // The inputs named as the PDF are left as they were.
    QFile t(badQuery), s(ini);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly) && s.open(QIODevice::ReadOnly));
    EXPECT_TRUE(t.readAll().startsWith("<report>"));
    EXPECT_EQ(s.readAll(), QByteArray("[GENERAL]\nDBPATH=lab.fdb\n"));
}

// Whether the process has taken SIGINT and SIGTERM over: unblocked in its
// main thread with a handler installed (before that, a signal is held or
// kills it).
bool takesTerminationSignals(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has already gone has no status file and counts as not ready. The caller's
    // loop then ends through the process state.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The start values mean "not ready", so a status text without these lines cannot be taken for
    // a process that handles the signals.
    quint64 blocked = ~0ull, caught = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // The kernel prints the masks in hexadecimal after a label of seven characters.
        if (line.startsWith("SigBlk:"))
            blocked = line.mid(7).trimmed().toULongLong(nullptr, 16);
        else if (line.startsWith("SigCgt:"))
            caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    // Signal n is bit n - 1 of the mask. SIGINT is 2 and SIGTERM is 15 on Linux, which gives 0x2
    // and 0x4000, together 0x4002.
    const quint64 both = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    return (blocked & both) == 0 && (caught & both) == both;
}

// SIGTERM or SIGINT while a template script runs for ever: the script is
// ended, vantrel-report says so and exits 143 or 130, and no PDF is written.
TEST_F(CertificatePdf, SignalsEndAnEndlessReportWithoutAPdf)
{
    const QString endless = dir_.filePath(QStringLiteral("endless.vrt"));
    {
        // The inner block closes the file, so the template is completely written before the
        // program starts.
        QFile f(endless);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<report version=\"1\" onStart=\"Forever\">\n"
                "<script><![CDATA[procedure Forever;\nbegin\n  while True do\n  begin\n  end;\nend;\n]]></script>\n"
                "<bands><masterData height=\"5\"/></bands>\n</report>\n");
    }
    // The statuses follow the shell convention of 128 plus the signal number: 128 + 15 = 143 and
    // 128 + 2 = 130.
    const struct { int signo; int status; const char *said; } cases[] = {
        {SIGTERM, 143, "interrupted by SIGTERM"},
        {SIGINT, 130, "interrupted by SIGINT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        const QString pdf = dir_.filePath(QStringLiteral("endless.pdf"));
        QProcess p;
        // QProcess is used directly because the signal needs the process ID while the program
        // runs, whereas runProgram returns the result of a finished run.
        p.start(reporttest::programPath(QStringLiteral("vantrel-report")),
                {QStringLiteral("--db"), db_->location(), QStringLiteral("--history"), QString::number(history_),
                 QStringLiteral("--template"), endless, QStringLiteral("--pdf"), pdf});
        ASSERT_TRUE(p.waitForStarted(10000));
        // A signal sent before the handlers are in place would test something else, so the loop
        // looks again about every 50 ms. waitForFinished also updates the state, as no event loop
        // runs here, so a program that ends early ends the loop too.
        while (p.state() == QProcess::Running && !takesTerminationSignals(p.processId()))
            p.waitForFinished(50);
        // If the program has ended by itself, there is no process to signal, and its error output
        // tells why.
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        ::kill(pid_t(p.processId()), c.signo);
        ASSERT_TRUE(p.waitForFinished(60000)) << "still running after the signal";
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // A process killed by the signal itself would be reported as CrashExit. NormalExit shows
        // that the program caught the signal and chose its exit status.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.said))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

} // namespace
