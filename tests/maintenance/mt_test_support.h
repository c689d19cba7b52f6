#pragma once
// The maintenance module tests share the security module's fixture (a fresh
// database, teSecurity bound, a recording presenter); on top of it an
// administrator is logged in, module windows are found by object name, and
// event rows are read with their module text and type.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "test_module_fixture.h"
#include "vn/chooser.h"

class QComboBox;

namespace mttest {

class MaintDb : public sctest::SecurityDb {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Logs in (through the real dialog) a user of the given level, created
    // on first use as "<name>" with password "<name>Pw1".
    static void loginAtLevel(const QString &name, int level);

    static vn::QueuedChooser &files();
    static QTemporaryDir &scratch();
    // Writes bytes into the scratch folder; returns the path.
    static QString writeFile(const QString &name, const QByteArray &bytes);
};

struct EventRow {
    QString text;
    QString module;
    int type = 0;
    bool operator==(const EventRow &o) const { return text == o.text && module == o.module && type == o.type; }
};
QList<EventRow> eventRowsAfter(qint64 id);

// The visible top-level window with this object name, or null.
QWidget *topWindow(const QString &objectName);
// Chooses an item of a drop-down list as the user does (activated signal).
void choose(QComboBox *box, const QString &text);
// Types into a line edit as the user does: the text changes and the box
// counts as modified by the user.
void typeText(QWidget *root, const char *edit, const QString &text);
// A small JPEG picture of one colour.
QByteArray jpegOf(const QColor &colour, int width = 64, int height = 48);

} // namespace mttest

// Readable event rows in failure messages.
inline void PrintTo(const mttest::EventRow &e, std::ostream *os)
{
    *os << '{' << e.text.toStdString() << " | " << e.module.toStdString() << " | " << e.type << '}';
}
