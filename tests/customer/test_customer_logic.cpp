// The customer checks without the window, in their order, and texts stored
// exactly as typed.
#include "mt_test_support.h"

#include "logic/customers.h"
#include "vn/row_gone.h"

using namespace mttest;

namespace {

// Works on the database MaintDb provides. The customers are removed before the base class tears
// down, while exec() can still be used, so the row counts and the MAX(ID) lookup in these tests
// meet only their own rows.
class CustomerLogic : public MaintDb {
protected:
    void TearDown() override
    {
        exec(QStringLiteral("DELETE FROM CUSTOMER"));
        MaintDb::TearDown();
    }
    // Sets just the name and the first email. Other columns stay out of the text map, and the
    // round trip test shows what is stored for some of them.
    static cm::Customer customer(const QString &name, const QString &email = {})
    {
        cm::Customer c;
        c.text.insert(QStringLiteral("COMPANY_NAME"), name);
        c.text.insert(QStringLiteral("EMAIL1"), email);
        return c;
    }
};

TEST_F(CustomerLogic, ChecksRunInOrderAndRefuseWithAWarning)
{
    cm::Customer existing = customer(QStringLiteral("Taken"));
    // New customers are saved with true and the id -1; an existing one is saved with false and its
    // own id.
    ASSERT_EQ(cm::save(true, -1, existing), cm::Save::Saved);
    cm::Customer longCity = customer(QStringLiteral("Long"));
    // One character over the limit of 255.
    longCity.text.insert(QStringLiteral("CITY"), QString(256, QLatin1Char('c')));
    cm::Customer longRemark = customer(QStringLiteral("Long"));
    // Under the limit of 2000 as typed; it is refused because the line end counts too.
    longRemark.text.insert(QStringLiteral("REMARK"), QString(1999, QLatin1Char('r')));  // 2001 with CR LF
    // The two bad addresses lack one sign each, the dot and then the @. The fourth case has both a
    // blank name and a bad address and expects just the name warning, which fixes the order of
    // those two checks.
    struct Case {
        cm::Customer c;
        cm::Save result;
        const char *warning;
    } cases[] = {
        {customer(QString()), cm::Save::BlankName, "Company Name cannot be blank!"},
        {customer(QStringLiteral("X"), QStringLiteral("a@b")), cm::Save::BadEmail, "Invalid Email format!"},
        {customer(QStringLiteral("X"), QStringLiteral("a.b")), cm::Save::BadEmail, "Invalid Email format!"},
        {customer(QString(), QStringLiteral("a@b")), cm::Save::BlankName, "Company Name cannot be blank!"},
        {longCity, cm::Save::TooLong, "City is too long: at most 255 characters are allowed!"},
        {longRemark, cm::Save::TooLong, "Remark is too long: at most 2000 characters are allowed!"},
        {customer(QStringLiteral("Taken")), cm::Save::Duplicate, "Company Name already exists!"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.warning);
        // Cleared for each case, so the comparison below also proves that a refusal gives exactly
        // one message.
        messages().clear();
        EXPECT_EQ(cm::save(true, -1, c.c), c.result);
        EXPECT_EQ(messages().texts(), QStringList{QString::fromLatin1(c.warning)});
    }
    // Only "Taken" is there: none of the refused saves left a row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CUSTOMER")), 1);
    // Any text holding both signs somewhere is accepted, as is an empty one.
    for (const char *email : {"@.", ".x@", "", "ops@lab.example"}) {
        // The address is part of the name to keep the names different; otherwise the second save
        // would be refused as a duplicate.
        cm::Customer c = customer(QStringLiteral("Mail ") + QLatin1String(email), QString::fromLatin1(email));
        EXPECT_EQ(cm::save(true, -1, c), cm::Save::Saved) << email;
    }
    // Saving a customer under its own name is accepted.
    const qint64 id = count(QStringLiteral("SELECT ID FROM CUSTOMER WHERE COMPANY_NAME = 'Taken'"));
    cm::Customer same = customer(QStringLiteral("Taken"));
    // The duplicate check has to leave out the row being saved, since the same name was refused
    // above for a new customer.
    EXPECT_EQ(cm::save(false, id, same), cm::Save::Saved);
    // A customer another workstation deleted meanwhile is said to be gone.
    exec(QStringLiteral("DELETE FROM CUSTOMER WHERE ID = %1").arg(id));
    messages().clear();
    // An update that finds no row must fail and not insert the customer again, which the count
    // below confirms.
    EXPECT_EQ(cm::save(false, id, same), cm::Save::Failed);
    EXPECT_EQ(messages().texts(), QStringList{vn::rowGoneText(QStringLiteral("Customer 'Taken'")) + QLatin1Char('!')});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CUSTOMER WHERE ID = %1").arg(id)), 0);
}

// A unit stored for the customer while its delete question is open (by
// another workstation) keeps the customer: the delete checks again in its
// own transaction. A customer deleted elsewhere meanwhile is said to be gone.
TEST_F(CustomerLogic, ADeleteChecksAgainAfterItsQuestion)
{
    cm::Customer c = customer(QStringLiteral("Owner"));
    ASSERT_EQ(cm::save(true, -1, c), cm::Save::Saved);
    const qint64 id = count(QStringLiteral("SELECT ID FROM CUSTOMER WHERE COMPANY_NAME = 'Owner'"));
    // Both cases use the same customer, so their order matters: the first must leave the row in
    // place for the second to delete. The text in late is the statement run while the question is
    // open.
    struct Case {
        const char *what;
        QString late;
        cm::Deletion result;
        QString message;
        qint64 rowsAfter;
    } cases[] = {
        {"a unit stored meanwhile",
         QStringLiteral("INSERT INTO EQUIPMENT_UNIT (EQUIPMENT_ID, SERIAL_NO, CUSTOMER_ID) VALUES (-1, 'late', %1)").arg(id),
         cm::Deletion::Refused, QStringLiteral("There are Equipment Units of this Customer. Delete is not allowed!"), 1},
        {"the customer deleted meanwhile", QStringLiteral("DELETE FROM CUSTOMER WHERE ID = %1").arg(id),
         cm::Deletion::Failed, vn::rowGoneText(QStringLiteral("Customer 'Owner'")) + QLatin1Char('!'), 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The unit stored by the first case would otherwise still belong to the customer and get
        // the second delete refused for the wrong reason.
        exec(QStringLiteral("DELETE FROM EQUIPMENT_UNIT"));
        messages().clear();
        // Runs as each message is recorded but acts only on the confirmation, so the change lands
        // after the question is asked and before the delete goes on.
        messages().onMessage = [&](const vn::RecordingPresenter::Entry &e) {
            if (e.kind == vn::mkConfirmation)
                exec(k.late);
        };
        EXPECT_EQ(cm::deleteCustomer(id, QStringLiteral("Owner")), k.result);
        // The handler refers to this pass's case, so it is removed before the next one begins.
        messages().onMessage = nullptr;
        // The question is recorded as well, so the outcome is the last message and not the only
        // one.
        EXPECT_EQ(messages().texts().last(), k.message);
        EXPECT_EQ(messages().entries().back().kind, vn::mkWarning);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CUSTOMER WHERE ID = %1").arg(id)), k.rowsAfter);
    }
    // The fixture's own clean-up empties only CUSTOMER, so the units are removed here.
    exec(QStringLiteral("DELETE FROM EQUIPMENT_UNIT"));
}

TEST_F(CustomerLogic, QuotesAndNonLatinTextRoundTripExactly)
{
    cm::Customer c = customer(QStringLiteral("D'Angelo \"Ünïcødé\" 株式会社"), QStringLiteral("x@y.z"));
    c.text.insert(QStringLiteral("CONTACT_PERSON"), QStringLiteral("'; DROP TABLE CUSTOMER; --"));
    c.text.insert(QStringLiteral("REMARK"), QStringLiteral("Привет\nмир"));
    ASSERT_EQ(cm::save(true, -1, c), cm::Save::Saved);
    // The name holds a quote, so the row is found as the newest one and not by a name written into
    // the statement.
    const qint64 id = count(QStringLiteral("SELECT MAX(ID) FROM CUSTOMER"));
    const auto back = cm::load(id);
    ASSERT_TRUE(back);
    for (const char *col : {"COMPANY_NAME", "CONTACT_PERSON", "REMARK", "EMAIL1"})
        EXPECT_EQ(back->value(col), c.value(col)) << col;
    // These fields were never set: the credit columns come back as formatted zeros and the country
    // as -1.
    EXPECT_EQ(back->value("CREDIT_TERM"), QStringLiteral("0"));
    EXPECT_EQ(back->value("CREDIT_LIMIT"), QStringLiteral("0.00"));
    EXPECT_EQ(back->countryId, -1);
}

} // namespace
