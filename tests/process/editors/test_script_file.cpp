// The script file rules and the editor's small logic pieces without the
// window: decoding and encoding, message-list ordering, Basic styling.
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "editor_fixture.h"
#include "script/basic_lexer.h"
#include "script/message_sort.h"
#include "script/script_dialects.h"
#include "script/script_file.h"

using namespace vn::process;

// Decodes each form into text, encoding and line break, then encodes the text with the encoding
// found and expects the original bytes. The byte order mark is not part of the text, so encoding
// has to put it back.
TEST(ScriptFile, DecodesEveryFormAndEncodesItBackByteForByte)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        ScriptEncoding encoding;
        LineBreak lineBreak;
        QString text;
    };
    const QByteArray le = QByteArray::fromHex("fffe") + QByteArray("b\0e\0g\0\r\0\n\0\xe4\0", 12);
    const QByteArray be = QByteArray::fromHex("feff") + QByteArray("\0b\0e\0g\0\n\0\xe4", 10);
    // Bytes that are valid UTF-8 count as UTF-8, so C3 A4 is one letter. E4 before a quote is not
    // valid, and the file falls back to Latin-1, where it is the same letter. Text without a
    // break, including an empty file, is given CR LF.
    const Case cases[] = {
        {"8-bit CRLF", "begin\r\nend.\r\n", ScriptEncoding::Utf8, LineBreak::CrLf, QStringLiteral("begin\r\nend.\r\n")},
        {"8-bit LF", "begin\nend.\n", ScriptEncoding::Utf8, LineBreak::Lf, QStringLiteral("begin\nend.\n")},
        {"8-bit CR", "begin\rend.\r", ScriptEncoding::Utf8, LineBreak::Cr, QStringLiteral("begin\rend.\r")},
        {"no final break", "begin\r\nend.", ScriptEncoding::Utf8, LineBreak::CrLf, QStringLiteral("begin\r\nend.")},
        {"no break at all", "x", ScriptEncoding::Utf8, LineBreak::CrLf, QStringLiteral("x")},
        {"UTF-8 letters", "'\xc3\xa4'\n", ScriptEncoding::Utf8, LineBreak::Lf, QStringLiteral("'\u00e4'\n")},
        {"other code page", "'\xe4'\r\n", ScriptEncoding::Latin1, LineBreak::CrLf, QStringLiteral("'\u00e4'\r\n")},
        {"UTF-16 LE", le, ScriptEncoding::Utf16LE, LineBreak::CrLf, QStringLiteral("beg\r\n\u00e4")},
        {"UTF-16 BE", be, ScriptEncoding::Utf16BE, LineBreak::Lf, QStringLiteral("beg\n\u00e4")},
        {"empty", "", ScriptEncoding::Utf8, LineBreak::CrLf, QString()},
    };
    for (const Case &c : cases) {
        ScriptFileText s;
        QString error;
        // Stops on failure, since the fields compared below would then mean nothing.
        ASSERT_TRUE(decodeScript(c.bytes, s, error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(s.text, c.text) << c.name;
        EXPECT_EQ(s.encoding, c.encoding) << c.name;
        EXPECT_EQ(s.lineBreak, c.lineBreak) << c.name;
        QByteArray back;
        ASSERT_TRUE(encodeScript(s.text, s.encoding, back, error)) << c.name;
        EXPECT_EQ(back, c.bytes) << c.name;
    }
}

// Each refusal must give its own reason and leave the caller's text alone, which is what lets the
// editor keep its script when an open fails.
TEST(ScriptFile, RefusesWhatIsNoScript)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *why;
    };
    // In the second case the bytes after the mark are the letter A and a zero character; in the
    // third, three bytes are left, which is one and a half UTF-16 units. The last case is a single
    // byte over the limit.
    const Case cases[] = {
        {"binary", QByteArray("MZ\x90\0\x03\0\0\0", 8), "binary"},
        {"UTF-16 with a NUL", QByteArray::fromHex("fffe41000000"), "binary"},
        {"odd UTF-16", QByteArray::fromHex("fffe410042"), "odd"},
        {"over the limit", QByteArray(int(kMaxScriptBytes) + 1, 'x'), "larger"},
    };
    for (const Case &c : cases) {
        ScriptFileText s;
        // A marker value: it is still there afterwards only if a failed decode writes nothing into
        // the result.
        s.text = QStringLiteral("kept");
        QString error;
        EXPECT_FALSE(decodeScript(c.bytes, s, error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(s.text, QStringLiteral("kept")) << c.name;
    }
    // Latin-1 text cannot take characters beyond it.
    QByteArray out;
    QString error;
    EXPECT_FALSE(encodeScript(QStringLiteral("\u20ac"), ScriptEncoding::Latin1, out, error));
    EXPECT_FALSE(error.isEmpty());
}

// Covers a write that fails because of its text and one that fails because of its folder.
TEST(ScriptFile, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.vqp"));
    QString error;
    ASSERT_TRUE(writeScriptFile(path, QStringLiteral("old\r\n"), ScriptEncoding::Utf8, error));
    // The euro sign does not exist in Latin-1, so encoding fails. This has to happen before the
    // existing file is emptied or replaced.
    EXPECT_FALSE(writeScriptFile(path, QStringLiteral("\u20ac"), ScriptEncoding::Latin1, error));
    ScriptFileText s;
    ASSERT_TRUE(readScriptFile(path, s, error));
    EXPECT_EQ(s.text, QStringLiteral("old\r\n"));
    // The folder does not exist, and writing must report that instead of creating it.
    EXPECT_FALSE(writeScriptFile(dir.filePath(QStringLiteral("missing/dir/a.vqp")), QStringLiteral("x"),
                                 ScriptEncoding::Utf8, error));
    EXPECT_TRUE(error.contains(QLatin1String("Cannot write")));
}

// The editor opens only regular files: a FIFO would block the window until
// someone wrote to it, a device could be read without end. Each is refused
// at once, with the reason, and the text in hand is kept.
TEST(ScriptFile, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.vqp"));
    // The pipe has no writer, so a reader that opened it in the usual way would hang here. The
    // test goes no further if it cannot be created.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        ScriptFileText s;
        s.text = QStringLiteral("kept");
        QString error;
        EXPECT_FALSE(readScriptFile(path, s, error)) << path.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String("not a regular file"))) << error.toStdString();
        EXPECT_EQ(s.text, QStringLiteral("kept"));
    }
}

// "/s/vqp" has no dot and therefore no extension, even though its name is the same as one.
TEST(ScriptDialects, ByExtensionExactlyAsWritten)
{
    const std::pair<const char *, int> cases[] = {
        {"/s/a.vqb", 0}, {"/s/a.vqc", 1}, {"/s/a.vqp", 2}, {"/s/A.VQP", -1}, {"/s/a.Vqb", -1}, {"/s/a.txt", -1}, {"/s/vqp", -1}};
    for (auto [path, index] : cases)
        EXPECT_EQ(dialectIndexForPath(QString::fromLatin1(path)), index) << path;
    EXPECT_EQ(scriptDialectFilter(0), QStringLiteral("Tessary Vantrel Sequence in Basic (*.vqb)"));
    EXPECT_EQ(scriptDialectFilter(2), QStringLiteral("Tessary Vantrel Sequence in Pascal (*.vqp)"));
    EXPECT_TRUE(scriptDialectFilter(-1).isEmpty());
    // Qt separates the entries of a file dialog filter with two semicolons, so the split counts
    // them.
    EXPECT_EQ(scriptOpenFilter().split(QStringLiteral(";;")).size(), 4);
}

// Two values that both read as numbers compare by size: 9 is before 10, and 2.5 equals 2.50. If
// either is not a number, both compare as text without regard to case, so "10" comes before "9a".
TEST(MessageSort, ValuesCompareAsNumbersOrAsTexts)
{
    struct Case {
        const char *a, *b;
        int sign;
    };
    const Case cases[] = {
        {"9", "10", -1},   {"10", "9", 1},      {"2.5", "2.50", 0},   {"-1", "0.5", -1},
        {"abc", "ABD", -1}, {"Beta", "alpha", 1}, {"10", "9a", -1},   {"x", "X", 0},
    };
    for (const Case &c : cases) {
        const int r = compareMessageValues(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Reduces the result to -1, 0 or 1, because only its sign matters.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(MessageSort, SortsAscendingByTheClickedColumnAndKeepsEqualRowsInOrder)
{
    QTreeWidget list;
    list.setColumnCount(2);
    // The rows go in unsorted, with one date used twice and two texts that differ only in case, so
    // that the order of equal rows can be checked.
    for (auto [when, what] : std::initializer_list<std::pair<const char *, const char *>>{
             {"2026-01-03", "10 beta"}, {"2026-01-01", "9"}, {"2026-01-02", "Alpha"}, {"2026-01-01", "alpha"}})
        new QTreeWidgetItem(&list, {QString::fromLatin1(when), QString::fromLatin1(what)});
    auto column = [&](int c) {
        QStringList out;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            out << list.topLevelItem(i)->text(c);
        return out.join(QLatin1Char('|'));
    };
    // "10 beta" is not a number, so it is compared with "9" as text and comes first. "Alpha" and
    // "alpha" are equal and stay in the order they were added.
    sortMessageList(list, 1);
    EXPECT_EQ(column(1), QStringLiteral("10 beta|9|Alpha|alpha"));   // text order: "1" < "9" < "a"
    sortMessageList(list, 0);
    EXPECT_EQ(column(0), QStringLiteral("2026-01-01|2026-01-01|2026-01-02|2026-01-03"));
    // The two rows of the first of January keep the order the sort by text gave them: "9", then
    // "alpha".
    EXPECT_EQ(column(1), QStringLiteral("9|alpha|Alpha|10 beta"));   // equal dates keep their order
    sortMessageList(list, 0);   // a second click sorts ascending again
    EXPECT_EQ(column(0), QStringLiteral("2026-01-01|2026-01-01|2026-01-02|2026-01-03"));
}

TEST(BasicLexer, StylesKeywordsCommentsStringsAndNumbers)
{
    struct Case {
        const char *line;
        const char *styles;   // one letter per byte: d default, c comment, s string, k keyword, n number
    };
    // A doubled quote stays inside its string, so "a""b" is one run of six. The word rem starts a
    // comment, but remark is an ordinary name, and keywords match in either case. In the first
    // line, 3 keyword, 5 default, 2 number, 1 default and 6 comment letters cover all 17 bytes.
    const Case cases[] = {
        {"Dim x = 10 ' note", "kkkdddddnndcccccc"},
        {"s = \"a\"\"b\" rem x", "ddddssssssdccccc"},
        {"remark = 1", "dddddddddn"},
        {"IF y THEN", "kkdddkkkk"},
        {"x = 0x1F", "ddddnnnn"},
    };
    for (const Case &c : cases) {
        QString got;
        // The lexer reports runs of a length and a style, from left to right. Joined, they must
        // cover the line exactly, as a gap or an overlap would change the length of the result.
        BasicLexer::styleLine(QByteArray(c.line), [&](int length, int style) {
            // The style number is used as an index: 0 default, 1 comment, 2 string, 3 keyword, 4
            // number. The lexer's numbering and this string have to stay in step.
            const char letter = "dcskn"[style];
            got += QString(length, QLatin1Char(letter));
        });
        EXPECT_EQ(got, QString::fromLatin1(c.styles)) << c.line;
    }
}
