/*
 * Fills a newly created database with a demo laboratory inside one transaction. Parent rows come
 * first, and the ID of each, looked up or returned by its insert, goes into the rows that refer to
 * it: country to customer, category to model, model to unit, procedure and setup to step. A failed
 * insert stops the later ones and ends in a rollback, so the caller gets the whole laboratory or
 * none of it. The password helpers run before the fill and reach it through DemoOptions.
 */
#include "demodata.h"

#include "demo_certificate.h"
#include "pictures.h"

#include "bind/teScHeader.h"
#include "vn/loader.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace vn::dbinit {

namespace {

// Sends statements with a sticky failure: the first insert or exec that fails writes *error and
// clears ok_, and later ones return at once. The first message is kept, and a long run of inserts
// needs no check after each. The database and the error string are borrowed, so both must outlive
// the object, and the pointer must not be null.
class Inserter {
public:
    Inserter(QSqlDatabase &db, QString *error) : db_(db), error_(error) {}
    bool ok() const { return ok_; }
    // INSERT ... RETURNING ID with bound values; returns the new ID, or -1.
    int insert(const QString &table, const QStringList &columns, const QVariantList &values)
    {
        if (!ok_)
            return -1;
        // One marker per column, so two columns give VALUES (?, ?). The values are bound by
        // position and must match the columns in count and order.
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(db_);
        // Table and column names become part of the SQL text, so they must be fixed names from the
        // code; only the values are bound.
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING ID")
                      .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (const QVariant &v : values)
            q.addBindValue(v);
        // RETURNING makes the insert yield a row with the new ID; next() is needed to reach it,
        // and no row counts as a failure too.
        if (!q.exec() || !q.next()) {
            ok_ = false;
            *error_ = QStringLiteral("Demo data, table %1: %2").arg(table, q.lastError().text());
            return -1;
        }
        return q.value(0).toInt();
    }
    // For complete statements without bound values. The result covers the whole run: false also
    // when an earlier statement failed.
    bool exec(const QString &sql)
    {
        if (!ok_)
            return false;
        QSqlQuery q(db_);
        if (!q.exec(sql)) {
            ok_ = false;
            *error_ = QStringLiteral("Demo data: %1").arg(q.lastError().text());
        }
        return ok_;
    }
    // A missing name or a failed query gives -1 but leaves ok_ and *error alone, so the fill goes
    // on and the -1 lands in the referring row, the same value that stands below for no reference.
    int idOf(const QString &table, const QString &name)
    {
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("SELECT ID FROM %1 WHERE NAME = ?").arg(table));
        q.addBindValue(name);
        if (q.exec() && q.next())
            return q.value(0).toInt();
        return -1;
    }

private:
    QSqlDatabase &db_;
    QString *error_;
    bool ok_ = true;
};

} // namespace

// Looks for the library file first, so bind() is not tried without it. The result is also empty
// when HashPassword is unset after binding; test it before use, since calling an empty
// std::function throws.
std::function<QString(const QString &)> systemPasswordHash()
{
    if (!QFileInfo::exists(QDir(vn::programFolder()).filePath(teScHeader.binding.fileName())))
        return {};
    teScHeader.binding.bind();
    if (!teScHeader.HashPassword)
        return {};
    return [](const QString &t) { return teScHeader.HashPassword(t); };
}

QString generatePassword(int length)
{
    static const QString chars = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString out;
    // The operating system's random source, fit for passwords, unlike a seeded generator.
    auto *rng = QRandomGenerator::system();
    // bounded() excludes its upper limit, so the index runs from 0 to 56. A length of zero or less
    // gives an empty string.
    for (int i = 0; i < length; ++i)
        out += chars[int(rng->bounded(quint32(chars.size())))];
    return out;
}

bool fillDemo(QSqlDatabase &db, const DemoOptions &o, QString *error)
{
    // The fill opens its own transaction, so the caller must not have one open on db.
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    Inserter in(db, error);
    const QDate today = QDate::currentDate();

    // Customers.
    const int malaysia = in.idOf(QStringLiteral("COUNTRY"), QStringLiteral("Malaysia"));
    const int singapore = in.idOf(QStringLiteral("COUNTRY"), QStringLiteral("Singapore"));
    const int germany = in.idOf(QStringLiteral("COUNTRY"), QStringLiteral("Germany"));
    // The value lists below follow this order by position: the country ID is the tenth value
    // because COUNTRY_ID is the tenth column.
    const QStringList custCols = {"COMPANY_NAME", "CUSTOMER_CODE", "ADDRESS_LINE1", "CITY", "POSTAL_ZIP_CODE",
                                  "STATE_PROVINCE", "EMAIL1", "PHONE1", "CONTACT_PERSON", "COUNTRY_ID",
                                  "CREDIT_TERM", "CREDIT_LIMIT", "DATE_TIME_CREATED", "REMARK"};
    const int kestrel = in.insert("CUSTOMER", custCols, {"Kestrel Avionics Sdn Bhd", "KAV001", "Lot 12, Jalan Teknologi 3",
        "Shah Alam", "40150", "Selangor", "quality@kestrel-avionics.example", "+60 3 5511 2040", "Nur Aisyah Rahman",
        malaysia, 30, 25000.0, today.addDays(-400), "Annual calibration contract"});
    const int meridian = in.insert("CUSTOMER", custCols, {"Meridian Power Systems Pte Ltd", "MPS002", "8 Kaki Bukit Road 2",
        "Singapore", "417841", "", "lab@meridianpower.example", "+65 6745 1180", "Daniel Tan",
        singapore, 45, 40000.0, today.addDays(-220), ""});
    const int harbour = in.insert("CUSTOMER", custCols, {"Harbourline Telecom GmbH", "HLT003", "Hafenstrasse 21",
        "Hamburg", "20457", "Hamburg", "messtechnik@harbourline.example", "+49 40 3020 7710", "Jonas Becker",
        germany, 60, 60000.0, today.addDays(-90), "Send certificates by e-mail"});
    in.insert("CUSTOMER", custCols, {"Tamarind Medical Devices", "TMD004", "22 Persiaran Bayan Lepas",
        "Bayan Lepas", "11900", "Penang", "service@tamarind-med.example", "+60 4 640 3321", "Lim Wei Ling",
        malaysia, 0, 0.0, today.addDays(-30), ""});

    // Categories and models with photos.
    const int sigGen = in.insert("EQUIPMENT_CATEGORY", {"NAME"}, {"Signal Generators"});
    const int dmm = in.insert("EQUIPMENT_CATEGORY", {"NAME"}, {"Digital Multimeters"});
    const QStringList eqCols = {"EQUIPMENT_CATEGORY_ID", "NAME", "REMARK", "PHOTO"};
    const int sg3000 = in.insert("EQUIPMENT", eqCols, {sigGen, "SG-3000", "RF signal generator, 9 kHz to 3 GHz",
        modelPhoto("SG-3000", "Signal Generator", QColor(70, 90, 120))});
    const int sg6000 = in.insert("EQUIPMENT", eqCols, {sigGen, "SG-6000", "Vector signal generator, 100 kHz to 6 GHz",
        modelPhoto("SG-6000", "Signal Generator", QColor(110, 60, 60))});
    const int dm4500 = in.insert("EQUIPMENT", eqCols, {dmm, "DM-4500", "6.5 digit bench multimeter",
        modelPhoto("DM-4500", "Multimeter", QColor(80, 110, 80))});
    const int dm2100 = in.insert("EQUIPMENT", eqCols, {dmm, "DM-2100", "Handheld multimeter, 4.5 digit",
        modelPhoto("DM-2100", "Multimeter", QColor(160, 130, 40))});

    // Units.
    const QStringList unitCols = {"EQUIPMENT_ID", "SERIAL_NO", "CUSTOMER_ID", "MATERIAL_NO", "ORDER_NO", "REMARK"};
    // This ID is kept for the open calibration stored further down; units nothing refers to later
    // drop theirs.
    const int sg3kUnit = in.insert("EQUIPMENT_UNIT", unitCols,
                                   {sg3000, "SG3K-204118", kestrel, "MAT-55012", "PO-2024-0311", ""});
    in.insert("EQUIPMENT_UNIT", unitCols, {sg3000, "SG3K-204377", harbour, "MAT-55012", "PO-88410", "Option 002 installed"});
    const int sg6kUnit = in.insert("EQUIPMENT_UNIT", unitCols, {sg6000, "SG6K-110042", meridian, "MAT-61007", "MPS-7781", ""});
    in.insert("EQUIPMENT_UNIT", unitCols, {dm4500, "DM45-0093311", meridian, "MAT-30422", "MPS-7781", ""});
    in.insert("EQUIPMENT_UNIT", unitCols, {dm4500, "DM45-0093512", kestrel, "MAT-30422", "PO-2024-0402", ""});
    in.insert("EQUIPMENT_UNIT", unitCols, {dm2100, "DM21-770215", harbour, "MAT-30100", "PO-88412", "Case cracked"});
    // The -1 stands for no customer, as the unit belongs to the laboratory.
    in.insert("EQUIPMENT_UNIT", unitCols, {dm2100, "DM21-770298", -1, "MAT-30100", "", "Laboratory stock unit"});

    // Test setups with diagrams.
    const QStringList tsCols = {"NAME", "REMARK", "DIAGRAM"};
    // Setups are stored before the steps because a step row carries the ID of its setup.
    const int freqSetup = in.insert("TEST_SETUP", tsCols, {"Frequency Setup",
        "Connect the RF output of the unit to the frequency counter input with a 50 ohm cable. "
        "Connect the counter's reference input to the 10 MHz house standard.",
        setupDiagram("Frequency Setup", {"Frequency counter", "10 MHz house standard"},
                     "RF OUT -> counter input (50 ohm); house standard -> counter REF IN")});
    const int levelSetup = in.insert("TEST_SETUP", tsCols, {"Level Setup",
        "Connect the RF output of the unit to the power sensor. Zero and calibrate the sensor before the step.",
        setupDiagram("Level Setup", {"Power meter with sensor"},
                     "RF OUT -> power sensor; zero the sensor first")});

    // The SG-3000 procedure: one step per script dialect, the measurements
    // under the nonbinary decision rule.
    const int proc = in.insert("CALIBRATION", {"EQUIPMENT_ID", "NAME", "REMARK", "REPORT_FILE", "DECISION_RULE"},
        {sg3000, "SG-3000 Performance Verification", "Incoming and outgoing verification", "", "nonbinary"});
    // The steps store absolute script paths built from this folder; whether the scripts exist is
    // not checked here.
    const QDir scripts(o.scriptsDir);
    const QStringList stepCols = {"CALIBRATION_ID", "INDEX_NO", "NAME", "SCRIPT_FILE", "TEST_SETUP_ID",
                                  "FIELD_DESCRIPTIONS", "OPTIONS"};
    in.insert("CALIBRATION_STEP", stepCols, {proc, "1", "Identification and self test",
        scripts.absoluteFilePath("01_identify.vqp"), -1, "Check,Response,Expected", ""});
    // The field names form one comma-separated text, in which a name with a space stands in double
    // quotes.
    in.insert("CALIBRATION_STEP", stepCols, {proc, "2", "Frequency accuracy",
        scripts.absoluteFilePath("02_frequency.vqc"), freqSetup,
        "Frequency,Nominal,Measured,Unit,\"Lower Limit\",\"Upper Limit\",U,k,Statement", ""});
    in.insert("CALIBRATION_STEP", stepCols, {proc, "3", "Output level accuracy",
        scripts.absoluteFilePath("03_level.vqb"), levelSetup,
        "Level,Nominal,Measured,Unit,\"Lower Limit\",\"Upper Limit\",U,k,Statement", ""});
    in.insert("CALIBRATION_STEP", stepCols, {proc, "4", "Output level flatness at 1 GHz",
        scripts.absoluteFilePath("04_level_flatness.vqp"), levelSetup,
        "Level,Nominal,Measured,Unit,\"Lower Limit\",\"Upper Limit\",U,k,Statement", ""});

    // Accounts. Without the hashing they stay disabled: nobody can log in
    // to an account whose password cannot be checked.
    const int adminLevel = in.idOf("USER_LEVEL", "Administrator");
    const int operatorLevel = in.idOf("USER_LEVEL", "Operator");
    const int dayShift = in.idOf("SHIFT", "Day");
    const bool hashed = bool(o.hash);
    const QStringList userCols = {"USER_ID", "USER_PASSWORD", "USER_LEVEL_ID", "ACCOUNT_DISABLED", "FULLNAME",
                                  "EMAIL", "SEX", "JOINED_DATE", "COUNTRY_ID", "SHIFT_ID", "JOB_POSITION_ID",
                                  "SUPERIOR_ID", "CARD_NO"};
    // The administrator goes in first because the operator's row names this ID as the superior.
    // The conditional also keeps an empty hash function from being called.
    const int adminId = in.insert("USERS", userCols, {"admin", hashed ? o.hash(o.adminPassword) : QString(),
        adminLevel, hashed ? 0 : 1, "Laboratory Administrator", "admin@lab.example", 1, today.addYears(-3),
        malaysia, dayShift, in.idOf("JOB_POSITION", "Laboratory Supervisor"), -1, -1});
    in.insert("USERS", userCols, {"operator", hashed ? o.hash(o.operatorPassword) : QString(),
        operatorLevel, hashed ? 0 : 1, "Calibration Operator", "operator@lab.example", 0, today.addYears(-1),
        malaysia, dayShift, in.idOf("JOB_POSITION", "Calibration Technician"), adminId, -1});

    // One incoming calibration of the first SG-3000 unit, open for its steps
    // (a step can be run against it at once, e.g. with vantrel-run).
    in.insert("CALIBRATION_HISTORY",
              {"EQUIPMENT_UNIT_ID", "CALIBRATION_ID", "CALIBRATION_DATE", "PLACE", "REMARK", "CERTIFICATE_NO",
               "TEMPERATURE", "HUMIDITY", "TEST_TYPE", "USER_ID", "OPTIONS"},
              {sg3kUnit, proc, today.toString(QStringLiteral("yyyy-MM-dd")), "Laboratory bench 2",
               "Received for annual calibration", "", "23.0", "45", "1", "operator", ""});

    // The certificate procedure of the SG-6000 with one completed calibration.
    if (in.ok() && !fillCertificateDemo(db, scripts, sg6000, sg6kUnit, error)) {
        // The certificate rows share this transaction, so the rollback undoes everything above
        // too. After a failed insert the call is skipped, since the IDs passed could be -1, and
        // the check further down rolls back instead.
        db.rollback();
        return false;
    }

    // Shared settings.
    in.exec(QStringLiteral("INSERT INTO SETTINGS (SETTING_KEY, SETTING_VALUE) VALUES ('POLE_BANNER', 'Vantrel demo laboratory')"));
    in.exec(QStringLiteral("INSERT INTO SETTINGS (SETTING_KEY, SETTING_VALUE) VALUES ('EVENTLOG_RECORDS_EXPIRY_MONTHS', '12')"));
    in.exec(QStringLiteral("INSERT INTO SETTINGS (SETTING_KEY, SETTING_VALUE) VALUES ('WALLPAPER_STRETCH', '0')"));

    // A failure of any insert or exec above surfaces here, with *error already holding the first
    // message.
    if (!in.ok()) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace vn::dbinit
