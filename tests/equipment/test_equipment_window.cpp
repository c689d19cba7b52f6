// The equipment window through the module's own entry point: the catalogue
// built and taken apart with the dialogs, the name checks while typing, the
// photos, the delete refusals and the buttons each feature code hides.
#include "mt_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "bind/vnPsHeader.h"
#include "gui/scaled_picture.h"

using namespace mttest;
using sctest::click;
using sctest::setText;

namespace {

// Windows passed to the module's closing callback. The callback is registered for the whole run,
// so closings from earlier tests stay in the list and a test that counts them must clear it first.
// The pointers are only stored and counted, because the window behind one may already be
// destroyed.
QList<QWidget *> g_closedWindows;
void recordClosed(QWidget *w, int) { g_closedWindows << w; }

// Drives the window as a user would: open() calls the module's opener, widgets are found by object
// name, and dialogs are worked by a callback while they are up. The module is bound once and
// shared by the tests, while TearDown closes the window after each one.
class EquipmentWindow : public MaintDb {
protected:
    static void SetUpTestSuite()
    {
        // The base suite is set up first, so its setup is done before the equipment module is
        // loaded and initialised.
        MaintDb::SetUpTestSuite();
        // A module that is already bound is left alone, so its entry point does not run a second
        // time.
        if (!vnEqHeader.binding.loaded()) {
            ASSERT_TRUE(vnEqHeader.binding.bind()) << "vnEquipment.so not loadable";
            // The closing callback goes into its slot before the init call below receives the
            // slot's address, so the module never sees it empty.
            vnEqHeader.ModuleClosedProc = &recordClosed;
            ASSERT_TRUE(vnEqHeader.InitEquipmentDLL);
            vnEqHeader.InitEquipmentDLL(qApp, &vnEqHeader.ShowModuleProc, &vnEqHeader.ModuleClosedProc);
        }
        // The init call received this pointer's address, and open() later calls through it, so an
        // empty one is caught here.
        ASSERT_TRUE(vnEqHeader.ShowModuleProc);
    }
    void TearDown() override
    {
        // A test may leave the window open or have closed it itself; topWindow() gives null in the
        // second case.
        if (QWidget *w = topWindow(QStringLiteral("TfrmEquipment")))
            w->close();
        // Objects released with deleteLater() are destroyed now, not at some later turn of the
        // event loop, so none is still waiting when the base fixture is taken down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MaintDb::TearDown();
    }
    // The caller must check the result, which is null when no window of that class is up.
    static QWidget *open()
    {
        vnEqHeader.ShowModuleProc();
        return topWindow(QStringLiteral("TfrmEquipment"));
    }
    template <class T = QPushButton>
    static T *w(QWidget *win, const char *name)
    {
        // EXPECT_TRUE does not leave the function, so a missing widget is reported by name and
        // null is still returned.
        T *t = vntest::child<T>(win, QString::fromLatin1(name));
        EXPECT_TRUE(t) << name;
        return t;
    }
    // Presses a window button that opens a dialog and lets `fill` work it.
    static void withDialog(QWidget *win, const char *button, std::function<void(QWidget *)> fill)
    {
        // The callback is handed over before the click, because the click does not come back until
        // the modal dialog is closed. Each callback therefore has to end by pressing OK or Cancel.
        withModal(std::move(fill), [&] { click(win, button); });
    }
    static void addCategory(QWidget *win, const QString &name)
    {
        withDialog(win, "btnAddCategory", [&](QWidget *dlg) {
            setText(dlg, "edtName", name);
            click(dlg, "btnOK");
        });
    }
};

// One long scenario in which each step needs the rows of the one before: category, model, units,
// then the deletes in the opposite order. The messages are cleared between steps, so each
// comparison sees only what its own step reported.
TEST_F(EquipmentWindow, BuildsAndTakesApartTheCatalogueStepByStep)
{
    exec(QStringLiteral("INSERT INTO CUSTOMER (COMPANY_NAME) VALUES ('Acme Labs')"));
    // The insert hands back no ID, so the highest one is taken as that of the customer just added.
    const qint64 acme = count(QStringLiteral("SELECT MAX(ID) FROM CUSTOMER"));
    QWidget *win = open();
    ASSERT_TRUE(win);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("Equipment"));
    auto *cbxCategory = w<QComboBox>(win, "cbxCategory");
    auto *cbxEquipment = w<QComboBox>(win, "cbxEquipment");
    auto *units = w<QTreeWidget>(win, "lvwEqUnit");
    // Nothing chosen: only the category Add works.
    EXPECT_EQ(cbxCategory->currentIndex(), -1);
    EXPECT_TRUE(w(win, "btnAddCategory")->isEnabled());
    for (const char *b : {"btnEditCategory", "btnDeleteCategory", "btnAddEquipment", "btnEditEquipment",
                          "btnDeleteEquipment", "btnAddUnit", "btnEditUnit", "btnDeleteUnit"})
        EXPECT_FALSE(w(win, b)->isEnabled()) << b;

    // Marks the end of the event log before the first change, so the comparison at the end sees
    // only the rows this test caused.
    const qint64 firstEvent = lastEventId();
    addCategory(win, QStringLiteral("Signal Generators"));
    // The whole list is compared, so an extra or repeated message fails the test just as a missing
    // one does.
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("New Category 'Signal Generators' added!")});
    EXPECT_EQ(cbxCategory->currentText(), QStringLiteral("Signal Generators"));
    // A new category becomes the current one, which is what unlocks Add for equipment.
    EXPECT_TRUE(w(win, "btnAddEquipment")->isEnabled());

    messages().clear();
    withDialog(win, "btnEditCategory", [&](QWidget *dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edit Category"));
        EXPECT_EQ(sctest::text(dlg, "edtName"), QStringLiteral("Signal Generators"));
        setText(dlg, "edtName", QStringLiteral("RF Generators"));
        click(dlg, "btnOK");
    });
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Category 'RF Generators' edited!")});
    EXPECT_EQ(cbxCategory->currentText(), QStringLiteral("RF Generators"));

    const QByteArray photo = jpegOf(Qt::darkCyan, 120, 80);
    // The file is queued before the dialog opens, because Browse takes its answer from this queue.
    files().queue(writeFile(QStringLiteral("sg3000.jpg"), photo));
    messages().clear();
    withDialog(win, "btnAddEquipment", [&](QWidget *dlg) {
        setText(dlg, "edtName", QStringLiteral("SG-3000"));
        vntest::child<QPlainTextEdit>(dlg, QStringLiteral("mmoRemark"))->setPlainText(QStringLiteral("line 1\nline 2"));
        click(dlg, "btnBrowse");
        EXPECT_TRUE(vntest::child<vn::ScaledPicture>(dlg, QStringLiteral("imgPhoto"))->hasImage());
        click(dlg, "btnOK");
    });
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("New Equipment 'SG-3000' added!")});
    EXPECT_EQ(cbxEquipment->currentText(), QStringLiteral("SG-3000"));
    // The blob must equal the file byte for byte, so the photo is stored as read and not encoded
    // again.
    EXPECT_EQ(scalar(QStringLiteral("SELECT PHOTO FROM EQUIPMENT WHERE NAME = 'SG-3000'")).toByteArray(), photo);
    // Line ends change on the way in: the text typed with LF is stored with CR LF, and the window
    // shows it with LF again below.
    EXPECT_EQ(scalar(QStringLiteral("SELECT REMARK FROM EQUIPMENT WHERE NAME = 'SG-3000'")).toString(),
              QStringLiteral("line 1\r\nline 2"));
    EXPECT_TRUE(w<vn::ScaledPicture>(win, "imgPhoto")->hasImage());
    EXPECT_EQ(w<QPlainTextEdit>(win, "mmoRemark")->toPlainText(), QStringLiteral("line 1\nline 2"));

    messages().clear();
    withDialog(win, "btnAddUnit", [&](QWidget *dlg) {
        setText(dlg, "edtSerialNo", QStringLiteral("SN-001"));
        choose(vntest::child<QComboBox>(dlg, QStringLiteral("cbxCustomer")), QStringLiteral("Acme Labs"));
        setText(dlg, "edtMaterialNo", QStringLiteral("M-7"));
        click(dlg, "btnOK");
    });
    // This unit gets no customer, which is stored as -1 and shown as an empty column, as checked
    // below.
    withDialog(win, "btnAddUnit", [&](QWidget *dlg) {
        setText(dlg, "edtSerialNo", QStringLiteral("SN-002"));
        click(dlg, "btnOK");
    });
    // The messages were not cleared between the two dialogs, so both appear, in the order the
    // units were added.
    EXPECT_EQ(messages().texts(), (QStringList{QStringLiteral("New Equipment Unit 'SN-001' added!"),
                                              QStringLiteral("New Equipment Unit 'SN-002' added!")}));
    // This has to be an ASSERT, because the lines below use items 0 and 1 directly.
    ASSERT_EQ(units->topLevelItemCount(), 2);
    EXPECT_EQ(units->topLevelItem(0)->text(1), QStringLiteral("Acme Labs"));
    EXPECT_EQ(units->topLevelItem(0)->text(2), QStringLiteral("M-7"));
    EXPECT_EQ(units->topLevelItem(1)->text(1), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT CUSTOMER_ID FROM EQUIPMENT_UNIT WHERE SERIAL_NO = 'SN-001'")), acme);
    EXPECT_EQ(count(QStringLiteral("SELECT CUSTOMER_ID FROM EQUIPMENT_UNIT WHERE SERIAL_NO = 'SN-002'")), -1);

    // Editing a unit preselects its customer and keeps it.
    units->setCurrentItem(units->topLevelItem(0));
    messages().clear();
    withDialog(win, "btnEditUnit", [&](QWidget *dlg) {
        EXPECT_EQ(vntest::child<QComboBox>(dlg, QStringLiteral("cbxCustomer"))->currentText(), QStringLiteral("Acme Labs"));
        setText(dlg, "edtOrderNo", QStringLiteral("PO-9"));
        click(dlg, "btnOK");
    });
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Equipment Unit 'SN-001' edited!")});
    // The changed order number must reach the list in the window as well, without reopening it.
    EXPECT_EQ(units->topLevelItem(0)->text(3), QStringLiteral("PO-9"));

    // Every delete is refused while rows one level down exist.
    const qint64 unit1 = count(QStringLiteral("SELECT ID FROM EQUIPMENT_UNIT WHERE SERIAL_NO = 'SN-001'"));
    // This row gives SN-001 something one level down, so the unit delete is refused too. Only its
    // link to the unit matters here.
    exec(QStringLiteral("INSERT INTO CALIBRATION_HISTORY (EQUIPMENT_UNIT_ID, CALIBRATION_ID) VALUES (%1, -1)").arg(unit1));
    struct Refusal { const char *button; const char *message; } refusals[] = {
        {"btnDeleteCategory", "There are Equipments under this category. Delete is not allowed!"},
        {"btnDeleteEquipment", "There are Equipment Units under this equipment. Delete is not allowed!"},
        {"btnDeleteUnit", "There are Calibration records under this equipment unit. Delete is not allowed!"},
    };
    // The unit buttons act on the current row, and row 0 is SN-001, the one with the calibration
    // record.
    units->setCurrentItem(units->topLevelItem(0));
    for (const Refusal &r : refusals) {
        messages().clear();
        click(win, r.button);
        // Exactly one entry means the refusal comes alone, with no question before it. It also
        // makes the access to entry 0 below valid.
        ASSERT_EQ(messages().entries().size(), 1u) << r.button;
        EXPECT_EQ(messages().entries()[0].text, QString::fromLatin1(r.message));
        EXPECT_EQ(messages().entries()[0].kind, vn::mkWarning);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT_UNIT")), 2);

    // Cancel keeps the unit; Yes deletes it; then the model, then the category.
    exec(QStringLiteral("DELETE FROM CALIBRATION_HISTORY"));
    // Row 1 is SN-002, the unit named in the question below.
    units->setCurrentItem(units->topLevelItem(1));
    messages().clear();
    // The answer must be queued before the click, since the question is put and answered while the
    // click is still running.
    messages().queueAnswer(vn::mrCancel);
    click(win, "btnDeleteUnit");
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Are you sure to delete equipment unit 'SN-002'?")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT_UNIT")), 2);
    // Deleting from the bottom up keeps the row numbers valid: once row 1 is gone, row 0 is still
    // SN-001. Going 0 then 1 would ask for a row that no longer exists. The event list below
    // relies on this order as well.
    for (int row : {1, 0}) {
        units->setCurrentItem(units->topLevelItem(row));
        messages().queueAnswer(vn::mrYes);
        click(win, "btnDeleteUnit");
    }
    // Drops the texts of the unit deletes, so only the question and the report for the model
    // remain to compare.
    messages().clear();
    messages().queueAnswer(vn::mrYes);
    click(win, "btnDeleteEquipment");
    EXPECT_EQ(messages().texts(), (QStringList{QStringLiteral("Are you sure to delete equipment 'SG-3000'?"),
                                              QStringLiteral("Equipment 'SG-3000' deleted!")}));
    // With its only model gone, the box falls back to no selection.
    EXPECT_EQ(cbxEquipment->currentIndex(), -1);
    messages().queueAnswer(vn::mrYes);
    click(win, "btnDeleteCategory");
    EXPECT_EQ(cbxCategory->count(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EQUIPMENT_CATEGORY")), 0);

    const QString mod = QStringLiteral("Equipment");
    // One row is expected for each change that went through. The three refused deletes and the
    // cancelled one left none, which makes ten rows: six for adding and editing, four for
    // deleting.
    EXPECT_EQ(eventRowsAfter(firstEvent),
              (QList<EventRow>{{"New Category 'Signal Generators' added.", mod, 1},
                               {"Category 'RF Generators' edited.", mod, 1},
                               {"New Equipment 'SG-3000' added.", mod, 1},
                               {"New Equipment Unit 'SN-001' added.", mod, 1},
                               {"New Equipment Unit 'SN-002' added.", mod, 1},
                               {"Equipment Unit 'SN-001' edited.", mod, 1},
                               {"Equipment Unit 'SN-002' deleted.", mod, 1},
                               {"Equipment Unit 'SN-001' deleted.", mod, 1},
                               {"Equipment 'SG-3000' deleted.", mod, 1},
                               {"Category 'RF Generators' deleted.", mod, 1}}));
}

// The rows are inserted with SQL before the window opens, so it loads them as existing data. DM-1
// and DM-2 are in the same category, and the only unit, X1, belongs to DM-2.
TEST_F(EquipmentWindow, NameChecksWhileTypingAndPhotoEditing)
{
    exec(QStringLiteral("INSERT INTO EQUIPMENT_CATEGORY (NAME) VALUES ('Meters')"));
    exec(QStringLiteral("INSERT INTO EQUIPMENT_CATEGORY (NAME) VALUES ('Scopes')"));
    const qint64 meters = count(QStringLiteral("SELECT ID FROM EQUIPMENT_CATEGORY WHERE NAME = 'Meters'"));
    // The photo column is filled but holds too little to be a picture, so the window has something
    // to load and fail on.
    exec(QStringLiteral("INSERT INTO EQUIPMENT (EQUIPMENT_CATEGORY_ID, NAME, PHOTO) VALUES (%1, 'DM-1', x'FFD8FF')").arg(meters));
    exec(QStringLiteral("INSERT INTO EQUIPMENT (EQUIPMENT_CATEGORY_ID, NAME) VALUES (%1, 'DM-2')").arg(meters));
    const qint64 dm2 = count(QStringLiteral("SELECT ID FROM EQUIPMENT WHERE NAME = 'DM-2'"));
    exec(QStringLiteral("INSERT INTO EQUIPMENT_UNIT (EQUIPMENT_ID, SERIAL_NO) VALUES (%1, 'X1')").arg(dm2));
    QWidget *win = open();
    ASSERT_TRUE(win);
    auto *cbxCategory = w<QComboBox>(win, "cbxCategory");
    // Meters comes first both by insertion and by alphabet, so this check does not tell which of
    // the two orders the box uses.
    EXPECT_EQ(cbxCategory->itemText(0), QStringLiteral("Meters"));
    choose(cbxCategory, QStringLiteral("Meters"));
    // A stored photo that is no picture leaves the panel empty.
    choose(w<QComboBox>(win, "cbxEquipment"), QStringLiteral("DM-1"));
    EXPECT_FALSE(w<vn::ScaledPicture>(win, "imgPhoto")->hasImage());

    // Typing an existing name warns once and disables Add; one more character enables it.
    withDialog(win, "btnAddCategory", [&](QWidget *dlg) {
        // The pointer is good only inside this callback, as the button belongs to the dialog.
        auto *ok = vntest::child<QPushButton>(dlg, QStringLiteral("btnOK"));
        // An empty name must not be confirmed, so OK starts disabled in the Add dialog.
        EXPECT_FALSE(ok->isEnabled());
        messages().clear();
        setText(dlg, "edtName", QStringLiteral("Scopes"));
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Category Name already exists!")});
        EXPECT_FALSE(ok->isEnabled());
        messages().clear();
        // The name taken before is now only the beginning of the text, so the check has to compare
        // whole names.
        setText(dlg, "edtName", QStringLiteral("Scopes2"));
        EXPECT_TRUE(messages().texts().isEmpty());
        EXPECT_TRUE(ok->isEnabled());
        click(dlg, "btnCancel");
    });
    // Editing keeps its own name without complaint; confirming unchanged reports the edit.
    messages().clear();
    // Meters is still the chosen category. OK is pressed without typing, so it has to be enabled
    // as soon as the Edit dialog opens.
    withDialog(win, "btnEditCategory", [&](QWidget *dlg) { click(dlg, "btnOK"); });
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Category 'Meters' edited!")});

    // A serial number of another model is refused.
    choose(w<QComboBox>(win, "cbxEquipment"), QStringLiteral("DM-1"));
    withDialog(win, "btnAddUnit", [&](QWidget *dlg) {
        // Cleared inside the dialog, right before typing, so that only the name check can fill the
        // list.
        messages().clear();
        setText(dlg, "edtSerialNo", QStringLiteral("X1"));
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Serial Number already exists!")});
        EXPECT_FALSE(vntest::child<QPushButton>(dlg, QStringLiteral("btnOK"))->isEnabled());
        click(dlg, "btnCancel");
    });

    // Edit a model: a new photo replaces the stored one, Clear empties it.
    choose(w<QComboBox>(win, "cbxEquipment"), QStringLiteral("DM-2"));
    const QByteArray photo = jpegOf(Qt::red);
    // One queued file serves one press of Browse, so the later dialogs do not meet it again.
    files().queue(writeFile(QStringLiteral("dm2.jpg"), photo));
    withDialog(win, "btnEditEquipment", [&](QWidget *dlg) {
        click(dlg, "btnBrowse");
        click(dlg, "btnOK");
    });
    EXPECT_EQ(scalar(QStringLiteral("SELECT PHOTO FROM EQUIPMENT WHERE ID = %1").arg(dm2)).toByteArray(), photo);
    withDialog(win, "btnEditEquipment", [&](QWidget *dlg) {
        // The dialog must load the stored photo on opening. It also proves that Clear has
        // something to remove.
        EXPECT_TRUE(vntest::child<vn::ScaledPicture>(dlg, QStringLiteral("imgPhoto"))->hasImage());
        click(dlg, "btnClear");
        click(dlg, "btnOK");
    });
    // A cleared photo is expected as NULL in the database and not as some leftover value.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT PHOTO FROM EQUIPMENT WHERE ID = %1").arg(dm2)).isNull());

    // A file that is not a picture is refused in the dialog, which stays open.
    files().queue(writeFile(QStringLiteral("notes.jpg"), QByteArray("just some text")));
    withDialog(win, "btnEditEquipment", [&](QWidget *dlg) {
        messages().clear();
        click(dlg, "btnBrowse");
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("The file 'notes.jpg' is not a picture.")});
        // The photo of DM-2 was cleared above, so the panel was empty before, and the refused file
        // must leave it so.
        EXPECT_FALSE(vntest::child<vn::ScaledPicture>(dlg, QStringLiteral("imgPhoto"))->hasImage());
        EXPECT_TRUE(dlg->isVisible());
        click(dlg, "btnCancel");
    });
    // Units go first, then models, then categories, so no row is left pointing at a deleted one.
    // The catalogue test counts on starting with no categories.
    exec(QStringLiteral("DELETE FROM EQUIPMENT_UNIT"));
    exec(QStringLiteral("DELETE FROM EQUIPMENT"));
    exec(QStringLiteral("DELETE FROM EQUIPMENT_CATEGORY"));
}

// Covers the rule that there is one window at a time: a second call brings back the same one, and
// only after closing does the opener build another.
TEST_F(EquipmentWindow, OpenerFrontsTheOneWindowAndReportsItsClosing)
{
    QWidget *first = open();
    ASSERT_TRUE(first);
    // Minimising first makes the second call prove that it restores the window and does not merely
    // find it.
    first->showMinimized();
    vnEqHeader.ShowModuleProc();
    EXPECT_EQ(topWindow(QStringLiteral("TfrmEquipment")), first);
    EXPECT_FALSE(first->isMinimized());
    // Earlier tests closed windows too, and those are still in the list.
    g_closedWindows.clear();
    click(first, "bbClose");
    // Gives the events posted by the close a chance to run before the closing is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(g_closedWindows.size(), 1);
    EXPECT_EQ(topWindow(QStringLiteral("TfrmEquipment")), nullptr);
    // The new window is left open on purpose; TearDown closes it.
    EXPECT_TRUE(open());
}

// Logs in as three users in turn and compares which buttons the new window shows each of them.
TEST_F(EquipmentWindow, FeatureCodesHideButtonsForTheWindowsLife)
{
    const char *all[] = {"btnAddCategory", "btnEditCategory", "btnDeleteCategory", "btnAddEquipment",
                         "btnEditEquipment", "btnDeleteEquipment", "btnAddUnit", "btnEditUnit", "btnDeleteUnit"};
    // The full set is visible at level 1, only adding and editing units at level 3, and none of
    // the buttons at level 4.
    struct Case { const char *user; int level; QStringList visible; } cases[] = {
        {"mtadmin", 1, {"btnAddCategory", "btnEditCategory", "btnDeleteCategory", "btnAddEquipment",
                        "btnEditEquipment", "btnDeleteEquipment", "btnAddUnit", "btnEditUnit", "btnDeleteUnit"}},
        {"mttech", 3, {"btnAddUnit", "btnEditUnit"}},
        {"mtoper", 4, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        // The login has to come before open(), because the buttons are settled for a window when
        // it is created.
        loginAtLevel(QString::fromLatin1(c.user), c.level);
        QWidget *win = open();
        ASSERT_TRUE(win);
        // Going through all names, not just the visible ones, also catches a button that should be
        // hidden but shows. isHidden() is asked because it does not depend on whether a button is
        // enabled, and with nothing chosen most are disabled.
        for (const char *b : all)
            EXPECT_EQ(!w(win, b)->isHidden(), c.visible.contains(QLatin1String(b))) << b;
        // The window must be gone before the next login. Otherwise the opener would front this
        // one, with the buttons of the previous user.
        win->close();
        QCoreApplication::processEvents();
    }
    // Puts the administrator login back for whatever test runs next.
    loginAtLevel(QStringLiteral("mtadmin"), 1);
}

} // namespace
