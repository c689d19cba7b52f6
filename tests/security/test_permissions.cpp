// Feature access checks and the permission manager window.
#include "test_module_fixture.h"

#include <QListWidget>
#include <QTreeWidget>

using namespace sctest;

namespace {
// A small tree with explicit IDs, so that ';9001;9005' and the children of
// the sibling 90055 (';9001;90055') differ only after the common prefix.
//   9001 top
//     9005          9100 (;9001;9005)   9101 (;9001;9005;9100)
//     90055         9200 (;9001;90055)
//   9300 top, no children
class Permissions : public SecurityDb {
protected:
    // Runs once for the whole suite and hides the base class's static of the same name, so the
    // base has to be called by hand, and before the inserts. The levels 901 to 903 and the two
    // accounts stay in place for all tests here; the features are rebuilt by SetUp.
    static void SetUpTestSuite()
    {
        SecurityDb::SetUpTestSuite();
        exec(QStringLiteral("INSERT INTO USER_LEVEL (ID, NAME) VALUES (901, 'Lab Head')"));
        exec(QStringLiteral("INSERT INTO USER_LEVEL (ID, NAME) VALUES (902, 'Lab Staff')"));
        exec(QStringLiteral("INSERT INTO USER_LEVEL (ID, NAME) VALUES (903, 'Lab Guest')"));
        addUser(QStringLiteral("head"), QStringLiteral("Head1"), 901);
        addUser(QStringLiteral("staff"), QStringLiteral("Staff1"), 902);
    }
    void SetUp() override
    {
        SecurityDb::SetUp();
        // Tests overwrite the level lists, so the fixed IDs are removed and inserted afresh each
        // time. ApplyToSubsFollowsThePathRules relies on this when it calls SetUp again between
        // its cases.
        exec(QStringLiteral("DELETE FROM FEATURE WHERE ID >= 9000"));
        // PARENT_HIERARCHY holds the path of a feature's ancestors without its own ID, and NULL
        // for a top feature. In the levels column a null pointer becomes SQL NULL and "" becomes
        // empty text, two states the access check has to refuse alike.
        const struct { int id; const char *code, *hierarchy, *levels; } rows[] = {
            {9001, "T_TOP", nullptr, "901"},         {9005, "T_CHILD", ";9001", "901;902"},
            {90055, "T_SIBLING", ";9001", "903"},    {9100, "T_GRAND", ";9001;9005", nullptr},
            {9101, "T_GREAT", ";9001;9005;9100", ""}, {9200, "T_NEPHEW", ";9001;90055", "903"},
            {9300, "T_LONE", nullptr, "902"},         {9400, "T_DUP", nullptr, "902"},
            {9401, "T_DUP", nullptr, "901"},
        };
        for (const auto &r : rows) {
            // Gives either the word NULL or a quoted literal. It does no escaping, so table texts
            // must not contain a quote. For 9005 the statement ends in VALUES (9005, 'T_CHILD',
            // 'T_CHILD', ';9001', '901;902'), which makes the display name equal to the code.
            auto lit = [](const char *v) { return v ? QStringLiteral("'%1'").arg(QLatin1String(v)) : QStringLiteral("NULL"); };
            exec(QStringLiteral("INSERT INTO FEATURE (ID, FEATURE_CODE, DISPLAY_NAME, PARENT_HIERARCHY, USER_LEVEL_IDS) "
                                "VALUES (%1, '%2', '%2', %3, %4)")
                     .arg(r.id).arg(QLatin1String(r.code), lit(r.hierarchy), lit(r.levels)));
        }
        // Must come last, so that message counts in a test start from zero, also when SetUp is
        // called again in the middle of one.
        messages().clear();
    }
    static QString levels(int id)
    {
        // NULL is returned as a visible marker because toString() would turn it into empty text,
        // and tests could then not tell a missing list from an emptied one.
        const QVariant v = scalar(QStringLiteral("SELECT USER_LEVEL_IDS FROM FEATURE WHERE ID = %1").arg(id));
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    static QTreeWidgetItem *node(QWidget *frm, qint64 id)
    {
        // Walks the items at all depths and compares the feature ID kept under UserRole in column
        // 0. The result is null when no item carries the ID, so callers that go on to use it check
        // first or rely on the rows of SetUp.
        auto tree = vntest::child<QTreeWidget>(frm, QStringLiteral("tvFeature"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toLongLong() == id)
                return *it;
        return nullptr;
    }
    static void selectNode(QWidget *frm, qint64 id)
    {
        auto n = node(frm, id);
        // A failed ASSERT leaves just this helper; the calling test continues with the previous
        // selection.
        ASSERT_TRUE(n) << id;
        vntest::child<QTreeWidget>(frm, QStringLiteral("tvFeature"))->setCurrentItem(n);
    }
    static void selectLevels(QWidget *frm, const char *list, const QList<int> &ids)
    {
        auto lb = vntest::child<QListWidget>(frm, QString::fromLatin1(list));
        ASSERT_TRUE(lb);
        // The old selection is dropped first, so afterwards exactly the given IDs that occur in
        // the list are selected. The order of ids has no effect, and an ID that is not in the list
        // is passed over.
        lb->clearSelection();
        for (int i = 0; i < lb->count(); ++i)
            if (ids.contains(lb->item(i)->data(Qt::UserRole).toInt()))
                lb->item(i)->setSelected(true);
    }
    static QStringList listed(QWidget *frm, const char *list)
    {
        QStringList out;
        auto lb = vntest::child<QListWidget>(frm, QString::fromLatin1(list));
        // Texts come out in display order, which lets tests check the order as well. A missing
        // list widget yields an empty result instead of a crash.
        for (int i = 0; lb && i < lb->count(); ++i)
            out << lb->item(i)->text();
        return out;
    }
    // Opens the permission manager, runs `act` in it, closes it with Close.
    static void inManager(const std::function<void(QWidget *)> &act)
    {
        withModal(
            [&](QWidget *frm) {
                act(frm);
                // Still reached when an ASSERT inside act fails, because that returns from act
                // alone. The modal window is therefore closed and the test can end.
                click(frm, "bbClose");
            },
            [] { teScHeader.ShowPermission(0); });
    }
};
} // namespace

TEST_F(Permissions, CheckWithoutLoginWarnsEveryTime)
{
    // The login state lives in the shared teScHeader and outlasts a test, so it is put into a
    // known state here.
    teScHeader.Logout();
    EXPECT_FALSE(teScHeader.CheckFeatureAccess(QStringLiteral("T_TOP")));
    EXPECT_FALSE(teScHeader.CheckFeatureAccess(QStringLiteral("T_TOP")));
    // QStringList(2, text) is a list of two equal texts: one warning for each of the two calls,
    // with no suppression of the repeat.
    EXPECT_EQ(messages().texts(),
              QStringList(2, QStringLiteral("You must be logged in to get the access to the features!")));
}

TEST_F(Permissions, CheckReadsTheFeaturesOwnListEveryTime)
{
    // This account holds level 902, and the expected results below follow from that one number.
    loginAs(QStringLiteral("staff"), QStringLiteral("Staff1"));
    // Drops whatever the login itself reported, so that the later check for no messages concerns
    // the access checks alone.
    messages().clear();
    struct Case { const char *code; bool granted; } cases[] = {
        {"T_TOP", false},     // 901 only; the children's lists do not matter
        {"T_CHILD", true},    // 902 listed, whatever the parent holds
        {"T_GRAND", false},   // null list
        {"T_GREAT", false},   // empty list
        {"T_DUP", true},      // the first row (ID 9400) decides
        {"NO_SUCH_CODE", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(teScHeader.CheckFeatureAccess(QString::fromLatin1(c.code)), c.granted) << c.code;
    // A refusal is silent once somebody is logged in, even for an unknown code; the warning
    // belongs to the missing login.
    EXPECT_TRUE(messages().entries().empty());
    // Nothing is cached: a changed list counts at the next call.
    exec(QStringLiteral("UPDATE FEATURE SET USER_LEVEL_IDS = '901' WHERE ID = 9005"));
    EXPECT_FALSE(teScHeader.CheckFeatureAccess(QStringLiteral("T_CHILD")));
    // Ends the login so that it does not carry over into the tests that follow.
    teScHeader.Logout();
}

TEST_F(Permissions, TreeFollowsParentHierarchyAndRecordsItsEvents)
{
    // Taken before the window opens, so that eventsAfter() returns the opening event too.
    const qint64 before = lastEventId();
    inManager([&](QWidget *frm) {
        auto top = node(frm, 9001);
        ASSERT_TRUE(top);
        EXPECT_EQ(top->parent(), nullptr);
        EXPECT_EQ(node(frm, 9005)->parent(), top);
        EXPECT_EQ(node(frm, 90055)->parent(), top);
        EXPECT_EQ(node(frm, 9100)->parent(), node(frm, 9005));
        EXPECT_EQ(node(frm, 9101)->parent(), node(frm, 9100));
        EXPECT_EQ(node(frm, 9200)->parent(), node(frm, 90055));
        EXPECT_EQ(node(frm, 9300)->parent(), nullptr);
        // Applying a list to sub-features needs a selected feature, so the button starts disabled
        // and is expected to be enabled after the first selection.
        EXPECT_FALSE(vntest::child<QWidget>(frm, QStringLiteral("bbInherit"))->isEnabled());
        EXPECT_TRUE(listed(frm, "lbAllLevel").contains(QStringLiteral("Lab Guest")));

        // Selecting a node opens it (expanded icon) and lists its levels.
        const QIcon closedIcon = node(frm, 9005)->icon(0);
        selectNode(frm, 9005);
        EXPECT_TRUE(node(frm, 9005)->isExpanded());
        // QIcon has no comparison operator, so the cache key stands in for identity: copies of one
        // icon share it. The key has to differ while the node is open and return to the first
        // value once it closes.
        EXPECT_NE(node(frm, 9005)->icon(0).cacheKey(), closedIcon.cacheKey());
        EXPECT_EQ(listed(frm, "lbPermitLevel"), (QStringList{QStringLiteral("Lab Head"), QStringLiteral("Lab Staff")}));
        EXPECT_TRUE(vntest::child<QWidget>(frm, QStringLiteral("bbInherit"))->isEnabled());
        selectNode(frm, 9300);
        EXPECT_FALSE(node(frm, 9005)->isExpanded());   // the node left closes
        EXPECT_EQ(node(frm, 9005)->icon(0).cacheKey(), closedIcon.cacheKey());
    });
    EXPECT_EQ(eventsAfter(before), (QStringList{QStringLiteral("Permission started."), QStringLiteral("Permission closed.")}));
}

TEST_F(Permissions, AddAppendsNewLevelsOnceAndRemoveKeepsTheRest)
{
    const qint64 before = lastEventId();
    inManager([&](QWidget *frm) {
        // Without a selected feature Add and Remove change nothing.
        selectLevels(frm, "lbAllLevel", {903});
        // With no feature selected there is no list to extend. The unchanged 9300 and the event
        // list at the end, which has no entry for this click, both show that nothing was written.
        click(frm, "bbAdd");
        EXPECT_EQ(levels(9300), QStringLiteral("902"));

        selectNode(frm, 9300);
        selectLevels(frm, "lbAllLevel", {903, 901, 902});   // 902 already permitted
        click(frm, "bbAdd");
        // The stored 902 stays in front, the selected 902 is skipped, and 901 and 903 follow in
        // the order of the level list, not in the order 903, 901 passed to selectLevels.
        EXPECT_EQ(levels(9300), QStringLiteral("902;901;903"));   // new ones in list order, no duplicate
        EXPECT_EQ(listed(frm, "lbPermitLevel"),
                  (QStringList{QStringLiteral("Lab Staff"), QStringLiteral("Lab Head"), QStringLiteral("Lab Guest")}));
        EXPECT_FALSE(vntest::child<QWidget>(frm, QStringLiteral("bbAdd"))->isEnabled());

        selectLevels(frm, "lbPermitLevel", {901});
        click(frm, "bbRemove");
        EXPECT_EQ(levels(9300), QStringLiteral("902;903"));
        selectLevels(frm, "lbPermitLevel", {902, 903});
        click(frm, "bbRemove");
        // Removing the last levels leaves empty text in the column and not NULL, for which
        // levels() would return its marker.
        EXPECT_EQ(levels(9300), QString());
        EXPECT_TRUE(listed(frm, "lbPermitLevel").isEmpty());
    });
    // Each change is recorded with the feature and the levels it concerned.
    const QString feature = scalar(QStringLiteral("SELECT DISPLAY_NAME FROM FEATURE WHERE ID = 9300")).toString();
    const QString change = QStringLiteral("Permission of '") + feature + QStringLiteral("' changed: ");
    // The first change names two levels although three were selected, because 902 was permitted
    // already. Removed levels are named in the order in which the list shows them.
    EXPECT_EQ(eventsAfter(before), (QStringList{QStringLiteral("Permission started."),
                                                change + QStringLiteral("levels added: Lab Head, Lab Guest."),
                                                change + QStringLiteral("levels removed: Lab Head."),
                                                change + QStringLiteral("levels removed: Lab Staff, Lab Guest."),
                                                QStringLiteral("Permission closed.")}));
}

TEST_F(Permissions, ApplyToSubsFollowsThePathRules)
{
    struct Case {
        int feature;
        int answer;
        QList<int> changed;   // features that get the selected feature's list
    } cases[] = {
        {9005, vn::mrYes, {9100, 9101}},                  // not the sibling 90055 nor its child 9200
        {9001, vn::mrYes, {9005, 90055, 9100, 9101, 9200}},
        {9005, vn::mrNo, {}},
        {9300, vn::mrYes, {}},
    };
    // The two T_DUP rows are left out; they are separate top features and serve the access check
    // only.
    const QList<int> all{9001, 9005, 90055, 9100, 9101, 9200, 9300};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.feature);
        // A Yes answer overwrites the lists of the sub-features, so each case needs the original
        // rows back.
        SetUp();
        QMap<int, QString> before;
        for (int id : all)
            before[id] = levels(id);
        const qint64 firstEvent = lastEventId();
        // The answer has to be waiting before the click, since the question is asked while the
        // modal window is running.
        messages().queueAnswer(c.answer);
        inManager([&](QWidget *frm) {
            selectNode(frm, c.feature);
            click(frm, "bbInherit");
        });
        // The question appears in every case, also for 9300, which has no sub-features.
        ASSERT_EQ(messages().entries().size(), 1u);
        EXPECT_EQ(messages().entries().front().kind, vn::mkConfirmation);
        const QString name = scalar(QStringLiteral("SELECT DISPLAY_NAME FROM FEATURE WHERE ID = %1").arg(c.feature)).toString();
        EXPECT_EQ(messages().texts().front(),
                  QStringLiteral("Are you sure you want to apply the permission setting of the Feature '%1' to all "
                                 "its Sub-Features?").arg(name));
        for (int id : all) {
            // With 9005 and Yes, 9100 goes from NULL and 9101 from empty text to "901;902", while
            // 9200 keeps "903" because its path ';9001;90055' merely begins with the same
            // characters. With No, each feature keeps its own list.
            const QString expected = c.changed.contains(id) ? before[c.feature] : before[id];
            EXPECT_EQ(levels(id), expected) << id;
        }
        QStringList events{QStringLiteral("Permission started."), QStringLiteral("Permission closed.")};
        if (c.answer == vn::mrYes) {
            QStringList permitted;
            // Turns the stored IDs into the names used in the event text: "901;902" becomes Lab
            // Head, Lab Staff.
            for (const QString &id : before[c.feature].split(QLatin1Char(';'), Qt::SkipEmptyParts))
                permitted << scalar(QStringLiteral("SELECT NAME FROM USER_LEVEL WHERE ID = ") + id).toString();
            // Index 1 puts the change between the opening and the closing event. It is expected
            // for 9300 as well, although no other row changes there.
            events.insert(1, QStringLiteral("Permission of '%1' changed: applied to its sub-features, permitted "
                                            "levels: %2.")
                                 .arg(name, permitted.isEmpty() ? QStringLiteral("none")
                                                                : permitted.join(QStringLiteral(", "))));
        }
        EXPECT_EQ(eventsAfter(firstEvent), events);
    }
}

TEST_F(Permissions, WindowBelongsToTheOwnerWindow)
{
    QWidget host;
    host.show();
    QWidget *parent = nullptr;
    withModal(
        [&](QWidget *frm) {
            // Read while the window is open and kept outside the lambda, as the window need not
            // exist any more after Close.
            parent = frm->parentWidget();
            click(frm, "bbClose");
        },
        [&] { teScHeader.ShowPermission(host.winId()); });
    EXPECT_EQ(parent, &host);
}
