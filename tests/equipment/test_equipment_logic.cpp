// The catalogue operations without the window: what is refused before the
// database is touched (over-long fields named, empty names, duplicates,
// pictures that are no pictures or too large) and what is stored exactly.
#include "mt_test_support.h"

#include <QFile>

#include "logic/catalogue.h"
#include "vn/picture.h"
#include "vn/row_gone.h"

using namespace mttest;

namespace {

// The tests call the catalogue functions directly and judge them by the return value, the recorded
// messages, the event log and the rows left in the tables. Most of them set up a small tree of
// category, model and unit, then run a table of cases whose lambdas perform one operation each.
// The last event id is read just before a case's operation, so that eventRowsAfter() returns what
// that operation logged. Picture loading is tested on files in a scratch folder. TearDown empties
// the tables, which lets a test count rows or read a single row without a WHERE clause.
class EquipmentLogic : public MaintDb {
protected:
    // A message handler set by a test refers to that test's local variables, so it is dropped
    // before anything else runs. Units, models and categories are then deleted from the bottom of
    // the tree upwards.
    void TearDown() override
    {
        messages().onMessage = nullptr;
        exec(QStringLiteral("DELETE FROM CALIBRATION_HISTORY"));
        exec(QStringLiteral("DELETE FROM CUSTOMER"));
        exec(QStringLiteral("DELETE FROM EQUIPMENT_UNIT"));
        exec(QStringLiteral("DELETE FROM EQUIPMENT"));
        exec(QStringLiteral("DELETE FROM EQUIPMENT_CATEGORY"));
        MaintDb::TearDown();
    }
    // The new id is read as the highest one, which holds as long as ids grow and nobody else adds
    // categories meanwhile. EXPECT is used because ASSERT cannot be used in a function that
    // returns a value; after a failed add the id returned is not that of a new category.
    static qint64 newCategory(const QString &name)
    {
        EXPECT_TRUE(eq::addCategory(name));
        return count(QStringLiteral("SELECT MAX(ID) FROM EQUIPMENT_CATEGORY"));
    }
};

TEST_F(EquipmentLogic, RefusesBadInputWithAClearWarningAndStoresNothing)
{
    const qint64 cat = newCategory(QStringLiteral("Sources"));
    ASSERT_TRUE(eq::addModel(cat, {QStringLiteral("PS-1"), {}, {}}));
    const qint64 model = count(QStringLiteral("SELECT MAX(ID) FROM EQUIPMENT"));
    // The last field is the customer id, and -1 stands for a unit without a customer.
    ASSERT_TRUE(eq::addUnit(model, {QStringLiteral("S-1"), {}, {}, {}, -1}));
    const qint64 meters = newCategory(QStringLiteral("Meters"));
    // Each oversized value is one past its limit: 256 characters against 255, 2001 against 2000,
    // and one byte over kMaxPictureBytes. The photo bytes are no picture either, yet the size
    // warning is the one expected.
    const QString longName(256, QLatin1Char('n'));
    const QString longRemark(2001, QLatin1Char('r'));
    const QByteArray bigPhoto(vn::kMaxPictureBytes + 1, 'x');
    struct Case {
        const char *what;
        std::function<bool()> op;
        const char *warning;
    } cases[] = {
        {"long category", [&] { return eq::addCategory(longName); },
         "Category Name is too long: at most 255 characters are allowed!"},
        {"long model name", [&] { return eq::addModel(cat, {longName, {}, {}}); },
         "Name is too long: at most 255 characters are allowed!"},
        {"long remark", [&] { return eq::addModel(cat, {QStringLiteral("PS-2"), longRemark, {}}); },
         "Remark is too long: at most 2000 characters are allowed!"},
        {"huge photo", [&] { return eq::addModel(cat, {QStringLiteral("PS-2"), {}, bigPhoto}); },
         "The photo is larger than 10 MB. Please choose a smaller picture."},
        {"duplicate model", [&] { return eq::addModel(cat, {QStringLiteral("PS-1"), {}, {}}); },
         "Equipment Name already exists!"},
        {"long serial", [&] { return eq::addUnit(model, {longName, {}, {}, {}, -1}); },
         "Serial Number is too long: at most 255 characters are allowed!"},
        {"long order no", [&] { return eq::editUnit(1, {QStringLiteral("S-9"), {}, {}, longName, -1}); },
         "Order Number is too long: at most 255 characters are allowed!"},
        {"duplicate serial", [&] { return eq::addUnit(model, {QStringLiteral("S-1"), {}, {}, {}, -1}); },
         "Serial Number already exists!"},
        {"category differing in case and blanks", [&] { return eq::addCategory(QStringLiteral("  sOURCES ")); },
         "Category Name already exists!"},
        {"category renamed onto another by case", [&] { return eq::editCategory(meters, QStringLiteral("sources")); },
         "Category Name already exists!"},
    };
    // A refusal is a warning to the user and leaves no event. The cases share the rows made above
    // and can reuse the name PS-2, because a refused case stores nothing that could disturb the
    // next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 events = lastEventId();
        messages().clear();
        EXPECT_FALSE(c.op());
        EXPECT_EQ(messages().texts().last(), QString::fromLatin1(c.warning));
        EXPECT_EQ(messages().entries().back().kind, vn::mkWarning);
        EXPECT_TRUE(eventRowsAfter(events).isEmpty());
    }
    // These are the counts from the set-up: model PS-1, unit S-1, and the categories Sources and
    // Meters.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT_UNIT")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT_CATEGORY")), 2);
    // Names are stored without the blanks typed around them.
    EXPECT_TRUE(eq::addCategory(QStringLiteral("  Counters  ")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT_CATEGORY WHERE NAME = 'Counters'")), 1);
}

// Another workstation deleted the row after the window read it: the edit
// says so with a warning and an error event, and stores nothing.
TEST_F(EquipmentLogic, AnEditOfARowDeletedElsewhereSaysItIsGone)
{
    const qint64 cat = newCategory(QStringLiteral("Meters"));
    ASSERT_TRUE(eq::addModel(cat, {QStringLiteral("DMM-1"), {}, {}}));
    const qint64 model = count(QStringLiteral("SELECT MAX(ID) FROM EQUIPMENT"));
    ASSERT_TRUE(eq::addUnit(model, {QStringLiteral("U-1"), {}, {}, {}, -1}));
    const qint64 unit = count(QStringLiteral("SELECT MAX(ID) FROM EQUIPMENT_UNIT"));
    // The cases run from unit to model to category, so the row deleted in each round has nothing
    // left under it. The gone text carries the newly typed name: for the unit it is 'U-2',
    // although the deleted row was called 'U-1'.
    struct Case {
        const char *table;
        qint64 id;
        std::function<bool()> edit;
        QString gone;
    } cases[] = {
        {"EQUIPMENT_UNIT", unit, [&] { return eq::editUnit(unit, {QStringLiteral("U-2"), {}, {}, {}, -1}); },
         QStringLiteral("Equipment Unit 'U-2'")},
        {"EQUIPMENT", model, [&] { return eq::editModel(model, {QStringLiteral("DMM-2"), {}, jpegOf(Qt::red)}); },
         QStringLiteral("Equipment 'DMM-2'")},
        {"EQUIPMENT_CATEGORY", cat, [&] { return eq::editCategory(cat, QStringLiteral("Meters 2")); },
         QStringLiteral("Category 'Meters 2'")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        exec(QStringLiteral("DELETE FROM %1 WHERE ID = %2").arg(QLatin1String(c.table)).arg(c.id));
        const qint64 events = lastEventId();
        messages().clear();
        EXPECT_FALSE(c.edit());
        const QString text = vn::rowGoneText(c.gone);
        // The message is the shared row-gone text plus an exclamation mark, while the event merely
        // has to contain that text. Exactly one event of type 3 is expected.
        EXPECT_EQ(messages().texts(), QStringList{text + QLatin1Char('!')});
        EXPECT_EQ(messages().entries().back().kind, vn::mkWarning);
        const QList<EventRow> logged = eventRowsAfter(events);
        ASSERT_EQ(logged.size(), 1);
        EXPECT_EQ(logged[0].type, 3);
        EXPECT_TRUE(logged[0].text.contains(text)) << logged[0].text.toStdString();
        // Each table held a single row, so zero shows that the edit did not bring the deleted row
        // back.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.table))), 0);
    }
}

// A row stored under another while its delete question is open (by another
// workstation) keeps it: the delete checks again, with the row locked, in
// the transaction that would remove it.
TEST_F(EquipmentLogic, ADeleteChecksAgainAfterItsQuestion)
{
    // One row of each level with nothing under it yet.
    const qint64 cat = newCategory(QStringLiteral("Counters"));
    const qint64 emptyCat = newCategory(QStringLiteral("Empty"));
    ASSERT_TRUE(eq::addModel(cat, {QStringLiteral("FC-1"), {}, {}}));
    const qint64 model = count(QStringLiteral("SELECT MAX(ID) FROM EQUIPMENT"));
    ASSERT_TRUE(eq::addModel(cat, {QStringLiteral("FC-2"), {}, {}}));
    const qint64 emptyModel = count(QStringLiteral("SELECT MAX(ID) FROM EQUIPMENT"));
    ASSERT_TRUE(eq::addUnit(model, {QStringLiteral("F-1"), {}, {}, {}, -1}));
    const qint64 unit = count(QStringLiteral("SELECT MAX(ID) FROM EQUIPMENT_UNIT"));
    // late is the statement that puts a child under the row while the question is open, and
    // refusal is the warning that must follow. For the model FC-2, for example, it inserts the
    // unit 'F-late', so the delete must then be refused because of units.
    struct Case {
        const char *table;
        qint64 id;
        std::function<eq::Deletion()> remove;
        QString late;
        const char *refusal;
    } cases[] = {
        {"EQUIPMENT_UNIT", unit, [&] { return eq::deleteUnit(unit, QStringLiteral("F-1")); },
         QStringLiteral("INSERT INTO CALIBRATION_HISTORY (EQUIPMENT_UNIT_ID, CALIBRATION_ID) VALUES (%1, -1)").arg(unit),
         "There are Calibration records under this equipment unit. Delete is not allowed!"},
        {"EQUIPMENT", emptyModel, [&] { return eq::deleteModel(emptyModel, QStringLiteral("FC-2")); },
         QStringLiteral("INSERT INTO EQUIPMENT_UNIT (EQUIPMENT_ID, SERIAL_NO) VALUES (%1, 'F-late')").arg(emptyModel),
         "There are Equipment Units under this equipment. Delete is not allowed!"},
        {"EQUIPMENT_CATEGORY", emptyCat, [&] { return eq::deleteCategory(emptyCat, QStringLiteral("Empty")); },
         QStringLiteral("INSERT INTO EQUIPMENT (EQUIPMENT_CATEGORY_ID, NAME) VALUES (%1, 'FC-late')").arg(emptyCat),
         "There are Equipments under this category. Delete is not allowed!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const qint64 events = lastEventId();
        messages().clear();
        // The handler runs while the question is being shown, which is after the first check and
        // before the delete itself. Without the test for mkConfirmation the closing warning would
        // run the insert a second time.
        messages().onMessage = [&](const vn::RecordingPresenter::Entry &e) {
            if (e.kind == vn::mkConfirmation)
                exec(c.late);
        };
        EXPECT_EQ(c.remove(), eq::Deletion::Refused);
        messages().onMessage = nullptr;
        // Two messages mean that the question was asked, so the first check found no children, and
        // that the refusal came from the later one.
        ASSERT_EQ(messages().entries().size(), 2u);
        EXPECT_EQ(messages().texts().last(), QString::fromLatin1(c.refusal));
        EXPECT_EQ(messages().entries().back().kind, vn::mkWarning);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = %2").arg(QLatin1String(c.table)).arg(c.id)), 1);
        EXPECT_TRUE(eventRowsAfter(events).isEmpty());
    }
}

// An add under a row another workstation deleted stores nothing and says
// which row is gone.
TEST_F(EquipmentLogic, AnAddUnderARowDeletedElsewhereSaysItIsGone)
{
    const qint64 cat = newCategory(QStringLiteral("Scopes"));
    ASSERT_TRUE(eq::addModel(cat, {QStringLiteral("OS-1"), {}, {}}));
    const qint64 model = count(QStringLiteral("SELECT MAX(ID) FROM EQUIPMENT"));
    exec(QStringLiteral("INSERT INTO CUSTOMER (COMPANY_NAME) VALUES ('Short-lived')"));
    const qint64 customer = count(QStringLiteral("SELECT MAX(ID) FROM CUSTOMER"));
    const qint64 goneCategory = newCategory(QStringLiteral("Gone"));
    exec(QStringLiteral("DELETE FROM EQUIPMENT_CATEGORY WHERE ID = %1").arg(goneCategory));
    exec(QStringLiteral("DELETE FROM CUSTOMER WHERE ID = %1").arg(customer));
    // This model is added after the id of OS-1 was read, so the highest id is now its own and
    // model still refers to the surviving row.
    ASSERT_TRUE(eq::addModel(cat, {QStringLiteral("OS-gone"), {}, {}}));
    const qint64 goneModel = count(QStringLiteral("SELECT MAX(ID) FROM EQUIPMENT"));
    exec(QStringLiteral("DELETE FROM EQUIPMENT WHERE ID = %1").arg(goneModel));
    // parent is the row the message has to name. In the last case the equipment exists and the
    // customer does not, so the customer must be named. Serial number O-1 can be used twice
    // because the first attempt stores nothing.
    struct Case {
        const char *what;
        std::function<bool()> add;
        const char *parent;
    } cases[] = {
        {"model", [&] { return eq::addModel(goneCategory, {QStringLiteral("OS-2"), {}, {}}); }, "The category"},
        {"unit", [&] { return eq::addUnit(goneModel, {QStringLiteral("O-1"), {}, {}, {}, -1}); }, "The equipment"},
        {"unit of a customer", [&] { return eq::addUnit(model, {QStringLiteral("O-1"), {}, {}, {}, customer}); },
         "The customer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 events = lastEventId();
        messages().clear();
        EXPECT_FALSE(c.add());
        const QString text = vn::rowGoneText(QString::fromLatin1(c.parent));
        EXPECT_EQ(messages().texts(), QStringList{text + QLatin1Char('!')});
        const QList<EventRow> logged = eventRowsAfter(events);
        ASSERT_EQ(logged.size(), 1);
        EXPECT_EQ(logged[0].type, 3);
        EXPECT_TRUE(logged[0].text.contains(text)) << logged[0].text.toStdString();
    }
    // The one model left is OS-1; OS-gone was removed during the set-up.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT_UNIT")), 0);
}

TEST_F(EquipmentLogic, QuotesAndNonLatinTextAreStoredExactly)
{
    // The name mixes quotes, an SQL comment mark, Greek and Chinese, so it would break a statement
    // it was pasted into unescaped.
    const QString name = QStringLiteral("O'Brien \"Δέλτα\" 测量 ' OR 1=1 --");
    const qint64 cat = newCategory(name);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME FROM EQUIPMENT_CATEGORY WHERE ID = %1").arg(cat)).toString(), name);
    const QString remark = QStringLiteral("Zeile 1 – Ü\nline 2 ''");
    ASSERT_TRUE(eq::addModel(cat, {name, remark, {}}));
    // The line break is stored as CR LF with none added at the end, and the doubled apostrophe
    // stays doubled.
    EXPECT_EQ(scalar(QStringLiteral("SELECT REMARK FROM EQUIPMENT")).toString(), QStringLiteral("Zeile 1 – Ü\r\nline 2 ''"));
    // Exactly 255 characters outside Latin fit.
    const QString full(255, QChar(0x6D4B));
    // The limit counts characters, not bytes: this one takes three bytes in UTF-8, so the name is
    // 765 bytes long.
    EXPECT_TRUE(eq::addCategory(full));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME FROM EQUIPMENT_CATEGORY WHERE ID <> %1").arg(cat)).toString(), full);
    // Category names are compared without regard to case, in every script.
    EXPECT_FALSE(eq::nameIsFree(eq::Level::Category, QString(name).replace(QStringLiteral("O'Brien"), QStringLiteral("o'BRIEN")), -1));
    // The last argument is the id of a row to leave out of the comparison. With -1 the category's
    // own row counts as taken; with its id the name is free, which lets an edit keep the name
    // unchanged.
    EXPECT_FALSE(eq::nameIsFree(eq::Level::Category, name, -1));
    EXPECT_TRUE(eq::nameIsFree(eq::Level::Category, name, cat));
}

TEST_F(EquipmentLogic, PictureFilesAreCheckedBeforeTheyAreUsed)
{
    const QByteArray jpeg = jpegOf(Qt::blue);
    QImage png(20, 10, QImage::Format_RGB32);
    png.fill(Qt::green);
    // A PNG under a .jpg name, so the content and not the extension has to decide whether it is
    // converted.
    const QString pngPath = scratch().filePath(QStringLiteral("green.jpg"));
    ASSERT_TRUE(png.save(pngPath, "PNG"));
    const QString bigPath = scratch().filePath(QStringLiteral("huge.jpg"));
    {
        // The file is closed when the block ends, before it is loaded below. Resizing gives it 50
        // MB without writing any data.
        QFile big(bigPath);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(50LL * 1024 * 1024));
    }
    // A JPEG is kept byte for byte; another picture format becomes JPEG.
    const vn::PictureFile kept = vn::loadPictureFile(writeFile(QStringLiteral("blue.jpg"), jpeg));
    EXPECT_TRUE(kept.ok());
    EXPECT_EQ(kept.jpeg, jpeg);
    const vn::PictureFile converted = vn::loadPictureFile(pngPath);
    EXPECT_TRUE(converted.ok());
    EXPECT_TRUE(converted.jpeg.startsWith("\xFF\xD8"));
    EXPECT_EQ(QImage::fromData(converted.jpeg).size(), QSize(20, 10));
    // cut.jpg keeps the first 20 bytes of a real JPEG, so a correct beginning is not enough to
    // pass. The errors are compared by their start because the one for missing.jpg continues after
    // the part given here.
    struct Case { QString path; const char *error; } refused[] = {
        {writeFile(QStringLiteral("text.jpg"), "hello"), "The file 'text.jpg' is not a picture."},
        {writeFile(QStringLiteral("cut.jpg"), jpeg.left(20)), "The file 'cut.jpg' is not a picture."},
        {bigPath, "The picture 'huge.jpg' is larger than 10 MB. Please choose a smaller picture."},
        {scratch().filePath(QStringLiteral("missing.jpg")), "The picture 'missing.jpg' cannot be read"},
    };
    for (const Case &c : refused) {
        const vn::PictureFile p = vn::loadPictureFile(c.path);
        EXPECT_FALSE(p.ok()) << c.error;
        EXPECT_TRUE(p.error.startsWith(QString::fromLatin1(c.error))) << p.error.toStdString();
        EXPECT_TRUE(p.jpeg.isEmpty());
    }
}

} // namespace
