// The test setup manager against a real database: add, edit and delete
// with the name check, the diagram round trip through the chooser, pictures
// that are no JPEG, events and messages.
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "bind/teDaHeader.h"
#include "config/TfrmTestSetup.h"
#include "vn/dataset.h"
#include "vn/sql.h"
#include "config_fixture.h"
#include "jpeg_sample.h"
#include "modal.h"
#include "gui/scaled_picture.h"
#include "vn/row_gone.h"

using namespace vn::process;
using namespace enginetest;
using configtest::clickIfEnabled;

namespace {

// Each test gets its own window. row() looks at the window's list, while storedDiagram() and
// scalar() read the table, so a test can check separately what is shown and what is stored.
class TestSetupManager : public configtest::ConfigTest {
protected:
    void SetUp() override
    {
        // GoogleTest calls only this override, so the base set-up has to be called by hand, before
        // the window is made.
        ConfigTest::SetUp();
        window = std::make_unique<TfrmTestSetup>();
        window->show();
        presenter.clear();   // the feature questions of a session without a user
    }
    // Compares the exact text of column 0 and returns null when the name is not listed. The tree
    // owns the item, so look it up again after an action instead of keeping the pointer.
    QTreeWidgetItem *row(const QString &name) const
    {
        for (int i = 0; i < window->lvwTest->topLevelItemCount(); ++i)
            if (window->lvwTest->topLevelItem(i)->text(0) == name)
                return window->lvwTest->topLevelItem(i);
        return nullptr;
    }
    // An empty result has three causes: the query failed, no row has the name, or DIAGRAM is NULL.
    // A test that must tell them apart needs a second query, as the check after Clear does.
    QByteArray storedDiagram(const QString &name) const
    {
        vn::DataSet *raw = nullptr;
        teDaHeader.QueryRecords(0, QStringLiteral("SELECT DIAGRAM FROM TEST_SETUP WHERE NAME = ") + vn::sqlQuote(name), &raw, true);
        // Takes over the data set so that it is freed on return. raw starts as null, so a query
        // that delivers nothing ends in the ds test below.
        std::unique_ptr<vn::DataSet> ds(raw);
        return ds && !ds->eof() && !ds->isNull(QStringLiteral("DIAGRAM")) ? ds->asBlob(QStringLiteral("DIAGRAM")) : QByteArray();
    }
    std::unique_ptr<TfrmTestSetup> window;
};

} // namespace

TEST_F(TestSetupManager, DiagramRoundTripThroughAddEditAndClear)
{
    const QString name = uniqueName(QStringLiteral("Counter at RF out"));
    const QByteArray jpeg = jpegSample(120, 60, Qt::red);
    writeBytes(file(QStringLiteral("wiring.jpg")), jpeg);
    // Taken before the first action, so that eventsAfter(mark) at the end returns the whole run:
    // one add, two edits and one delete.
    const qint64 mark = lastEventId();

    chooser.queue(file(QStringLiteral("wiring.jpg")));
    // The handler has to be in place before btnAddClick() opens the dialog. It runs inside that
    // call, so capturing the locals by reference is fine.
    vntest::onNextModal([&](QWidget *dlg) {
        auto *edit = qobject_cast<TfrmTestSetupEdit *>(dlg);
        // A fatal assertion in a lambda leaves only the lambda; the test itself goes on after
        // btnAddClick().
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Add Test Setup"));
        EXPECT_FALSE(edit->btnAdd->isEnabled());
        edit->edtName->setText(name);
        edit->mmoRemark->setPlainText(QStringLiteral("Cable A\nCable B"));
        edit->btnBrowse->click();
        EXPECT_TRUE(edit->imgPhoto->hasImage());
        EXPECT_TRUE(dlg->isVisible());   // Browse does not end the dialog
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnAddClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("New Test Setup '%1' added!").arg(name)});
    // Comparing bytes is stricter than comparing pictures: JPEG is lossy, so decoding and encoding
    // again on the way could change them.
    EXPECT_EQ(storedDiagram(name), jpeg);   // the file's own JPEG bytes
    // The text box holds the line break as LF, the table as CR LF. The check of mmoRemark below
    // expects LF again after loading.
    EXPECT_EQ(scalar(QStringLiteral("SELECT REMARK FROM TEST_SETUP WHERE NAME = ") + vn::sqlQuote(name)),
              QStringLiteral("Cable A\r\nCable B"));
    ASSERT_NE(row(name), nullptr);
    // The new row is listed but not selected, which is why Edit is disabled and the test selects
    // the row itself.
    EXPECT_TRUE(window->lvwTest->selectedItems().isEmpty());
    EXPECT_FALSE(window->btnEdit->isEnabled());

    // Selecting shows the details with the diagram.
    window->lvwTest->setCurrentItem(row(name));
    EXPECT_TRUE(window->btnEdit->isEnabled());
    EXPECT_EQ(window->edtName->text(), name);
    EXPECT_EQ(window->mmoRemark->toPlainText(), QStringLiteral("Cable A\nCable B"));
    ASSERT_TRUE(window->imgPhoto->hasImage());
    EXPECT_EQ(window->imgPhoto->image().size(), QSize(120, 60));

    // Edit keeps the diagram, then Clear removes it on confirmation.
    presenter.clear();
    vntest::onNextModal([&](QWidget *dlg) {
        auto *edit = qobject_cast<TfrmTestSetupEdit *>(dlg);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edit Test Setup"));
        EXPECT_EQ(edit->edtName->text(), name);
        // The dialog starts with the stored bytes. Confirming without touching the picture must
        // write the same bytes back, which storedDiagram() checks afterwards.
        EXPECT_EQ(edit->diagram(), jpeg);
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnEditClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Test Setup '%1' edited!").arg(name)});
    EXPECT_EQ(storedDiagram(name), jpeg);
    // The row's ID is kept in column 1 under Qt::UserRole, while column 0 holds the name.
    EXPECT_EQ(window->selectedId(), row(name)->data(1, Qt::UserRole).toInt());   // selected again
    vntest::onNextModal([&](QWidget *dlg) {
        auto *edit = qobject_cast<TfrmTestSetupEdit *>(dlg);
        edit->btnClear->click();
        EXPECT_FALSE(edit->imgPhoto->hasImage());
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnEditClick();
    EXPECT_TRUE(storedDiagram(name).isEmpty());
    // storedDiagram() is also empty for a missing row. A count of 1 proves that the row is still
    // there and that its column is NULL.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TEST_SETUP WHERE DIAGRAM IS NULL AND NAME = ") + vn::sqlQuote(name)),
              QStringLiteral("1"));
    // The expected remark now ends in a CR LF that it did not have after the add. Two edits leave
    // one such break, not two.
    EXPECT_EQ(scalar(QStringLiteral("SELECT REMARK FROM TEST_SETUP WHERE NAME = ") + vn::sqlQuote(name)),
              QStringLiteral("Cable A\r\nCable B\r\n"));

    // Delete, used by a step or not, after Yes.
    presenter.clear();
    // The answer must be queued first, because the question is asked and answered inside
    // btnDeleteClick(). The question itself is recorded too, so it comes first in messages().
    presenter.queueAnswer(vn::mrYes);
    window->lvwTest->setCurrentItem(row(name));
    window->btnDeleteClick();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Are you sure to delete test setup '%1'?").arg(name),
                                       QStringLiteral("Test Setup '%1' deleted!").arg(name)}));
    EXPECT_EQ(row(name), nullptr);
    EXPECT_EQ(eventsAfter(mark), (QStringList{QStringLiteral("1 Test Setup: New Test Setup '%1' added.").arg(name),
                                             QStringLiteral("1 Test Setup: Test Setup '%1' edited.").arg(name),
                                             QStringLiteral("1 Test Setup: Test Setup '%1' edited.").arg(name),
                                             QStringLiteral("1 Test Setup: Test Setup '%1' deleted.").arg(name)}));
}

TEST_F(TestSetupManager, PicturesThatAreNoJpegAndTakenNames)
{
    const QString taken = uniqueName(QStringLiteral("Taken"));
    // The row goes straight into the table after SetUp() has shown the window, with no reload() in
    // between.
    insertRow(QStringLiteral("TEST_SETUP"), {QStringLiteral("NAME")}, {taken});
    // The name ends in .jpg but the content is text, so only a look at the content can refuse it.
    writeBytes(file(QStringLiteral("notes.jpg")), "this is no picture");
    QImage png(30, 30, QImage::Format_RGB32);
    png.fill(Qt::green);
    png.save(file(QStringLiteral("pic.png")), "PNG");
    const QString name = uniqueName(QStringLiteral("Png"));

    // The two Browse clicks below use these files in this order: first the one to be refused, then
    // the PNG.
    chooser.queue(file(QStringLiteral("notes.jpg")));
    chooser.queue(file(QStringLiteral("pic.png")));
    vntest::onNextModal([&](QWidget *dlg) {
        auto *edit = qobject_cast<TfrmTestSetupEdit *>(dlg);
        // Setting the text is enough to run the name check: it shows the first expected message
        // and disables Add. The free name set next must enable Add again, or the dialog could not
        // be confirmed.
        edit->edtName->setText(taken);
        EXPECT_FALSE(edit->btnAdd->isEnabled());
        edit->edtName->setText(name);
        edit->btnBrowse->click();                 // no picture: refused, nothing loaded
        EXPECT_FALSE(edit->imgPhoto->hasImage());
        EXPECT_TRUE(edit->diagram().isEmpty());
        edit->btnBrowse->click();                 // another format: stored as JPEG
        // FF D8 is the marker every JPEG stream starts with; a PNG starts with other bytes.
        EXPECT_TRUE(edit->diagram().startsWith("\xff\xd8"));
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnAddClick();
    // Fatal, because the lines below index into the list. The third message, from the add itself,
    // is counted but not compared.
    ASSERT_EQ(messages().size(), 3);
    EXPECT_EQ(messages()[0], QStringLiteral("Test Setup Name already exists!"));
    EXPECT_EQ(messages()[1], QStringLiteral("The file 'notes.jpg' is not a picture."));
    EXPECT_EQ(presenter.entries()[1].kind, vn::mkError);
    // Only the size is compared, since lossy compression may shift the colours.
    const QImage stored = QImage::fromData(storedDiagram(name), "JPG");
    EXPECT_EQ(stored.size(), QSize(30, 30));

    // Edit without a selection is refused; Cancel writes nothing.
    window->lvwTest->clearSelection();
    presenter.clear();
    window->btnEditClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Please select a Test Setup first!")});
}

// Another workstation deletes the setup while its edit dialog is open: the
// edit says it is gone, logs an error and stores nothing.
TEST_F(TestSetupManager, AnEditOfASetupDeletedElsewhereSaysItIsGone)
{
    const QString name = uniqueName(QStringLiteral("Vanishing"));
    const int id = insertRow(QStringLiteral("TEST_SETUP"), {QStringLiteral("NAME")}, {name});
    // reload(id) also selects the row. btnEditClick() needs that, as it refuses to work without a
    // selection.
    window->reload(id);
    ASSERT_NE(row(name), nullptr);
    const qint64 mark = lastEventId();
    presenter.clear();
    vntest::onNextModal([&](QWidget *dlg) {
        // The row vanishes after the dialog has opened and before it is confirmed, so the edit
        // finds out only when it saves.
        exec(QStringLiteral("DELETE FROM TEST_SETUP WHERE ID = %1").arg(id));
        clickIfEnabled(dlg, "btnAdd");
    });
    window->btnEditClick();
    // Message and event share this text and differ in the last character: an exclamation mark on
    // screen, a full stop in the log.
    const QString text = vn::rowGoneText(QStringLiteral("Test Setup '%1'").arg(name));
    EXPECT_EQ(messages(), QStringList{text + QLatin1Char('!')});
    ASSERT_FALSE(presenter.entries().empty());
    EXPECT_EQ(presenter.entries().back().kind, vn::mkWarning);
    EXPECT_EQ(eventsAfter(mark), QStringList{QStringLiteral("3 Test Setup: ") + text + QLatin1Char('.')});
    // Zero rows show that the edit did not bring the setup back by inserting it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TEST_SETUP WHERE NAME = %1").arg(vn::sqlQuote(name))),
              QStringLiteral("0"));
}

TEST_F(TestSetupManager, ButtonsTheSessionDoesNotGrantAreHidden)
{
    // isHidden() tells whether the button itself was hidden, whatever the state of its parent
    // window.
    for (QPushButton *b : {window->btnAdd, window->btnEdit, window->btnDelete})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    EXPECT_FALSE(window->btnClose->isHidden());
}

TEST_F(TestSetupManager, ButtonsFollowTheLevelOfTheUserLoggedIn)
{
    struct Case { const char *user; int level; bool granted; } cases[] = {
        {"tsadmin", 1, true},
        {"tssuper", 2, true},
        {"tstech", 3, false},   // sees the setups, changes none
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        // The login must come before the window is made: the fixture's own window was built
        // without a user, so each case opens a new one.
        loginAtLevel(QString::fromLatin1(c.user), c.level);
        TfrmTestSetup shown;
        shown.show();
        for (QPushButton *b : {shown.btnAdd, shown.btnEdit, shown.btnDelete})
            EXPECT_EQ(!b->isHidden(), c.granted) << b->objectName().toStdString();
        EXPECT_FALSE(shown.btnClose->isHidden());
        if (!c.granted)
            continue;

        // A granted user adds and deletes through the buttons themselves.
        const QString name = uniqueName(QStringLiteral("By level"));
        // Drops what was recorded so far, so that the list compared below holds just the add, the
        // question and the delete.
        presenter.clear();
        vntest::onNextModal([&](QWidget *dlg) {
            qobject_cast<TfrmTestSetupEdit *>(dlg)->edtName->setText(name);
            clickIfEnabled(dlg, "btnAdd");
        });
        // click() does nothing on a disabled button, so this check is fatal: otherwise the dialog
        // would not open and the handler would stay waiting.
        ASSERT_TRUE(shown.btnAdd->isEnabled());
        shown.btnAdd->click();
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TEST_SETUP WHERE NAME = ") + vn::sqlQuote(name)), QStringLiteral("1"));
        // row() searches the fixture's window, not this one, so the lookup is repeated here.
        for (int i = 0; i < shown.lvwTest->topLevelItemCount(); ++i)
            if (shown.lvwTest->topLevelItem(i)->text(0) == name)
                shown.lvwTest->setCurrentItem(shown.lvwTest->topLevelItem(i));
        ASSERT_TRUE(shown.btnDelete->isEnabled());
        presenter.queueAnswer(vn::mrYes);
        shown.btnDelete->click();
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TEST_SETUP WHERE NAME = ") + vn::sqlQuote(name)), QStringLiteral("0"));
        EXPECT_EQ(messages(), (QStringList{QStringLiteral("New Test Setup '%1' added!").arg(name),
                                           QStringLiteral("Are you sure to delete test setup '%1'?").arg(name),
                                           QStringLiteral("Test Setup '%1' deleted!").arg(name)}));
        // The newest event is the one from the delete, and it must carry the user of this case,
        // for example tsadmin in the first round.
        EXPECT_EQ(scalar(QStringLiteral("SELECT USER_ID FROM EVENTLOG WHERE ID = %1").arg(lastEventId())),
                  QString::fromLatin1(c.user));
    }
}
