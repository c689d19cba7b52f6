/*
 * Writes a demo calibration into the database: a procedure, its steps, one completed calibration
 * and the result lines. The contents come from two hard-coded sources, kSteps and demoRows, which
 * are joined by the step's index text. Each parent row is inserted first, because the rows below
 * it need the ID that it returns. addDemoMeasurements comes last and reads the result lines back
 * to build the detailed measurements. The first failing statement ends the work with false, and
 * undoing the earlier inserts is left to the caller.
 */
#include "demo_certificate.h"

#include "demo_measurements.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace vn::dbinit {

namespace {

struct Step {
    // The key that links a step to its rows in demoRows, so both spellings must match exactly.
    const char *index;
    const char *name;
    const char *script;       // file in the demo scripts folder, "" for none yet
    // Comma-separated captions for FIELD1, FIELD2 and so on, in the order of Row::fields. The
    // table has six such columns, so six captions are the limit; step 3.5.3 uses them all.
    const char *fields;
};

// In procedure order (the certificate's table of contents follows it).
const Step kSteps[] = {
    {"3.0", "Internal Device Calibration", "20_internal_cal.vqp", "Routine,Result"},
    {"3.1", "Display and Keyboard", "21_display_keyboard.vqp", "Check,Observation"},
    {"3.2.1", "Frequency Setting", "22_frequency_setting.vqc", "Frequency,DLL,DUL,Actual,MU"},
    {"3.2.2", "Frequency Setting Time", "", "From,To,DUL,Actual,MU"},
    {"3.2.3.A", "Reference Frequency - Internal", "", "Output,DLL,DUL,Actual,MU"},
    {"3.2.3.B", "Reference Frequency - External Input", "", "Ref. frequency,Ref. level,Locked,Remark"},
    {"3.2.5.1", "Spectral Purity - Harmonic Suppression", "", "Harmonic,Carrier,DUL,Actual,MU"},
    {"3.2.5.4", "Spectral Purity - Broadband Noise", "", "Carrier,DUL,Actual,MU"},
    {"3.2.5.6", "Residual FM", "25_residual_fm.vqp", "Weighting,Carrier,DUL,Actual,MU"},
    {"3.3.1", "Level - Frequency Response", "23_level_response.vqb", "Level,Frequency,DLL,DUL,Actual,MU"},
    {"3.3.4", "Non-Interrupting Level Setting", "", "Step,Frequency,Actual,DUL"},
    {"3.4.1", "Internal Modulation Generator - Frequency Error", "24_modgen_frequency.vqc", "Mod. frequency,DLL,DUL,Actual,MU"},
    {"3.5.3", "AM Frequency Response", "", "Carrier,Mod. frequency,DLL,DUL,Actual,MU"},
    {"3.6.1", "FM - Deviation Setting Error", "26_fm_deviation.vqb", "Carrier,Deviation,DLL,DUL,Actual"},
    {"3.7.1", "Phase Modulation - Deviation Setting", "", "Carrier,Deviation,DLL,DUL,Actual"},
};

struct Row {
    const char *index;
    int execution;            // 0 the first run of the step, 1 a later re-run
    // In these rows 1 stands for a passed line and 0 for a failed one. A conditional pass is
    // stored as 1 too.
    int result;
    // Values as text, first entry for FIELD1. Fewer than six are allowed, as fillCertificateDemo
    // fills up the rest.
    QStringList fields;
};

// Builds the result lines in the order in which they are inserted. Every index used here has to
// exist in kSteps: the lookup in fillCertificateDemo gives step ID 0 for an unknown one, without
// an error of its own.
QList<Row> demoRows()
{
    QList<Row> r;
    // Row keeps the bare idx pointer, which works because the calls pass string literals, and
    // these live as long as the program.
    auto add = [&](const char *idx, int exec, int res, QStringList f) { r.append({idx, exec, res, std::move(f)}); };
    add("3.0", 0, 1, {"Frequency synthesiser adjustment", "Passed, 0 errors"});
    add("3.0", 0, 1, {"Level adjustment (ALC)", "Passed, 0 errors"});
    // Display and keyboard: a key failed at first and passed after cleaning.
    add("3.1", 0, 1, {"Display pixels and backlight", "No defects"});
    // The one failed line of the first run. It stays beside the re-run below, so the history shows
    // both the fault and the repeat.
    add("3.1", 0, 0, {"Keyboard", "Key LOCAL does not respond"});
    add("3.1", 0, 1, {"Rotary knob", "Smooth, no missed steps"});
    // The re-run repeats the whole step as execution 1 and adds the front panel connectors; only
    // the keyboard line gets a different remark.
    for (const char *c : {"Display pixels and backlight", "Keyboard", "Rotary knob", "Front panel connectors"})
        add("3.1", 1, 1, {c, QString::fromLatin1(c) == QLatin1String("Keyboard") ? "All keys respond (LOCAL cleaned)" : "No defects"});
    // Columns are set frequency, lower limit, upper limit, actual value and uncertainty. The
    // limits lie 1e-8 of the frequency to either side and the uncertainty is 2e-9 of it: at 1 GHz
    // that is 10 Hz and 2 Hz. The function frequency in demo_measurements.cpp reads the first four
    // by position.
    const QList<QStringList> freq = {{"1000000", "999999.99", "1000000.01", "1000000.0004", "0.002"},
                                     {"10000000", "9999999.9", "10000000.1", "10000000.003", "0.02"},
                                     {"100000000", "99999999", "100000001", "100000000.04", "0.2"},
                                     {"1000000000", "999999990", "1000000010", "1000000000.3", "2"},
                                     {"3000000000", "2999999970", "3000000030", "3000000001.1", "6"}};
    for (const QStringList &f : freq)
        add("3.2.1", 0, 1, f);
    add("3.2.2", 0, 1, {"100000000", "1000000000", "10", "6.2", "0.5"});
    add("3.2.2", 0, 1, {"1000000000", "3000000000", "10", "7.4", "0.5"});
    add("3.2.3.A", 0, 1, {"10000000", "9999999.5", "10000000.5", "10000000.04", "0.01"});
    add("3.2.3.A", 0, 1, {"0.5", "-0.005", "0.005", "0.0012", "0.0005"});
    add("3.2.3.B", 0, 1, {"10000000", "0", "yes", ""});
    add("3.2.3.B", 0, 1, {"5000000", "0", "yes", ""});
    // Two harmonics times three carriers give six lines. Harmonic 2 is put 6.5 below the table
    // value, so at 100 MHz -41.2 becomes -47.7, still under the limit of -30.
    for (const char *h : {"1", "2"})
        for (const QStringList &c : QList<QStringList>{{"100000000", "-30", "-41.2"}, {"1000000000", "-30", "-38.7"}, {"3000000000", "-30", "-35.1"}})
            add("3.2.5.1", 0, 1, {h, c[0], c[1], QString::number(c[2].toDouble() - (QLatin1String(h) == QLatin1String("2") ? 6.5 : 0)), "1.5"});
    add("3.2.5.4", 0, 1, {"1000000000", "-140", "-146.3", "2"});
    add("3.2.5.4", 0, 1, {"3000000000", "-135", "-141.8", "2"});
    add("3.2.5.6", 0, 1, {"1", "1000000000", "2", "0.8", "0.2"});
    add("3.2.5.6", 0, 1, {"1", "3000000000", "4", "1.9", "0.3"});
    add("3.2.5.6", 0, 1, {"2", "1000000000", "4", "1.6", "0.3"});
    add("3.2.5.6", 0, 1, {"2", "3000000000", "8", "3.7", "0.5"});
    // Level frequency response at +10, 0 and -30 dBm.
    // At 3 GHz the first level lies within its uncertainty of the lower
    // limit (Conditional Pass); at 1 GHz the third is beyond its limit (Fail).
    const QList<QPair<QString, double>> fr = {{"1000000", 0.12}, {"10000000", 0.08}, {"100000000", -0.05},
                                              {"1000000000", -0.18}, {"2000000000", -0.31}, {"3000000000", -0.93}};
    // First level, all six frequencies, limits -1 and 1. The 3 GHz value of -0.93 is inside by
    // 0.07, which is less than the uncertainty of 0.15.
    for (const auto &f : fr)
        add("3.3.1", 0, 1, {"1", f.first, "-1", "1", QString::number(f.second), "0.15"});
    // mid(1, 3) takes the entries for 10 MHz, 100 MHz and 1 GHz. Scaling by 0.8 gives 0.06, -0.04
    // and -0.14 after rounding, so the second level differs from the first.
    for (const auto &f : fr.mid(1, 3))
        add("3.3.1", 0, 1, {"2", f.first, "-1", "1", QString::number(f.second * 0.8, 'f', 2), "0.15"});
    for (const auto &f : fr.mid(1, 3)) {
        // The 1 GHz line gets a fixed -1.80 in place of the scaled value. It misses the limit of
        // -1.5 by 0.30, more than the uncertainty of 0.25, so the failure is clear and the result
        // is 0.
        const bool beyond = f.first == QLatin1String("1000000000");
        add("3.3.1", 0, beyond ? 0 : 1,
            {"3", f.first, "-1.5", "1.5", beyond ? QStringLiteral("-1.80") : QString::number(f.second * 1.4, 'f', 2), "0.25"});
    }
    const char *steps[] = {"5", "10", "15", "20"};
    // The error grows by 0.02 with each step size, from 0.02 to 0.08. The first digit singles out
    // 3 GHz, where 0.05 is added, giving 0.07 to 0.13.
    for (const char *fq : {"10000000", "1000000000", "3000000000"})
        for (int i = 0; i < 4; ++i)
            add("3.3.4", 0, 1, {steps[i], fq, QString::number(0.02 * (i + 1) + (fq[0] == '3' ? 0.05 : 0.0), 'f', 2), "0.5"});
    add("3.4.1", 0, 1, {"400", "399.96", "400.04", "400.002", "0.001"});
    add("3.4.1", 0, 1, {"1000", "999.9", "1000.1", "1000.004", "0.002"});
    add("3.4.1", 0, 1, {"15000", "14998.5", "15001.5", "15000.06", "0.03"});
    // The limits of the deviation lines here and in 3.7.1 lie 3 percent to either side of the set
    // value, for example 9.7 and 10.3 around 10.
    add("3.6.1", 0, 1, {"100000000", "10000", "9.7", "10.3", "10.04"});
    add("3.6.1", 0, 1, {"1000000000", "100000", "97", "103", "100.6"});
    add("3.6.1", 0, 1, {"3000000000", "100000", "97", "103", "101.1"});
    add("3.7.1", 0, 1, {"100000000", "1", "0.97", "1.03", "1.004"});
    add("3.7.1", 0, 1, {"1000000000", "10", "9.7", "10.3", "10.06"});
    return r;
}

} // namespace

bool fillCertificateDemo(QSqlDatabase &db, const QDir &scripts, int equipmentId, int unitId, QString *error)
{
    auto fail = [&](const QSqlQuery &q, const QString &what) {
        *error = QStringLiteral("Demo certificate data, %1: %2").arg(what, q.lastError().text());
        return false;
    };
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO CALIBRATION (EQUIPMENT_ID, NAME, REMARK, REPORT_FILE, DECISION_RULE) "
                             "VALUES (?, ?, ?, '', ?) RETURNING ID"));
    q.addBindValue(equipmentId);
    q.addBindValue(QStringLiteral("SG-6000 Full Performance Test"));
    q.addBindValue(QStringLiteral("Complete verification against the data sheet; printed with the built-in certificate"));
    // addDemoMeasurements parses this same constant, so the rule stored with the procedure is the
    // one its decisions follow.
    q.addBindValue(kDemoDecisionRule);
    // RETURNING makes the insert deliver a row, so next() has to succeed before the new ID can be
    // read.
    if (!q.exec() || !q.next())
        return fail(q, QStringLiteral("procedure"));
    const int proc = q.value(0).toInt();

    QMap<QString, int> stepIds;
    for (const Step &s : kSteps) {
        QSqlQuery st(db);
        st.prepare(QStringLiteral("INSERT INTO CALIBRATION_STEP (CALIBRATION_ID, INDEX_NO, NAME, SCRIPT_FILE, TEST_SETUP_ID, "
                                  "FIELD_DESCRIPTIONS, OPTIONS) VALUES (?, ?, ?, ?, -1, ?, '') RETURNING ID"));
        st.addBindValue(proc);
        st.addBindValue(QString::fromLatin1(s.index));
        st.addBindValue(QString::fromLatin1(s.name));
        // Scripts are stored with their absolute path, so the entry does not depend on the current
        // directory. A step without a script gets an empty string.
        st.addBindValue(*s.script ? scripts.absoluteFilePath(QString::fromLatin1(s.script)) : QString());
        st.addBindValue(QString::fromLatin1(s.fields));
        if (!st.exec() || !st.next())
            return fail(st, QStringLiteral("step %1").arg(QLatin1String(s.index)));
        stepIds.insert(QString::fromLatin1(s.index), st.value(0).toInt());
    }

    // The completed calibration, ten days ago.
    const QDate day = QDate::currentDate().addDays(-10);
    QSqlQuery h(db);
    h.prepare(QStringLiteral("INSERT INTO CALIBRATION_HISTORY (EQUIPMENT_UNIT_ID, CALIBRATION_ID, CALIBRATION_DATE, PLACE, REMARK, "
                             "CERTIFICATE_NO, TEMPERATURE, HUMIDITY, TEST_TYPE, USER_ID, OPTIONS, OPTIONAL_MODULES) "
                             "VALUES (?, ?, ?, 'Laboratory bench 1', 'Outgoing calibration after repair', 'VC-2024-0815', "
                             "'23.1', '42', '2', 'operator', '', 'B10 Var 02 Rev 3,B22 Var 01 Rev 1') RETURNING ID"));
    h.addBindValue(unitId);
    h.addBindValue(proc);
    h.addBindValue(day.toString(QStringLiteral("yyyy-MM-dd")));
    if (!h.exec() || !h.next())
        return fail(h, QStringLiteral("calibration history"));
    const int history = h.value(0).toInt();

    // Execution moments: days since 30.12.1899 with the time as fraction;
    // steps ran one after another from 09:00, a re-run in the afternoon.
    const double dayNo = double(QDate(1899, 12, 30).daysTo(day));
    // Position of each step in kSteps, used below to spread the start times.
    QMap<QString, int> order;
    int n = 0;
    for (const Step &s : kSteps)
        order.insert(QString::fromLatin1(s.index), n++);
    QSqlQuery d(db);
    QStringList cols = {"CALIBRATION_STEP_ID", "CALIBRATION_HISTORY_ID", "EXECUTION_ID", "RESULT"};
    for (int i = 1; i <= 6; ++i)
        cols << QStringLiteral("FIELD%1").arg(i);
    d.prepare(QStringLiteral("INSERT INTO CALIBRATION_DATA (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(cols.join(QStringLiteral(", "))));
    for (const Row &r : demoRows()) {
        const QString idx = QString::fromLatin1(r.index);
        // First runs start 7 minutes apart: step 3.2.1 at position 2 gives 540 + 14 = 554 minutes,
        // or 09:14. Re-runs get 845 minutes, or 14:05. All lines of a step's run share one value,
        // which marks them as one execution.
        const double minutes = r.execution == 0 ? 9 * 60 + 7 * order.value(idx) : 14 * 60 + 5;
        d.addBindValue(stepIds.value(idx));
        d.addBindValue(history);
        d.addBindValue(dayNo + minutes / (24.0 * 60.0));
        d.addBindValue(r.result);
        // Binding is positional and the statement has ten placeholders, four fixed and six fields,
        // so short rows are padded with empty strings.
        for (int i = 0; i < 6; ++i)
            d.addBindValue(i < r.fields.size() ? QVariant(r.fields[i]) : QVariant(QString()));
        if (!d.exec())
            return fail(d, QStringLiteral("results of step %1").arg(idx));
    }
    // Has to follow the inserts, since it selects these result lines again on the same connection.
    return addDemoMeasurements(db, history, stepIds, error);
}

} // namespace vn::dbinit
