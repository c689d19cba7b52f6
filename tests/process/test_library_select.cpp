// SelectEquipment with the real selection dialog (simulated instrument list).
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <memory>

#include "engine_env.h"
#include "modal.h"

using namespace enginetest;
using vn::process::TdmScriptExecutor;

namespace {

// What one selection dialog showed.
struct Seen {
    // Collected inside the modal handler, because the dialog's widgets may no longer exist when
    // the test makes its checks.
    QString caption, label, message;
    QStringList items;
};

// Answers the coming selection dialogs in order: an address to choose and
// confirm, or -1 to cancel.
void answerDialogs(std::shared_ptr<std::vector<Seen>> seen, QList<int> answers)
{
    // Ends the recursion: once the answers are used up, no further handler is registered.
    if (answers.isEmpty())
        return;
    const int address = answers.takeFirst();
    // The captures are copies because the handler runs after this function has returned. The
    // shared pointer keeps the vector alive until then.
    vntest::onNextModal([seen, answers, address](QWidget *w) {
        Seen s;
        s.caption = w->windowTitle();
        s.label = w->findChild<QLabel *>(QStringLiteral("Label2"))->text();
        s.message = w->findChild<QLabel *>(QStringLiteral("lblMsg"))->text();
        auto *combo = w->findChild<QComboBox *>(QStringLiteral("cbxEquipment"));
        for (int i = 0; i < combo->count(); ++i)
            s.items << combo->itemText(i);
        seen->push_back(s);
        // The handler for the next dialog must be in place before the click below, since closing
        // this dialog lets the script go on and open the next one.
        answerDialogs(seen, answers);
        if (address < 0) {
            w->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
            return;
        }
        // The entry is found by the address stored as its item data, not by its position in the
        // list.
        combo->setCurrentIndex(combo->findData(address));
        w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
}

} // namespace

class LibrarySelect : public ScriptTest {};

// Three calls open only two dialogs. The answers 2 and 3 go to the first and third call, while the
// second takes the address remembered for the unit under test.
TEST_F(LibrarySelect, DutIsAskedOnceAndRemembered)
{
    auto seen = std::make_shared<std::vector<Seen>>();
    answerDialogs(seen, {2, 3});
    ASSERT_TRUE(run(TdmScriptExecutor::kPascal, QStringLiteral(
        "var a, b, c: Integer;\n"
        "begin\n"
        "  a := SelectEquipment('Select the unit under test.', True);\n"
        "  b := SelectEquipment('Again?', True);\n"
        "  c := SelectEquipment('Select the counter.');\n"
        "  SaveResult(Split(IntToStr(a) + ',' + IntToStr(b) + ',' + IntToStr(c)), True);\n"
        "end.\n")));
    EXPECT_EQ(sink.results, QStringList{QStringLiteral("2, 2, 3")});
    ASSERT_EQ(seen->size(), 2u);   // the second DUT call asked nothing
    EXPECT_EQ((*seen)[0].caption, QStringLiteral("Select DUT"));
    EXPECT_EQ((*seen)[0].label, QStringLiteral("Select DUT"));
    EXPECT_EQ((*seen)[0].message, QStringLiteral("Select the unit under test."));
    EXPECT_EQ((*seen)[0].items, (QStringList{QStringLiteral("1 - Simulated Equipment 1"),
                                             QStringLiteral("2 - Simulated Equipment 2"),
                                             QStringLiteral("3 - Simulated Equipment 3")}));
    EXPECT_EQ((*seen)[1].caption, QStringLiteral("Select Equipment"));
    EXPECT_EQ((*seen)[1].label, QStringLiteral("Select Equipment:"));
    // Choosing 3 without the True argument leaves the remembered address at 2.
    EXPECT_EQ(ex.DutAddress, 2);
    // The call that opened no dialog still reports its selection.
    EXPECT_EQ(sink.texts(), (QStringList{QStringLiteral("Equipment 2 selected"), QStringLiteral("Equipment 2 selected"),
                                         QStringLiteral("Equipment 3 selected")}));
}

TEST_F(LibrarySelect, CancelTerminatesWithMinusOne)
{
    auto seen = std::make_shared<std::vector<Seen>>();
    answerDialogs(seen, {-1});
    // Termination lets the running assignment finish and stops before the next statement, so the
    // variable ends as -1 and not 99.
    ASSERT_TRUE(run(TdmScriptExecutor::kCpp, QStringLiteral(
        "int a;\n"
        "{\n"
        "  a = SelectEquipment(\"Select the unit under test.\", true);\n"
        "  a = 99;\n"
        "}\n")));
    vnscript::Value a;
    ex.fsScript().getGlobal("a", a);
    EXPECT_EQ(a.toInt(), -1);
    EXPECT_EQ(ex.DutAddress, -1);
    EXPECT_EQ(sink.texts(), QStringList{QStringLiteral("Equipment -1 selected")});
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Execution terminated!")});
}
