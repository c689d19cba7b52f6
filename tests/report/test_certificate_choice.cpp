// Which certificate a procedure prints with, and the generic certificate end
// to end: the rule of the choice as a table; procedures loaded one after the
// other as Setups load them (no template sticks to the next procedure); and
// vantrel-report on the demo's SG-3000 calibration and on an oscilloscope
// calibration, read back with pdftotext.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "certificate.h"
#include "fbdb.h"
#include "report/report_logic.h"
#include "report/template_choice.h"
#include "report_env.h"

using vn::process::CertificateChoice;

namespace {

// The tests tell the two built-in certificates apart by these names, so they must equal the report
// names in the templates.
const QString kSgName = QStringLiteral("Calibration Certificate");
const QString kGenericName = QStringLiteral("Calibration Certificate (generic)");

// The section numbers are read from the built-in template itself, so the table test below uses
// what the template really holds and not a copy of it.
QStringList signalGeneratorSections()
{
    vn::report::ReportTemplate t;
    QString error;
    EXPECT_TRUE(vn::report::loadBuiltinCertificate(t, &error)) << error.toStdString();
    return vn::report::sectionIndexNumbers(t);
}

TEST(CertificateChoice, FollowsTheReportFileThenTheStepIndexNumbers)
{
    const QStringList sections = signalGeneratorSections();
    for (const char *index : {"3.0", "3.1", "3.2.1", "3.2.3.A", "3.2.3.B", "3.2.5.6", "3.3.4", "3.5.2a", "3.5.2b", "3.7.3"})
        EXPECT_TRUE(sections.contains(QLatin1String(index))) << index;
    // The demo's SG-3000 steps are numbered 1, 2 and 3. If the template had a section 1, such a
    // procedure could no longer be told from a signal generator by its numbers.
    EXPECT_FALSE(sections.contains(QStringLiteral("1")));

    // A usable report file wins whatever the steps are. Without one, the signal-generator
    // certificate needs at least one step and a section for each of them: 3.2.1 with 9.9 gives the
    // generic one, and so does an empty list. Blanks around a number do not count, as the case
    // with a trailing space shows.
    struct Case {
        bool fileUsable;
        QStringList steps;
        CertificateChoice expected;
    } cases[] = {
        {true, {"1", "2"}, CertificateChoice::ReportFile},
        {true, {"3.2.1"}, CertificateChoice::ReportFile},
        {false, {"3.0", "3.2.1", "3.5.2a"}, CertificateChoice::SignalGenerator},
        {false, {"3.2.1 "}, CertificateChoice::SignalGenerator},
        {false, {"1", "2", "3"}, CertificateChoice::Generic},
        {false, {"3.2.1", "9.9"}, CertificateChoice::Generic},
        {false, {}, CertificateChoice::Generic},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vn::process::chooseCertificate(c.fileUsable, c.steps, sections), c.expected)
            << c.fileUsable << " " << c.steps.join(QLatin1Char(',')).toStdString();
}

TEST(CertificateChoice, EachProcedureGetsItsOwnTemplate)
{
    // The procedure of the demo calibration stands for the signal generator, the one looked up by
    // name for the generic case. toInt() gives 0 when a row is not found, which the assertions
    // below catch.
    const int sg6000 = reporttest::scalar(QStringLiteral("SELECT CALIBRATION_ID FROM CALIBRATION_HISTORY WHERE ID = %1")
                                              .arg(reporttest::demoHistoryId())).toInt();
    const int sg3000 = reporttest::scalar(QStringLiteral("SELECT ID FROM CALIBRATION WHERE NAME = 'SG-3000 Performance Verification'")).toInt();
    ASSERT_GT(sg6000, 0);
    ASSERT_GT(sg3000, 0);

    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own.vrt"));
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The smallest form the test needs: its name is enough to tell which template was loaded.
        f.write("<report name=\"Own form\"><bands/></report>");
    }
    // No file is created under this name, so loading it has to fail.
    const QString missing = dir.filePath(QStringLiteral("gone.vrt"));
    auto setReportFile = [&](int procedure, const QString &file) {
        ASSERT_TRUE(reporttest::exec(QStringLiteral("UPDATE CALIBRATION SET REPORT_FILE = '%1' WHERE ID = %2").arg(file).arg(procedure)));
    };

    // One object serves all the loads below, so anything left over from an earlier procedure would
    // show up in the next one.
    vn::process::CalibrationReport report;
    QString error;
    // Signal generator sections: the built-in signal-generator certificate.
    EXPECT_TRUE(report.loadForCalibration(sg6000, &error)) << error.toStdString();
    EXPECT_EQ(report.current().name, kSgName);
    // Steps 1, 2, 3: the generic certificate.
    EXPECT_TRUE(report.loadForCalibration(sg3000, &error)) << error.toStdString();
    EXPECT_EQ(report.current().name, kGenericName);
    // An empty source means a built-in certificate; with a report file it is the file's path.
    EXPECT_EQ(report.currentSource(), QString());

    // A procedure's own file, then a procedure without one: the file does not stay.
    setReportFile(sg3000, own);
    EXPECT_TRUE(report.loadForCalibration(sg3000, &error)) << error.toStdString();
    EXPECT_EQ(report.current().name, QStringLiteral("Own form"));
    EXPECT_EQ(report.currentSource(), own);
    EXPECT_TRUE(report.loadForCalibration(sg6000, &error)) << error.toStdString();
    EXPECT_EQ(report.current().name, kSgName);
    EXPECT_EQ(report.currentSource(), QString());

    // A report file that is gone: the built-in certificate that fits, said in the event log.
    setReportFile(sg3000, missing);
    // Cleared so that a text found afterwards must come from the load that follows.
    error.clear();
    // False here does not mean that nothing was loaded: the report holds the fitting built-in
    // certificate, and the error text says why the file was not used.
    EXPECT_FALSE(report.loadForCalibration(sg3000, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(report.current().name, kGenericName);
    // The inner text is filled in first and then placed after LIKE. Doubled quotes stand for
    // single ones inside the SQL string, and the closing per cent sign lets the reason in the
    // event text vary. The count of 1 means that the failed load was logged once.
    EXPECT_EQ(reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT_TYPE = 3 AND EVENT LIKE %1")
                                     .arg(QStringLiteral("'Report template ''%1'' of procedure %2 not used%'").arg(missing).arg(sg3000))),
              QStringLiteral("1"));
    // The database is shared by the tests of this binary, so the procedure is left without a
    // report file again.
    setReportFile(sg3000, QString());
}

// vantrel-report on calibrations whose procedures have no template of their own.
class GenericCertificatePdf : public ::testing::Test {
protected:
    // Runs once for the fixture, because its tests only read the result. connect() is not called
    // on this database, so that isql-fb and vantrel-report can open the file.
    static void SetUpTestSuite()
    {
        db_ = new vntest::TempDatabase(true);
        ASSERT_TRUE(db_->ok()) << db_->error().toStdString();
        // The markers are procedure name, step number, execution ID and the list of values, which
        // must supply RESULT and six fields. The four are filled in by one arg() call, so a per
        // cent sign inside a value, as in '0.42 %', is not taken for a marker.
        const QString rows = QStringLiteral(
            "INSERT INTO CALIBRATION_DATA (CALIBRATION_STEP_ID, CALIBRATION_HISTORY_ID, EXECUTION_ID, RESULT, FIELD1, FIELD2, FIELD3, FIELD4, FIELD5, FIELD6) "
            "SELECT S.ID, H.ID, %3, %4 FROM CALIBRATION_STEP S JOIN CALIBRATION_HISTORY H ON H.CALIBRATION_ID = S.CALIBRATION_ID "
            "JOIN CALIBRATION C ON C.ID = S.CALIBRATION_ID WHERE C.NAME = '%1' AND S.INDEX_NO = '%2';\n");
        const QString sg = QStringLiteral("SG-3000 Performance Verification");
        const QString os = QStringLiteral("OS-200 Vertical and Timebase");
        QString sql;
        // The demo's SG-3000 calibration as a run of SaveResult scripts
        // leaves it (six captions a step): step 2 failed first and passed
        // when run again.
        sql += QStringLiteral("UPDATE CALIBRATION_STEP SET FIELD_DESCRIPTIONS = "
                              "'Frequency,Nominal,Measured,\"Lower Limit\",\"Upper Limit\",Unit' WHERE INDEX_NO IN ('2', '3') "
                              "AND CALIBRATION_ID = (SELECT ID FROM CALIBRATION WHERE NAME = '%1');\n").arg(sg);
        // This row and the next share execution 1, so they are two result lines of one execution,
        // not a repeat.
        sql += rows.arg(sg, "1", "1", "1, 'Identity', 'VANTREL INSTRUMENTS,SG-3020,SG2041187,2.14', 'VANTREL INSTRUMENTS,SG-3020', NULL, NULL, NULL");
        sql += rows.arg(sg, "1", "1", "1, 'Options', '0,1,0,B10', 'reported', NULL, NULL, NULL");
        // The measured 10000012.5 lies above the upper limit of 10000010, hence result 0. The test
        // later checks that this value is absent from the certificate, since execution 2 of the
        // same step replaces it.
        sql += rows.arg(sg, "2", "1", "0, '10 MHz', '10000000', '10000012.5', '9999990', '10000010', 'Hz'");
        sql += rows.arg(sg, "2", "2", "1, '10 MHz', '10000000', '10000000.001968', '9999990', '10000010', 'Hz'");
        // The only execution of step 3 has number 2, so the latest one has to be found from the
        // rows of the step itself.
        sql += rows.arg(sg, "3", "2", "1, '1.25 dBm', '1.25', '1.23329666666667', '0.75', '1.75', 'dBm'");
        // An oscilloscope of its own model and procedure: captions on lines,
        // a step without captions, a step not executed.
        sql += QStringLiteral(
            "INSERT INTO EQUIPMENT_CATEGORY (NAME) VALUES ('Oscilloscopes');\n"
            "INSERT INTO EQUIPMENT (EQUIPMENT_CATEGORY_ID, NAME, REMARK) SELECT ID, 'OS-200', 'Digital storage oscilloscope' "
            "FROM EQUIPMENT_CATEGORY WHERE NAME = 'Oscilloscopes';\n"
            "INSERT INTO EQUIPMENT_UNIT (EQUIPMENT_ID, SERIAL_NO, CUSTOMER_ID, MATERIAL_NO, ORDER_NO) "
            "SELECT E.ID, 'OS2-000731', (SELECT MAX(ID) FROM CUSTOMER), 'MAT-70001', 'PO-7001' FROM EQUIPMENT E WHERE E.NAME = 'OS-200';\n"
            "INSERT INTO CALIBRATION (EQUIPMENT_ID, NAME, REMARK, REPORT_FILE) SELECT ID, '%1', '', '' FROM EQUIPMENT WHERE NAME = 'OS-200';\n"
            "INSERT INTO CALIBRATION_STEP (CALIBRATION_ID, INDEX_NO, NAME, SCRIPT_FILE, TEST_SETUP_ID, FIELD_DESCRIPTIONS, OPTIONS) "
            "SELECT ID, '2', 'Vertical gain', 'gain.vqp', -1, "
            "'Channel' || ASCII_CHAR(13) || ASCII_CHAR(10) || '\"Volts per div\"' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'Measured,Deviation', '' "
            "FROM CALIBRATION WHERE NAME = '%1';\n"
            "INSERT INTO CALIBRATION_STEP (CALIBRATION_ID, INDEX_NO, NAME, SCRIPT_FILE, TEST_SETUP_ID, FIELD_DESCRIPTIONS, OPTIONS) "
            "SELECT ID, '10', 'Timebase accuracy', 'timebase.vqp', -1, '', '' FROM CALIBRATION WHERE NAME = '%1';\n"
            "INSERT INTO CALIBRATION_STEP (CALIBRATION_ID, INDEX_NO, NAME, SCRIPT_FILE, TEST_SETUP_ID, FIELD_DESCRIPTIONS, OPTIONS) "
            "SELECT ID, '3', 'Trigger sensitivity', 'trigger.vqp', -1, 'Source,Level', '' FROM CALIBRATION WHERE NAME = '%1';\n"
            "INSERT INTO CALIBRATION_HISTORY (EQUIPMENT_UNIT_ID, CALIBRATION_ID, CALIBRATION_DATE, PLACE, CERTIFICATE_NO, TEMPERATURE, "
            "HUMIDITY, TEST_TYPE, USER_ID, OPTIONS) SELECT U.ID, C.ID, '2026-03-02', 'Bench 4', 'OSC-2026-0042', '22.5', '38', '1', "
            "'admin', '' FROM EQUIPMENT_UNIT U, CALIBRATION C WHERE U.SERIAL_NO = 'OS2-000731' AND C.NAME = '%1';\n").arg(os);
        sql += rows.arg(os, "2", "1", "1, 'CH1', '0.5', '0.5021', '0.42 %', NULL, NULL");
        // Same execution as the CH1 row: one failed row among passed ones must make the verdict of
        // the whole step FAIL.
        sql += rows.arg(os, "2", "1", "0, 'CH2', '0.5', '0.5190', '3.8 %', NULL, NULL");
        // The step has no captions, so its values are expected under the plain column names, such
        // as FIELD1.
        sql += rows.arg(os, "10", "1", "1, '10 ms', '9.99984 ms', '-16 ppm', NULL, NULL, NULL");
        // The statements go through isql in one session and are committed at the end, so that
        // vantrel-report, a separate process, sees them. An SQL error reaches standard error and
        // fails the test inside isql().
        reporttest::isql(db_->path(), sql + QStringLiteral("COMMIT;"));
    }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    // For queries with a single value; no output gives an empty string, which the callers check
    // before they use it.
    static QString one(const QString &sql)
    {
        const QStringList lines = reporttest::isql(db_->path(), sql);
        return lines.isEmpty() ? QString() : lines.first();
    }
    // The certificate of the history of procedure `procedure` as text, without --template.
    QString certificate(const QString &procedure)
    {
        const QString history = one(QStringLiteral("SELECT H.ID FROM CALIBRATION_HISTORY H JOIN CALIBRATION C ON C.ID = H.CALIBRATION_ID "
                                                   "WHERE C.NAME = '%1';").arg(procedure));
        EXPECT_FALSE(history.isEmpty());
        // Named after the history, so the certificates of two procedures do not overwrite each
        // other in the test's folder.
        const QString pdf = dir_.filePath(QStringLiteral("%1.pdf").arg(history));
        const reporttest::Run r = reporttest::runProgram(
            QStringLiteral("vantrel-report"), {QStringLiteral("--db"), db_->location(), QStringLiteral("--history"), history,
                                               QStringLiteral("--pdf"), pdf});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // An exit code of 0 is not enough: a warning on standard error fails the test too.
        EXPECT_FALSE(r.err.contains(QStringLiteral("warning"))) << r.err.toStdString();
        // The -layout option keeps the cells of a table row on one text line, which the patterns
        // for whole lines rely on; the final dash sends the text to standard output.
        return reporttest::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out;
    }
    // MultilineOption lets ^ and $ match at each line of the text and not just at its two ends.
    static bool hasLine(const QString &text, const QString &pattern)
    {
        return text.contains(QRegularExpression(pattern, QRegularExpression::MultilineOption));
    }

    // Static because the set-up shared by the fixture fills it before a test object exists; the
    // folder below belongs to a single test.
    static vntest::TempDatabase *db_;
    QTemporaryDir dir_;
};
vntest::TempDatabase *GenericCertificatePdf::db_ = nullptr;

TEST_F(GenericCertificatePdf, PrintsEveryMeasuredValueOfTheLatestExecutions)
{
    // The entries of `present` and `absent` are plain text, while those of `verdictLines` are
    // regular expressions, hence the escaped dots. The oscilloscope's steps were inserted as 2,
    // 10, 3 and are expected as 2, 3, 10: ordered by number, since ordering as text would put 10
    // first.
    struct Case {
        QString procedure;
        QString customerOfSerial;
        QStringList present;
        QStringList absent;
        QStringList verdictLines;   // "TESTS PERFORMED" lines in order: number, index, verdict, name
        QStringList sections;       // section titles, in order
        QString notExecuted;        // a step without rows: its "TESTS PERFORMED" line only
    } cases[] = {
        {QStringLiteral("SG-3000 Performance Verification"), QStringLiteral("SG3K-204118"),
         {"TESTS PERFORMED", "SG-3000", "SG3K-204118", "1 Identification and self test", "2 Frequency accuracy",
          "3 Output level accuracy", "Check", "Response", "Expected", "Lower Limit", "Upper Limit", "0,1,0,B10", "reported",
          "10000000.001968", "1.23329666666667", "23.0 °C", "45 % rH", "Laboratory bench 2", "Calibrated by", "Approved by"},
         {"10000012.5", "Table of Contents", "ABBREVIATIONS"},
         {"1\\.\\s+1\\s+PASS\\s+Identification and self test", "2\\.\\s+2\\s+PASS\\s+Frequency accuracy",
          "3\\.\\s+3\\s+PASS\\s+Output level accuracy"},
         {"1 Identification and self test", "2 Frequency accuracy", "3 Output level accuracy"},
         {}},
        {QStringLiteral("OS-200 Vertical and Timebase"), QStringLiteral("OS2-000731"),
         {"TESTS PERFORMED", "OS-200", "OS2-000731", "OSC-2026-0042", "2 Vertical gain", "10 Timebase accuracy", "Channel",
          "Volts per div", "Measured", "Deviation", "0.5021", "0.5190", "3.8 %", "FIELD1", "FIELD3", "FIELD10", "9.99984 ms",
          "-16 ppm", "22.5 °C", "38 % rH", "Calibrated by: Laboratory Administrator"},
         {"Table of Contents", "3.2.1"},
         {"1\\.\\s+2\\s+FAIL\\s+Vertical gain", "2\\.\\s+3\\s+Trigger sensitivity", "3\\.\\s+10\\s+PASS\\s+Timebase accuracy"},
         {"2 Vertical gain", "10 Timebase accuracy"},
         QStringLiteral("Trigger sensitivity")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.procedure.toStdString());
        const QString text = certificate(c.procedure);
        // pdftotext gives the gaps between words its own width.
        const QString flat = text.simplified();
        // The company name is read from the database instead of being written here, so the check
        // follows the demo data.
        const QString customer = one(QStringLiteral("SELECT C.COMPANY_NAME FROM CUSTOMER C JOIN EQUIPMENT_UNIT U ON U.CUSTOMER_ID = C.ID "
                                                    "WHERE U.SERIAL_NO = '%1';").arg(c.customerOfSerial));
        // An empty name would be found in any text and make the next check pass for nothing.
        ASSERT_FALSE(customer.isEmpty());
        EXPECT_TRUE(flat.contains(customer)) << text.toStdString();
        // Searched in the simplified text, where a phrase is found whatever the width of its gaps
        // or a line break inside it.
        for (const QString &s : c.present)
            EXPECT_TRUE(flat.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        for (const QString &s : c.absent)
            EXPECT_FALSE(flat.contains(s)) << s.toStdString();
        // These need the text with its line breaks, because the pattern must cover a complete
        // line.
        for (const QString &v : c.verdictLines)
            EXPECT_TRUE(hasLine(text, QStringLiteral("^\\s*") + v + QStringLiteral("\\s*$"))) << v.toStdString();
        // The executed steps' sections in index order, each closed by its verdict.
        qsizetype last = -1;
        // A title is the number followed directly by the name. In the "TESTS PERFORMED" lines the
        // verdict stands between the two, so the search does not stop there. A missing title gives
        // -1, which is never greater than `last`, so it fails as well.
        for (const QString &title : c.sections) {
            const qsizetype at = flat.indexOf(title);
            EXPECT_GT(at, last) << title.toStdString();
            last = at;
        }
        qsizetype verdicts = 0;
        for (auto it = QRegularExpression(QStringLiteral("(?m)^Verdict\\s+(PASS|FAIL)\\s*$")).globalMatch(text); it.hasNext(); it.next())
            ++verdicts;
        // One closing verdict per executed step: three for the SG-3000 and two for the
        // oscilloscope, whose step 3 has no rows.
        EXPECT_EQ(verdicts, c.sections.size());
        // A second occurrence would mean that the step got a section although it was not executed.
        if (!c.notExecuted.isEmpty())
            EXPECT_EQ(text.count(c.notExecuted), 1);
    }
}

} // namespace
