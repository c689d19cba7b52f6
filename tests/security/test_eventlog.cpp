// Recording events, the event log window, its settings and purge dialogs, and
// the automatic purge that the login runs.
#include "guards.h"
#include "test_module_fixture.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStyledItemDelegate>
#include <QTableView>

using namespace sctest;

namespace {
// Tests the event log from both sides: rows are put in through NewEvent or by direct INSERT, then
// shown or purged through the windows that ShowEventLog and ShowLogin open. SetUp leaves nobody
// logged in and the EVENTLOG table empty, so counts can be given as exact numbers. The windows
// record events of their own, such as opening and closing, and these are part of the counts
// expected. Where a test needs just the new events, it notes lastEventId first and reads the rest
// with eventsAfter.
class EventLog : public SecurityDb {
protected:
    void SetUp() override
    {
        SecurityDb::SetUp();
        // Logging out comes before the DELETE, so an event it may record is removed with the rest.
        teScHeader.Logout();
        exec(QStringLiteral("DELETE FROM EVENTLOG"));
    }
    // Rows go straight into the table, past NewEvent, so their dates can be chosen. Without a date
    // the column is left to the database and the texts are e0, e1 and so on; with one they are
    // old0, old1, and tests find them by that prefix. Numbering starts at 0 in each call, so texts
    // repeat between calls.
    static void addEvents(int n, const QString &when = QString())
    {
        for (int i = 0; i < n; ++i)
            exec(when.isEmpty()
                     ? QStringLiteral("INSERT INTO EVENTLOG (EVENT, MODULE, EVENT_TYPE) VALUES ('e%1', 'Test', 1)").arg(i)
                     : QStringLiteral("INSERT INTO EVENTLOG (EVENT, MODULE, EVENT_TYPE, DATE_TIME_CREATED) "
                                      "VALUES ('old%1', 'Test', 1, '%2')").arg(i).arg(when));
    }
    static qint64 rows() { return count(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG")); }
    static void check(QWidget *dlg, const char *radio)
    {
        auto r = vntest::child<QRadioButton>(dlg, QString::fromLatin1(radio));
        ASSERT_TRUE(r) << radio;
        // click() acts like a user's press and also emits clicked, which setChecked would not.
        r->click();
    }
    // Opens the event log, then the purge dialog from it, runs `act` in the
    // purge dialog and closes both with their Close buttons.
    static void inPurgeDialog(const std::function<void(QWidget *)> &act)
    {
        withModal(
            [&](QWidget *log) {
                // The handler has to be waiting before bbPurge is pressed, since that press opens
                // the purge dialog. Both windows have a button named bbPurge: the one in the log
                // opens the dialog, the one in the dialog purges.
                vntest::onNextModal([&](QWidget *purge) {
                    act(purge);
                    click(purge, "bbClose");
                });
                click(log, "bbPurge");
                click(log, "bbClose");
            },
            [] { teScHeader.ShowEventLog(0); });
    }
    static void setDates(QWidget *purge, const QDate &from, const QDate &to)
    {
        // From must be set first: changing it moves To to the same day, so in the other order the
        // wanted To would be lost.
        vntest::child<QDateEdit>(purge, QStringLiteral("dtpFrom"))->setDate(from);
        vntest::child<QDateEdit>(purge, QStringLiteral("dtpTo"))->setDate(to);
    }
};
} // namespace

TEST_F(EventLog, NewEventStoresItsColumns)
{
    // The quotes in the text must arrive as they are, neither ending an SQL string nor being
    // doubled.
    EXPECT_TRUE(teScHeader.NewEvent(QStringLiteral("Unit 'X' deleted."), QStringLiteral("Equipment"), 3));
    QSqlQuery q(teDaHeader.GetConnection(0, true));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT EVENT, MODULE, EVENT_TYPE, COALESCE(USER_ID, ''), COMPUTER, "
                                      "DATE_TIME_CREATED FROM EVENTLOG")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Unit 'X' deleted."));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Equipment"));
    EXPECT_EQ(q.value(2).toInt(), 3);
    EXPECT_EQ(q.value(3).toString(), QString());   // nobody logged in
    EXPECT_EQ(q.value(4).toString(), QHostInfo::localHostName());
    EXPECT_FALSE(q.value(5).isNull());
}

// A text longer than EVENTLOG.EVENT is recorded shortened, ending in an
// ellipsis, instead of being refused and lost; characters outside the basic
// plane count as one, as the database counts them.
TEST_F(EventLog, OverLongTextIsShortenedNotLost)
{
    // One character for the database, but a surrogate pair, two QChars, in a QString.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    struct Case {
        const char *name;
        QString text;
        QString stored;   // empty: stored as given
    };
    // The closing mark shows that the tail is what gets cut. Of 10,000 characters 3,999 are kept,
    // and the ellipsis brings the total to 4,000.
    const QString longText = QString(9999, QLatin1Char('x')) + QLatin1Char('!');
    // 3998 letters and three clefs are 4001 characters, one too many, though QString counts 4004.
    // The 3999 characters kept are the letters and one whole clef; a cut counted in QChars would
    // split that clef in half.
    const QString wide = QString(3998, QLatin1Char('y')) + clef + clef + clef;
    const Case cases[] = {
        {"10,000 characters", longText, QString(3999, QLatin1Char('x')) + QChar(0x2026)},
        {"exactly the column", QString(4000, QLatin1Char('z')), {}},
        {"wide characters at the cut", wide, QString(3998, QLatin1Char('y')) + clef + QChar(0x2026)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The query below has no WHERE, so the row of the previous case must be gone.
        exec(QStringLiteral("DELETE FROM EVENTLOG"));
        EXPECT_TRUE(teScHeader.NewEvent(c.text, QStringLiteral("Calibration Executor"), 3));
        QSqlQuery q(teDaHeader.GetConnection(0, true));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT EVENT, EVENT_TYPE FROM EVENTLOG")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), c.stored.isEmpty() ? c.text : c.stored);
        EXPECT_EQ(q.value(1).toInt(), 3);
    }
}

TEST_F(EventLog, WindowShowsCountAndFetchesRowsLazily)
{
    addEvents(700);
    const qint64 before = lastEventId();
    withModal(
        [&](QWidget *log) {
            auto grid = vntest::child<QTableView>(log, QStringLiteral("dbgEventLog"));
            ASSERT_TRUE(grid);
            auto model = qobject_cast<QSqlQueryModel *>(grid->model());
            ASSERT_TRUE(model);
            EXPECT_EQ(model->objectName(), QStringLiteral("dsEventLog"));
            // 700 added plus "Event Log started."; only a first block is fetched.
            auto label = vntest::child<QLabel>(log, QStringLiteral("lblRecNo"));
            EXPECT_TRUE(vntest::waitUntil([&] { return !label->text().isEmpty(); }));
            EXPECT_EQ(label->text(), QStringLiteral("701"));
            // Lazy loading shows as a row count above zero but under the total, while the label
            // already gives the full count.
            EXPECT_GT(model->rowCount(), 0);
            EXPECT_LT(model->rowCount(), 701);
            EXPECT_TRUE(model->canFetchMore());
            EXPECT_EQ(model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Computer Name"));
            EXPECT_EQ(model->data(model->index(0, 2)).toString(), QStringLiteral("e0"));   // oldest first
            EXPECT_TRUE(grid->editTriggers() == QAbstractItemView::NoEditTriggers);
            click(log, "bbClose");
        },
        [] { teScHeader.ShowEventLog(0); });
    EXPECT_EQ(eventsAfter(before), (QStringList{QStringLiteral("Event Log started."), QStringLiteral("Event Log closed.")}));
}

TEST_F(EventLog, ColumnsFitTheirTextAndTheEventTakesTheRestWithItsFullTextAsTooltip)
{
    const QString longEvent = QStringLiteral("User starts a very long calibration of the signal generator SG-3000 "
                                             "serial 123456789 with every option installed");
    ASSERT_TRUE(teScHeader.NewEvent(longEvent, QStringLiteral("Process"), 1));
    withModal(
        [&](QWidget *log) {
            log->resize(700, 400);
            auto grid = vntest::child<QTableView>(log, QStringLiteral("dbgEventLog"));
            QHeaderView *header = grid->horizontalHeader();
            EXPECT_EQ(header->sectionResizeMode(2), QHeaderView::Stretch);
            // Every other column as wide as its widest text (as the grid
            // shows it): the date and time ("16 Dec 2026 ...") is never cut.
            auto *model = grid->model();
            // The delegate formats values for display, so widths are measured on its text and not
            // on the raw data.
            auto *delegate = qobject_cast<QStyledItemDelegate *>(grid->itemDelegate());
            ASSERT_TRUE(delegate);
            for (int c : {0, 1, 3, 4, 5, 6}) {
                SCOPED_TRACE(c);
                int widest = 0;
                for (int r = 0; r < qMin(model->rowCount(), 100); ++r)
                    widest = qMax(widest, grid->fontMetrics().horizontalAdvance(
                                              delegate->displayText(model->index(r, c).data(), grid->locale())));
                EXPECT_GE(header->sectionSize(c), widest);
                // A column of short values must still leave room for its title.
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
            }
            // The model loads rows in blocks, and the event searched for may lie in one not yet
            // loaded.
            while (model->canFetchMore(QModelIndex()))
                model->fetchMore(QModelIndex());
            int row = 0;
            while (row < model->rowCount() && model->index(row, 2).data().toString() != longEvent)
                ++row;
            // The search ends at rowCount() when nothing matches, and this stops the callback
            // before an invalid index is read.
            ASSERT_LT(row, model->rowCount());
            EXPECT_EQ(model->index(row, 2).data(Qt::ToolTipRole).toString(), longEvent);
            click(log, "bbClose");
        },
        [] { teScHeader.ShowEventLog(0); });
}

TEST_F(EventLog, WindowCountsTheLogItselfWhenTheDatabaseKeepsNoCount)
{
    // With the counting trigger switched off the kept count goes stale; the
    // window must not show it.
    exec(QStringLiteral("ALTER TRIGGER EVENTLOG_COUNT_KEEP INACTIVE"));
    // Back on, with the count set again for the tests that follow, however
    // this test ends.
    vntest::OnScopeExit restore([] {
        // Rows added while the trigger was off were not counted, so switching it on is not enough:
        // the old count is dropped and replaced by one row whose DELTA is the present number of
        // events.
        exec(QStringLiteral("ALTER TRIGGER EVENTLOG_COUNT_KEEP ACTIVE"));
        exec(QStringLiteral("DELETE FROM EVENTLOG_COUNT"));
        exec(QStringLiteral("INSERT INTO EVENTLOG_COUNT (TX, DELTA) SELECT 0, COUNT(*) FROM EVENTLOG"));
    });
    addEvents(3);
    QString shown;
    withModal(
        [&](QWidget *log) {
            shown = vntest::child<QLabel>(log, QStringLiteral("lblRecNo"))->text();
            click(log, "bbClose");
        },
        [] { teScHeader.ShowEventLog(0); });
    EXPECT_EQ(shown, QStringLiteral("4"));   // 3 added plus "Event Log started."
}

TEST_F(EventLog, PurgeAllLeavesOnlyItsCountEvent)
{
    addEvents(5);
    QString left;
    qint64 leftRows = -1;
    inPurgeDialog([&](QWidget *purge) {
        // Nothing is selected when the dialog opens, and a purge cannot start without a choice.
        EXPECT_FALSE(vntest::child<QWidget>(purge, QStringLiteral("bbPurge"))->isEnabled());
        check(purge, "rbAll");
        messages().clear();
        click(purge, "bbPurge");
        // Both values are read before the dialog closes, because closing records more events. The
        // query for the text needs no WHERE, as one row remains.
        leftRows = rows();
        left = scalar(QStringLiteral("SELECT EVENT FROM EVENTLOG")).toString();
    });
    // 5 + "Event Log started." + "Event Log Purge Dialog opened." + "Purging all records from Event Log."
    EXPECT_EQ(leftRows, 1);
    EXPECT_EQ(left, QStringLiteral("8 records purged from Event Log."));
    EXPECT_EQ(messages().texts().front(), left);
    EXPECT_EQ(messages().entries().front().kind, vn::mkInformation);
}

TEST_F(EventLog, PurgeFirstRecordsCountsFromTheSmallestId)
{
    addEvents(10);
    // The number typed is a span of IDs, not of rows. If smallest were 100, with 102 deleted,
    // purging the first 5 would cover 100 to 104, remove four rows and leave 105 as the smallest.
    const qint64 smallest = count(QStringLiteral("SELECT MIN(ID) FROM EVENTLOG"));
    exec(QStringLiteral("DELETE FROM EVENTLOG WHERE ID = %1").arg(smallest + 2));   // a gap
    const qint64 before = lastEventId();
    inPurgeDialog([&](QWidget *purge) {
        check(purge, "rbFirstRecords");
        for (const char *bad : {"", "0"}) {
            messages().clear();
            setText(purge, "edtFirstRecordNo", QString::fromLatin1(bad));
            click(purge, "bbPurge");
            EXPECT_EQ(messages().texts(),
                      QStringList{QStringLiteral("Number of first records to be purged cannot be blank or zero!")});
            EXPECT_EQ(purge->focusWidget()->objectName(), QStringLiteral("edtFirstRecordNo"));
        }
        // Neither refused value removed anything: the four rows below smallest + 5 are still
        // there.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE ID < %1").arg(smallest + 5)), 4);
        messages().clear();
        setText(purge, "edtFirstRecordNo", QStringLiteral("5"));
        click(purge, "bbPurge");
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("First 4 records purged from Event Log.")});
        EXPECT_EQ(count(QStringLiteral("SELECT MIN(ID) FROM EVENTLOG")), smallest + 5);
    });
    const QStringList events = eventsAfter(before);
    // The event before the purge names the number asked for, the one after it the number removed.
    EXPECT_TRUE(events.contains(QStringLiteral("Purging first 5 records from Event Log.")));
    EXPECT_TRUE(events.contains(QStringLiteral("First 4 records purged from Event Log.")));
    EXPECT_TRUE(events.contains(QStringLiteral("Event Log Purge Dialog closed.")));
}

TEST_F(EventLog, PurgeByDatesTakesWholeDays)
{
    // The times sit at the edges of days: one second before midnight, midnight itself, an evening,
    // and one second past midnight. A purge that took the start of the last day as its end would
    // miss the rows at 18:30.
    addEvents(2, QStringLiteral("2026-03-09 23:59:59"));
    addEvents(3, QStringLiteral("2026-03-10 00:00:00"));
    addEvents(4, QStringLiteral("2026-03-11 18:30:00"));
    addEvents(1, QStringLiteral("2026-03-12 00:00:01"));
    const qint64 before = lastEventId();
    inPurgeDialog([&](QWidget *purge) {
        check(purge, "rbDates");
        // From after To is refused.
        messages().clear();
        setDates(purge, {2026, 3, 11}, {2026, 3, 10});
        click(purge, "bbPurge");
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Date From must be earlier than Date To!")});
        EXPECT_EQ(purge->focusWidget()->objectName(), QStringLiteral("dtpFrom"));
        // Purging records events of its own, so the rows are counted by their prefix; 2 + 3 + 4 +
        // 1 make the 10.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT STARTING WITH 'old'")), 10);
        // Changing From moves To along.
        vntest::child<QDateEdit>(purge, QStringLiteral("dtpFrom"))->setDate({2026, 3, 1});
        EXPECT_EQ(vntest::child<QDateEdit>(purge, QStringLiteral("dtpTo"))->date(), QDate(2026, 3, 1));
        // One whole day, then a range of two.
        messages().clear();
        setDates(purge, {2026, 3, 11}, {2026, 3, 11});
        click(purge, "bbPurge");
        EXPECT_EQ(messages().texts(),
                  QStringList{QStringLiteral("4 records from 2026.03.11 to 2026.03.11 purged from Event Log.")});
        // The 2 rows of the 9th and the 3 of the 10th go, which makes the 5 in the event below;
        // the row of the 12th is the one left.
        setDates(purge, {2026, 3, 9}, {2026, 3, 10});
        click(purge, "bbPurge");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT STARTING WITH 'old'")), 1);
    });
    EXPECT_TRUE(eventsAfter(before).contains(QStringLiteral("Purging records from 2026.03.09 to 2026.03.10 fom Event Log.")));
    EXPECT_TRUE(eventsAfter(before).contains(QStringLiteral("5 records from 2026.03.09 to 2026.03.10 purged from Event Log.")));
}

TEST_F(EventLog, PurgeDialogTitleBarCloseRecordsNothing)
{
    const qint64 before = lastEventId();
    withModal(
        [&](QWidget *log) {
            // inPurgeDialog is no use here, as it presses bbClose. Closing by the title bar
            // records no closing event for the purge dialog, while the log window still records
            // its own.
            vntest::onNextModal([&](QWidget *purge) { purge->close(); });
            click(log, "bbPurge");
            click(log, "bbClose");
        },
        [] { teScHeader.ShowEventLog(0); });
    EXPECT_EQ(eventsAfter(before), (QStringList{QStringLiteral("Event Log started."),
                                                QStringLiteral("Event Log Purge Dialog opened."),
                                                QStringLiteral("Event Log closed.")}));
}

TEST_F(EventLog, SettingsDialogStoresTheChoice)
{
    auto setting = [] {
        QString v;
        teDaHeader.GetSettingValue(0, QStringLiteral("EVENTLOG_RECORDS_EXPIRY_MONTHS"), false, &v);
        return v;
    };
    // Unlike inPurgeDialog, this presses no button in the inner dialog: act has to end it with
    // bbOK or bbCancel.
    auto inSettings = [&](const std::function<void(QWidget *)> &act) {
        withModal(
            [&](QWidget *log) {
                vntest::onNextModal(act);
                click(log, "bbSetting");
                click(log, "bbClose");
            },
            [] { teScHeader.ShowEventLog(0); });
    };
    // The value -1 means no automatic purge; the dialog must show it as rbnNoPurge with the months
    // box disabled.
    teDaHeader.SetSettingValue(0, QStringLiteral("EVENTLOG_RECORDS_EXPIRY_MONTHS"), QStringLiteral("-1"), false);
    inSettings([&](QWidget *dlg) {
        EXPECT_TRUE(vntest::child<QRadioButton>(dlg, QStringLiteral("rbnNoPurge"))->isChecked());
        EXPECT_FALSE(vntest::child<QLineEdit>(dlg, QStringLiteral("edtMonths"))->isEnabled());
        check(dlg, "rbnPurgeMonths");
        EXPECT_TRUE(vntest::child<QLineEdit>(dlg, QStringLiteral("edtMonths"))->isEnabled());
        setText(dlg, "edtMonths", QStringLiteral("7"));
        click(dlg, "bbOK");
    });
    EXPECT_EQ(setting(), QStringLiteral("7"));
    // Cancel must drop the changed choice, so the 7 remains; the last round makes the same choice
    // with OK and stores -1.
    inSettings([&](QWidget *dlg) {
        EXPECT_EQ(text(dlg, "edtMonths"), QStringLiteral("7"));
        check(dlg, "rbnNoPurge");
        click(dlg, "bbCancel");
    });
    EXPECT_EQ(setting(), QStringLiteral("7"));
    inSettings([&](QWidget *dlg) {
        check(dlg, "rbnNoPurge");
        click(dlg, "bbOK");
    });
    EXPECT_EQ(setting(), QStringLiteral("-1"));
}

TEST_F(EventLog, AutomaticPurgeAtLogin)
{
    // Each case starts with one event three years old, one a week old and one of today, and
    // oldLeft counts the first two. With 0 months both go; with 12 the cut lies between them and
    // one stays. A refused value keeps both and records an event of type 3.
    struct Case { const char *months; qint64 oldLeft; bool failureEvent; } cases[] = {
        {"-1", 2, false},   // no automatic purge
        {"0", 0, false},    // everything before today
        {"12", 1, false},   // calendar months back from today
        {"2.5", 2, true},   // not a whole number: nothing purged, recorded
        {"-4", 2, true},    // a negative count would purge the future: refused
    };
    const QString longAgo = QDate::currentDate().addYears(-3).toString(QStringLiteral("yyyy-MM-dd"));
    const QString lastWeek = QDate::currentDate().addDays(-7).toString(QStringLiteral("yyyy-MM-dd"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.months);
        exec(QStringLiteral("DELETE FROM EVENTLOG"));
        addEvents(1, longAgo);
        addEvents(1, lastWeek);
        addEvents(1);   // today
        teDaHeader.SetSettingValue(0, QStringLiteral("EVENTLOG_RECORDS_EXPIRY_MONTHS"), QString::fromLatin1(c.months), false);
        // The login is cancelled, yet the purge is expected to have run: it does not wait for a
        // successful login.
        withModal([&](QWidget *dlg) { click(dlg, "bbCancel"); }, [] { EXPECT_FALSE(teScHeader.ShowLogin(0)); });
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT STARTING WITH 'old'")), c.oldLeft);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT = 'e0'")), 1);
        // The rows added above have type 1, so they cannot be mistaken for the failure event.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENTLOG WHERE EVENT_TYPE = 3")), c.failureEvent ? 1 : 0);
    }
}
