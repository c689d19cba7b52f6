/*
 * Keeps what the maintenance tests share: one file chooser and one scratch folder at file scope,
 * put in place by the suite set-up and reached through the fixture's accessors. The chooser is
 * reset before a test, while the folder and the logged-in user carry over to the next one. The
 * free functions read event rows, find windows and drive widgets, emitting by hand the signals
 * that a change made from code does not send.
 */
#include "mt_test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSqlQuery>

#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"

namespace mttest {

namespace {
vn::QueuedChooser g_files;
QTemporaryDir *g_scratch = nullptr;
} // namespace

void MaintDb::SetUpTestSuite()
{
    SecurityDb::SetUpTestSuite();
    // The operations tests call directly go through this program's own
    // binding units, as a module's do through its.
    if (!teGnHeader.binding.loaded()) {
        ASSERT_TRUE(teGnHeader.binding.bind());
    }
    vn::setChooser(&g_files);
    // Set-up runs again for another suite built on this fixture; the first folder is kept.
    if (!g_scratch)
        g_scratch = new QTemporaryDir;
    // The login dialog is skipped when an earlier suite left mtadmin logged in.
    if (teScHeader.GetSessionUserID() != QLatin1String("mtadmin"))
        loginAtLevel(QStringLiteral("mtadmin"), 1);
}

void MaintDb::SetUp()
{
    SecurityDb::SetUp();
    // Assigning a new value drops leftover answers; the registered address stays the same.
    g_files = vn::QueuedChooser();
}

void MaintDb::TearDown()
{
    // A dialog a failed test left open must not block the next one.
    if (QWidget *w = QApplication::activeModalWidget())
        w->close();
}

void MaintDb::loginAtLevel(const QString &name, int level)
{
    const QString password = name + QStringLiteral("Pw1");
    if (count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USER_ID = '%1'").arg(name)) == 0)
        addUser(name, password, level);
    loginAs(name, password);
    // Messages from the login must not count in the test's own expectations.
    messages().clear();
}

vn::QueuedChooser &MaintDb::files() { return g_files; }
QTemporaryDir &MaintDb::scratch() { return *g_scratch; }

QString MaintDb::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = g_scratch->filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    return path;
}

QList<EventRow> eventRowsAfter(qint64 id)
{
    QList<EventRow> out;
    QSqlQuery q(teDaHeader.GetConnection(0, true));
    // The row with this ID is itself left out.
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT EVENT, MODULE, EVENT_TYPE FROM EVENTLOG WHERE ID > %1 ORDER BY ID").arg(id)));
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()});
    return out;
}

QWidget *topWindow(const QString &objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible())
            return w;
    return nullptr;
}

void choose(QComboBox *box, const QString &text)
{
    const int i = box->findText(text, Qt::MatchExactly);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt keeps for user input.
    emit box->activated(i);
}

void typeText(QWidget *root, const char *edit, const QString &text)
{
    auto *e = vntest::child<QLineEdit>(root, QString::fromLatin1(edit));
    ASSERT_TRUE(e) << edit;
    e->setText(text);
    // Must follow setText, which resets the modified flag.
    e->setModified(true);
    emit e->textEdited(text);
}

QByteArray jpegOf(const QColor &colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
}

} // namespace mttest
