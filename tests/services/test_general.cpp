// teGeneral through its binding unit: messages, list texts, the alphanumeric
// check and the settings file.
#include "bind/teGnHeader.h"
#include "vn/messages.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Binds the library once per suite and sends its messages to a recorder, so no test waits for a
// click. `scoped` holds the address of `messages` and is declared after it, so it is destroyed
// first and never refers to a dead recorder.
class General : public ::testing::Test {
protected:
    // GoogleTest calls this once per suite, and GeneralSettings inherits it, so a full run calls
    // bind() twice on the same binding object.
    static void SetUpTestSuite() { teGnHeader.binding.bind(); }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test calls through an
        // entry that was not found; the missing names are printed.
        ASSERT_TRUE(teGnHeader.binding.loaded());
        ASSERT_TRUE(teGnHeader.binding.missingEntries().isEmpty())
            << teGnHeader.binding.missingEntries().join(", ").toStdString();
    }
    vn::RecordingPresenter messages;
    vn::ScopedPresenter scoped{&messages};
};

TEST_F(General, ShowMsgPassesKindAndButtonsAndReturnsThePressedButton)
{
    // `answer` is the button the recorder is told to press and `expected` is what ShowMsg returns.
    // The recorded fields hold what reaches the presenter, which differs from the input in the
    // last row: kind 42 with set 0 arrives as mkInformation with buttons 4.
    struct Case { int kind, buttons, answer, expected, recordedKind, recordedButtons; };
    const Case cases[] = {
        {vn::mkWarning, vn::mbOK, vn::mrOk, vn::mrOk, vn::mkWarning, 4},
        {vn::mkConfirmation, vn::mbYes | vn::mbNo, vn::mrNo, vn::mrNo, vn::mkConfirmation, 3},
        {vn::mkConfirmation, 11, vn::mrCancel, vn::mrCancel, vn::mkConfirmation, 11},
        {vn::mkError, 80, vn::mrIgnore, vn::mrIgnore, vn::mkError, 80},
        {vn::mkInformation, 12, vn::mrNone, vn::mrOk, vn::mkInformation, 12},  // unanswered: default button
        {42, 0, vn::mrNone, vn::mrOk, vn::mkInformation, 4},                   // nonsense kind and set
    };
    for (const Case &c : cases) {
        // Without this the entries of earlier rows would add up and the size check below would
        // fail from the second row on.
        messages.clear();
        // For mrNone nothing is queued, so the recorder has to fall back to a default button; both
        // such rows expect mrOk.
        if (c.answer != vn::mrNone)
            messages.queueAnswer(c.answer);
        // The doubled backslash puts a backslash and the letter n into the text, not a line break,
        // and the recorded text must still hold both characters.
        EXPECT_EQ(teGnHeader.ShowMsg("Question?\\nSecond line", c.kind, c.buttons, 0), c.expected);
        ASSERT_EQ(messages.entries().size(), 1u);
        EXPECT_EQ(messages.entries()[0].text, "Question?\\nSecond line");
        EXPECT_EQ(messages.entries()[0].kind, c.recordedKind);
        EXPECT_EQ(messages.entries()[0].buttons, c.recordedButtons);
    }
}

TEST_F(General, CheckAlphaNumAcceptsOnlyLettersAndDigits)
{
    // The empty text counts as valid because it holds no forbidden character, so a caller that
    // needs a value has to test for emptiness itself.
    const std::pair<const char *, bool> cases[] = {
        {"abc123", true}, {"ABC", true}, {"2024", true}, {"", true},
        {"abc 123", false}, {"pass-word", false}, {"x'y", false}, {"semi;colon", false}, {"tab\t", false},
    };
    for (const auto &[text, ok] : cases)
        EXPECT_EQ(teGnHeader.CheckAlphaNum(QString::fromUtf8(text)), ok) << text;
}

TEST_F(General, IntegerListsRoundTripExactly)
{
    // The smallest int is written as a subtraction because 2147483648 without its sign does not
    // fit an int.
    const QList<QList<int>> lists = {
        {}, {1}, {3, 1, 7}, {-1, 0, 5, -42}, {2147483647, -2147483647 - 1}, {4, 4, 4},
    };
    for (QChar sep : {QChar(';'), QChar(','), QChar('|'), QChar(' ')})
        for (const QList<int> &l : lists) {
            // GetArrayInt is not told the separator, so it has to find the numbers whichever of
            // the four was used. {3, 1, 7} with '|' must come back as the same three numbers in
            // the same order.
            const QString text = teGnHeader.SerializeArrayInt(l, sep);
            EXPECT_EQ(teGnHeader.GetArrayInt(text), l) << text.toStdString();
        }
    EXPECT_EQ(teGnHeader.SerializeArrayInt({1, 2, 4}, ';'), "1;2;4");   // the FEATURE.USER_LEVEL_IDS form
    EXPECT_EQ(teGnHeader.SerializeArrayInt({}, ';'), "");
    EXPECT_TRUE(teGnHeader.GetArrayInt("").isEmpty());
    // A separator that would be read as part of a number is replaced.
    EXPECT_EQ(teGnHeader.GetArrayInt(teGnHeader.SerializeArrayInt({-1, -2}, '-')), (QList<int>{-1, -2}));
    // Malformed texts give what numbers they hold, never a crash.
    EXPECT_EQ(teGnHeader.GetArrayInt(";;7;x;-;99999999999;8"), (QList<int>{7, 8}));
}

TEST_F(General, TextListsJoinInOrder)
{
    EXPECT_EQ(teGnHeader.SerializeArrayStr({"OPT1", "OPT2", "OPT3"}, ','), "OPT1,OPT2,OPT3");
    EXPECT_EQ(teGnHeader.SerializeArrayStr({}, ','), "");
    // The empty field between the two commas is kept, so the result has four items and later
    // positions do not shift.
    EXPECT_EQ(teGnHeader.GetArrayStr("a,b,,c", ','), (QStringList{"a", "b", "", "c"}));
}

TEST_F(General, UncalledEntriesExistAndDoNoHarm)
{
    QStringList s{"a", "b"};
    // Index 5 lies beyond the two items and changes nothing; index 0 then removes "a" from the
    // caller's own list and leaves "b".
    teGnHeader.RemoveArrayItemStr(s, 5);
    teGnHeader.RemoveArrayItemStr(s, 0);
    EXPECT_EQ(s, QStringList{"b"});
    QList<int> i{1};
    // A negative index is ignored just like one past the end.
    teGnHeader.RemoveArrayItemInt(i, -1);
    EXPECT_EQ(i.size(), 1);
    QList<double> d{1.5, 2.5};
    teGnHeader.RemoveArrayItemDbl(d, 1);
    EXPECT_EQ(d, QList<double>{1.5});
    teGnHeader.AddLog("trace", "");
    teGnHeader.AddLog("trace", "engine");
    EXPECT_EQ(teGnHeader.VerboseAmount(), 0);
    // The log calls above, with and without a second text, must not show a message.
    EXPECT_TRUE(messages.entries().empty());
}

// Gives each test its own settings file: a bare "vantrel.ini" is looked up through VANTREL_INI,
// which points into a temporary folder that is removed with the fixture.
class GeneralSettings : public General {
protected:
    void SetUp() override
    {
        General::SetUp();
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath("vantrel.ini");
        qputenv("VANTREL_INI", ini.toUtf8());
    }
    // The environment belongs to the whole process, so the path must not stay behind for later
    // tests.
    void TearDown() override { qunsetenv("VANTREL_INI"); }
    void write(const QByteArray &text)
    {
        QFile f(ini);
        // WriteOnly empties an existing file first. The text is on disk once the function returns,
        // because the QFile closes as it goes out of scope.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read()
    {
        QFile f(ini);
        // A file that cannot be opened reads as empty, so the content checks fail instead of the
        // helper.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QString ini;
};

TEST_F(GeneralSettings, MissingFileGivesDefaultsAndWritingCreatesIt)
{
    EXPECT_EQ(teGnHeader.GetInitSettingStr("GENERAL", "DBPATH", "vantrel.ini", "vantrel.gdb"), "vantrel.gdb");
    teGnHeader.SetInitSettingStr("GENERAL", "DBPATH", "demo/vantrel.fdb", "vantrel.ini");
    // The default "x" differs from the stored value, so the result must come from the file, and
    // the lower-case names show that case is ignored.
    EXPECT_EQ(teGnHeader.GetInitSettingStr("general", "dbpath", "vantrel.ini", "x"), "demo/vantrel.fdb");
    EXPECT_TRUE(QFile::exists(ini));
}

TEST_F(GeneralSettings, ReadsCaseInsensitivelyAndKeepsOtherContent)
{
    write("; site settings\n[General]\nDbPath=lab.gdb\n# a note of the lab\n[OTHER]\nKEEP=me\n");
    EXPECT_EQ(teGnHeader.GetInitSettingStr("GENERAL", "DBPATH", "vantrel.ini", ""), "lab.gdb");
    EXPECT_EQ(teGnHeader.GetInitSettingStr("GENERAL", "SERVERNAME", "vantrel.ini", "none"), "none");
    EXPECT_EQ(teGnHeader.GetInitSettingStr("MISSING", "DBPATH", "vantrel.ini", "dflt"), "dflt");
    teGnHeader.SetInitSettingStr("GENERAL", "SERVERNAME", "labserver", "vantrel.ini");
    // The value holds backslashes and a semicolon; it must come back whole, with no escape applied
    // and nothing cut off as a comment.
    teGnHeader.SetInitSettingStr("general", "DBPATH", "C:\\data\\lab.gdb;x", "vantrel.ini");
    EXPECT_EQ(teGnHeader.GetInitSettingStr("GENERAL", "DBPATH", "vantrel.ini", ""), "C:\\data\\lab.gdb;x");
    EXPECT_EQ(teGnHeader.GetInitSettingStr("GENERAL", "SERVERNAME", "vantrel.ini", ""), "labserver");
    // Reads the raw file, since comments and foreign sections are not visible through the getters.
    const QByteArray text = read();
    EXPECT_TRUE(text.contains("; site settings"));
    EXPECT_TRUE(text.contains("# a note of the lab"));
    EXPECT_TRUE(text.contains("KEEP=me"));
    teGnHeader.SetInitSettingBool("GENERAL", "FLAG", true, "vantrel.ini");
    // Each default is the opposite of a wrong result: false for the stored flag, true for the
    // absent one.
    EXPECT_TRUE(teGnHeader.GetInitSettingBool("GENERAL", "FLAG", "vantrel.ini", false));
    EXPECT_TRUE(teGnHeader.GetInitSettingBool("GENERAL", "NOFLAG", "vantrel.ini", true));
}

TEST_F(GeneralSettings, AFileNameWithAFolderIsUsedAsGiven)
{
    // The folder "sub" does not exist yet, so writing the setting has to create it as well.
    const QString other = dir.filePath("sub/other.ini");
    teGnHeader.SetInitSettingStr("GENERAL", "K", "v", other);
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(teGnHeader.GetInitSettingStr("GENERAL", "K", other, ""), "v");
    // The redirected file must stay absent: VANTREL_INI applies to the bare name, not to a path.
    EXPECT_FALSE(QFile::exists(ini));
}

} // namespace
