// The customer window through the module's own entry point: adding,
// showing, updating and deleting customers, the unsaved-changes question,
// and the delete refused while units belong to the customer.
#include "mt_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "bind/vnPsHeader.h"

using namespace mttest;
using sctest::click;

namespace {

// The tests press buttons and fill boxes in the customer window, then compare what the boxes show,
// the recorded messages, the CUSTOMER rows and the event log. The suite set-up binds the module
// and obtains the procedure that shows the window; open() calls it and looks up the resulting
// top-level window. An answer has to be queued before the action that raises its question, because
// the question is answered while that action runs. TearDown closes the window and empties both
// tables, so a test starts without customers.
class CustomerWindow : public MaintDb {
protected:
    // bind() has to succeed before InitCustomerDLL can be called. That call is handed the
    // addresses of two procedure pointers, and ShowModuleProc must be set afterwards because
    // open() calls through it. A library that is already loaded is not bound or initialised again.
    static void SetUpTestSuite()
    {
        MaintDb::SetUpTestSuite();
        if (!vnCmHeader.binding.loaded()) {
            ASSERT_TRUE(vnCmHeader.binding.bind()) << "vnCustomer.so not loadable";
            ASSERT_TRUE(vnCmHeader.InitCustomerDLL);
            vnCmHeader.InitCustomerDLL(qApp, &vnCmHeader.ShowModuleProc, &vnCmHeader.ModuleClosedProc);
        }
        ASSERT_TRUE(vnCmHeader.ShowModuleProc);
    }
    // The queued No answers the unsaved-changes question if a test left edits behind, so closing
    // stores nothing. Sending the DeferredDelete events destroys a window released with
    // deleteLater() now, before the tables are emptied and the next test looks for its own window.
    void TearDown() override
    {
        if (QWidget *w = topWindow(QStringLiteral("TfrmCustomer"))) {
            messages().queueAnswer(vn::mrNo);
            w->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        exec(QStringLiteral("DELETE FROM EQUIPMENT_UNIT"));
        exec(QStringLiteral("DELETE FROM CUSTOMER"));
        MaintDb::TearDown();
    }
    static QWidget *open()
    {
        vnCmHeader.ShowModuleProc();
        return topWindow(QStringLiteral("TfrmCustomer"));
    }
    static QListWidget *list(QWidget *win) { return vntest::child<QListWidget>(win, QStringLiteral("lbExploreList")); }
    // The window reacts while the item is being made current, so a question about unsaved edits is
    // already answered on return. A failed ASSERT leaves this helper but not the calling test.
    static void select(QWidget *win, const QString &name)
    {
        auto found = list(win)->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        list(win)->setCurrentItem(found.first());
    }
    // The company name goes between quotes in the SQL text, so it must not contain an apostrophe.
    // One arg() call fills in both values, which keeps a percent sign in the name from being taken
    // as a placeholder.
    static QString column(const char *col, const QString &company)
    {
        return scalar(QStringLiteral("SELECT %1 FROM CUSTOMER WHERE COMPANY_NAME = '%2'")
                          .arg(QLatin1String(col), company))
            .toString();
    }
};

TEST_F(CustomerWindow, AddsShowsUpdatesAndDeletesCustomers)
{
    QWidget *win = open();
    ASSERT_TRUE(win);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("Customer"));
    EXPECT_EQ(vntest::child<QLabel>(win, QStringLiteral("lblTotal"))->text(), QStringLiteral("0"));
    auto *update = vntest::child<QPushButton>(win, QStringLiteral("bbUpdate"));
    EXPECT_FALSE(update->isEnabled());
    EXPECT_FALSE(vntest::child<QLineEdit>(win, QStringLiteral("edtCompanyName"))->isEnabled());

    // Taken before the first add, so the comparison at the end sees no earlier events.
    const qint64 firstEvent = lastEventId();
    click(win, "bbNew");
    EXPECT_EQ(update->text(), QStringLiteral("&Add"));
    EXPECT_FALSE(update->isEnabled());
    typeText(win, "edtCompanyName", QStringLiteral("Zeta Labs"));
    typeText(win, "edtCity", QStringLiteral("Köln"));
    typeText(win, "edtEmail", QStringLiteral("lab@zeta.example"));
    choose(vntest::child<QComboBox>(win, QStringLiteral("cbCountry")), QStringLiteral("Germany"));
    vntest::child<QPlainTextEdit>(win, QStringLiteral("mmoRemark"))->setPlainText(QStringLiteral("a\nb"));
    click(win, "bbUpdate");
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("New Customer 'Zeta Labs' added!")});
    EXPECT_EQ(vntest::child<QLabel>(win, QStringLiteral("lblTotal"))->text(), QStringLiteral("1"));
    EXPECT_EQ(update->text(), QStringLiteral("&Add"));   // ready for the next one
    EXPECT_EQ(column("CITY", QStringLiteral("Zeta Labs")), QStringLiteral("Köln"));
    // The line break becomes CR LF and one more is added at the end; selecting the customer below
    // shows "a\nb" again.
    EXPECT_EQ(column("REMARK", QStringLiteral("Zeta Labs")), QStringLiteral("a\r\nb\r\n"));
    // No credit term was typed. A NULL would read as an empty string here, so this tells a stored
    // zero from a missing value.
    EXPECT_EQ(column("CREDIT_TERM", QStringLiteral("Zeta Labs")), QStringLiteral("0"));
    EXPECT_EQ(column("COUNTRY_ID", QStringLiteral("Zeta Labs")),
              scalar(QStringLiteral("SELECT ID FROM COUNTRY WHERE NAME = 'Germany'")).toString());
    // This needs no WHERE because one customer exists so far; it has to stay ahead of the second
    // add.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_TIME_CREATED FROM CUSTOMER")).toDate(), QDate::currentDate());

    typeText(win, "edtCompanyName", QStringLiteral("Alpha & Co"));
    click(win, "bbUpdate");
    select(win, QStringLiteral("Zeta Labs"));
    EXPECT_EQ(update->text(), QStringLiteral("&Update"));
    EXPECT_EQ(sctest::text(win, "edtCity"), QStringLiteral("Köln"));
    EXPECT_EQ(sctest::text(win, "edtCreditLimit"), QStringLiteral("0.00"));
    EXPECT_EQ(vntest::child<QComboBox>(win, QStringLiteral("cbCountry"))->currentText(), QStringLiteral("Germany"));
    EXPECT_EQ(vntest::child<QPlainTextEdit>(win, QStringLiteral("mmoRemark"))->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_FALSE(update->isEnabled());

    // Renaming onto another customer is refused; a bad e-mail is refused with the box focused.
    messages().clear();
    // The messages are not cleared between the two clicks, so the list checked below holds both
    // refusals in order. The second attempt uses a free name, which leaves the e-mail as the
    // reason for refusal.
    typeText(win, "edtCompanyName", QStringLiteral("Alpha & Co"));
    click(win, "bbUpdate");
    typeText(win, "edtCompanyName", QStringLiteral("Zeta Labs GmbH"));
    typeText(win, "edtEmail", QStringLiteral("nobody-at-all"));
    click(win, "bbUpdate");
    EXPECT_EQ(messages().texts(), (QStringList{QStringLiteral("Company Name already exists!"),
                                              QStringLiteral("Invalid Email format!")}));
    // The row is still found under its old name with its old address, so neither refused update
    // stored part of the form.
    EXPECT_EQ(column("EMAIL1", QStringLiteral("Zeta Labs")), QStringLiteral("lab@zeta.example"));
    typeText(win, "edtEmail", QStringLiteral("it@zeta.example"));
    messages().clear();
    click(win, "bbUpdate");
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Customer details of 'Zeta Labs GmbH' updated!")});
    EXPECT_EQ(column("EMAIL1", QStringLiteral("Zeta Labs GmbH")), QStringLiteral("it@zeta.example"));
    // The list shows the new name only after the next reload.
    EXPECT_FALSE(list(win)->findItems(QStringLiteral("Zeta Labs"), Qt::MatchExactly).isEmpty());

    // A customer that owns a unit cannot be deleted; without units Yes deletes it.
    const QString zeta = column("ID", QStringLiteral("Zeta Labs GmbH"));
    exec(QStringLiteral("INSERT INTO EQUIPMENT_UNIT (EQUIPMENT_ID, SERIAL_NO, CUSTOMER_ID) VALUES (1, 'U1', %1)").arg(zeta));
    messages().clear();
    // No answer is queued for this delete: the refusal is expected as the sole message, without a
    // question before it.
    click(win, "bbDelete");
    EXPECT_EQ(messages().texts(),
              QStringList{QStringLiteral("There are Equipment Units of this Customer. Delete is not allowed!")});
    exec(QStringLiteral("DELETE FROM EQUIPMENT_UNIT"));
    messages().clear();
    messages().queueAnswer(vn::mrYes);
    click(win, "bbDelete");
    // Both texts carry the old name, as the list entry does, although the row being deleted is now
    // 'Zeta Labs GmbH'.
    EXPECT_EQ(messages().texts(), (QStringList{QStringLiteral("Are you sure you want to delete this Customer 'Zeta Labs'?"),
                                              QStringLiteral("Customer 'Zeta Labs' has been deleted!")}));
    EXPECT_EQ(vntest::child<QLabel>(win, QStringLiteral("lblTotal"))->text(), QStringLiteral("1"));

    const QString mod = QStringLiteral("Security");
    // Four successful operations give four events of type 1; the refused updates and the refused
    // delete add none.
    EXPECT_EQ(eventRowsAfter(firstEvent),
              (QList<EventRow>{{"New Customer 'Zeta Labs' added.", mod, 1},
                               {"New Customer 'Alpha & Co' added.", mod, 1},
                               {"Customer details of 'Zeta Labs GmbH' updated.", mod, 1},
                               {"Customer 'Zeta Labs' deleted.", mod, 1}}));
}

TEST_F(CustomerWindow, UnsavedChangesAreStoredOnYesAndDroppedOnNo)
{
    exec(QStringLiteral("INSERT INTO CUSTOMER (COMPANY_NAME, CITY) VALUES ('First', 'Oslo')"));
    exec(QStringLiteral("INSERT INTO CUSTOMER (COMPANY_NAME, CITY) VALUES ('Second', 'Rome')"));
    QWidget *win = open();
    ASSERT_TRUE(win);
    const QString question = QStringLiteral("Do you want to save the changes to the customer details?");
    // No has to come first: it leaves Oslo stored, so typing Bergen is a real change again in the
    // Yes round.
    struct Case { int answer; const char *storedCity; } cases[] = {{vn::mrNo, "Oslo"}, {vn::mrYes, "Bergen"}};
    for (const Case &c : cases) {
        select(win, QStringLiteral("First"));
        typeText(win, "edtCity", QStringLiteral("Bergen"));
        messages().clear();
        messages().queueAnswer(c.answer);
        select(win, QStringLiteral("Second"));
        EXPECT_EQ(messages().texts().value(0), question);
        EXPECT_EQ(column("CITY", QStringLiteral("First")), QLatin1String(c.storedCity));
        EXPECT_EQ(column("CITY", QStringLiteral("Second")), QStringLiteral("Rome"));
        EXPECT_EQ(sctest::text(win, "edtCity"), QStringLiteral("Rome"));
    }
    // Yes with changes that cannot be stored keeps them shown: nothing typed is lost.
    select(win, QStringLiteral("First"));
    typeText(win, "edtCompanyName", QStringLiteral("Second"));
    messages().clear();
    messages().queueAnswer(vn::mrYes);
    select(win, QStringLiteral("Second"));
    EXPECT_EQ(messages().texts(), (QStringList{question, QStringLiteral("Company Name already exists!")}));
    EXPECT_EQ(sctest::text(win, "edtCompanyName"), QStringLiteral("Second"));
    // The name alone would fit either customer now; Bergen instead of Rome shows that the boxes
    // still hold First.
    EXPECT_EQ(sctest::text(win, "edtCity"), QStringLiteral("Bergen"));
    ASSERT_EQ(list(win)->selectedItems().size(), 1);
    EXPECT_EQ(list(win)->selectedItems().first()->text(), QStringLiteral("First"));
    typeText(win, "edtCompanyName", QStringLiteral("First"));
    messages().queueAnswer(vn::mrYes);
    select(win, QStringLiteral("Second"));
    // Closing with unsaved changes asks the same question.
    typeText(win, "edtCity", QStringLiteral("Milan"));
    messages().clear();
    messages().queueAnswer(vn::mrYes);
    click(win, "bbClose");
    QCoreApplication::processEvents();
    EXPECT_EQ(messages().texts().value(0), question);
    EXPECT_EQ(column("CITY", QStringLiteral("Second")), QStringLiteral("Milan"));
    EXPECT_EQ(topWindow(QStringLiteral("TfrmCustomer")), nullptr);
}

} // namespace
