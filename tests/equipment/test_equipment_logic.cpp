// The catalogue operations without the window: what is refused before the
// database is touched (over-long fields named, empty names, duplicates,
// pictures that are no pictures or too large) and what is stored exactly.
#include "mt_test_support.h"

#include <QFile>

#include "logic/catalogue.h"
#include "vn/picture.h"

using namespace mttest;

namespace {

class EquipmentLogic : public MaintDb {
protected:
    void TearDown() override
    {
        exec(QStringLiteral("DELETE FROM EQUIPMENT_UNIT"));
        exec(QStringLiteral("DELETE FROM EQUIPMENT"));
        exec(QStringLiteral("DELETE FROM EQUIPMENT_CATEGORY"));
        MaintDb::TearDown();
    }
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
    ASSERT_TRUE(eq::addUnit(model, {QStringLiteral("S-1"), {}, {}, {}, -1}));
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 events = lastEventId();
        messages().clear();
        EXPECT_FALSE(c.op());
        EXPECT_EQ(messages().texts().last(), QString::fromLatin1(c.warning));
        EXPECT_EQ(messages().entries().back().kind, vn::mkWarning);
        EXPECT_TRUE(eventRowsAfter(events).isEmpty());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT_UNIT")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT_CATEGORY")), 1);
}

TEST_F(EquipmentLogic, QuotesAndNonLatinTextAreStoredExactly)
{
    const QString name = QStringLiteral("O'Brien \"Δέλτα\" 测量 ' OR 1=1 --");
    const qint64 cat = newCategory(name);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME FROM EQUIPMENT_CATEGORY WHERE ID = %1").arg(cat)).toString(), name);
    const QString remark = QStringLiteral("Zeile 1 – Ü\nline 2 ''");
    ASSERT_TRUE(eq::addModel(cat, {name, remark, {}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT REMARK FROM EQUIPMENT")).toString(), QStringLiteral("Zeile 1 – Ü\r\nline 2 ''"));
    // Exactly 255 characters outside Latin fit.
    const QString full(255, QChar(0x6D4B));
    EXPECT_TRUE(eq::addCategory(full));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME FROM EQUIPMENT_CATEGORY WHERE ID <> %1").arg(cat)).toString(), full);
    // Names are checked with the database's exact comparison.
    EXPECT_TRUE(eq::nameIsFree(eq::Level::Category, name.toUpper(), -1));
    EXPECT_FALSE(eq::nameIsFree(eq::Level::Category, name, -1));
    EXPECT_TRUE(eq::nameIsFree(eq::Level::Category, name, cat));
}

TEST_F(EquipmentLogic, PictureFilesAreCheckedBeforeTheyAreUsed)
{
    const QByteArray jpeg = jpegOf(Qt::blue);
    QImage png(20, 10, QImage::Format_RGB32);
    png.fill(Qt::green);
    const QString pngPath = scratch().filePath(QStringLiteral("green.jpg"));
    ASSERT_TRUE(png.save(pngPath, "PNG"));
    const QString bigPath = scratch().filePath(QStringLiteral("huge.jpg"));
    {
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
