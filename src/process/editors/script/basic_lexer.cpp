/*
 * Splits BasicScript text into styled runs for a QScintilla editor. The editor asks for a byte
 * range through styleText, which widens it back to a line start, copies the bytes and hands them
 * line by line to styleLine. styleLine keeps no state between lines and reports its runs through a
 * callback that feeds setStyling. The lengths must add up to exactly the bytes fetched, since each
 * setStyling call continues where the last one stopped.
 */
#include "script/basic_lexer.h"

#include <Qsci/qsciscintilla.h>
#include <QSet>

namespace vn::process {

namespace {

const QSet<QByteArray> &basicKeywords()
{
    // Entries must be upper case, because styleLine upper-cases a word before looking it up here.
    static const QSet<QByteArray> words = {
        "AND", "AS", "BYREF", "BYVAL", "CASE", "CATCH", "DIM", "DO", "ELSE", "ELSEIF", "END", "ENDIF",
        "EXIT", "FINALLY", "FOR", "FUNCTION", "IF", "IMPORTS", "IN", "IS", "LOOP", "MOD", "NEW", "NEXT",
        "NOT", "OR", "RETURN", "SELECT", "SET", "STEP", "SUB", "THEN", "TO", "TRY", "UNTIL", "WEND",
        "WHILE", "WITH", "XOR", "DELETE", "ADDRESSOF", "TRUE", "FALSE", "NOTHING", "NULL"};
    return words;
}

bool identStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

BasicLexer::BasicLexer(QObject *parent) : QsciLexerCustom(parent) {}

QString BasicLexer::description(int style) const
{
    switch (style) {
    case Default: return QStringLiteral("Default");
    case Comment: return QStringLiteral("Comment");
    case String: return QStringLiteral("String");
    case Keyword: return QStringLiteral("Keyword");
    case Number: return QStringLiteral("Number");
    }
    // An empty description tells QScintilla that a style number is not in use.
    return {};
}

QColor BasicLexer::defaultColor(int style) const
{
    switch (style) {
    case Comment: return QColor(0x00, 0x80, 0x00);
    case String: return QColor(0x80, 0x00, 0x00);
    case Keyword: return QColor(0x00, 0x00, 0xA0);
    case Number: return QColor(0x80, 0x00, 0x80);
    }
    return QColor(Qt::black);
}

QFont BasicLexer::defaultFont(int style) const
{
    QFont f = QsciLexerCustom::defaultFont(style);
    if (style == Keyword)
        f.setBold(true);
    if (style == Comment)
        f.setItalic(true);
    return f;
}

void BasicLexer::styleLine(const QByteArray &line, const std::function<void(int, int)> &out)
{
    const int n = int(line.size());
    int i = 0;
    while (i < n) {
        const char c = line[i];
        int j = i + 1;
        int style = Default;
        if (c == '\'') {
            j = n;
            style = Comment;
        } else if (c == 'r' && line.mid(i, 3) == "rem" && (i + 3 >= n || !identChar(line[i + 3]))
                   && (i == 0 || !identChar(line[i - 1]))) {
            // The word must stand alone: "remark" fails the test on its fourth letter and is
            // styled as an identifier.
            j = n;
            style = Comment;
        } else if (c == '"') {
            style = String;
            while (j < n) {
                // A doubled quote stays inside the string, so "a""b" is a single run of 6 bytes.
                // Without a closing quote the run stops at the end of the line.
                if (line[j] == '"') {
                    if (j + 1 < n && line[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
        } else if (digit(c) || (c == '.' && i + 1 < n && digit(line[i + 1]))) {
            style = Number;
            if (c == '0' && i + 1 < n && line[i + 1] == 'x')
                j = i + 2;
            while (j < n && (identChar(line[j]) || line[j] == '.'))
                ++j;
        } else if (identStart(c)) {
            while (j < n && identChar(line[j]))
                ++j;
            style = basicKeywords().contains(line.mid(i, j - i).toUpper()) ? Keyword : Default;
        } else {
            // Bytes of UTF-8 above 0x7F match none of these tests and stay in the run, so a
            // multi-byte character is not split between two styles.
            while (j < n && !identStart(line[j]) && !digit(line[j]) && line[j] != '"' && line[j] != '\'')
                ++j;
        }
        out(j - i, style);
        i = j;
    }
}

void BasicLexer::styleText(int start, int end)
{
    QsciScintilla *ed = editor();
    if (!ed || end <= start)
        return;
    // Back to the start of the first line to style.
    const int firstLine = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, long(start)));
    // A comment or string may begin before the requested position, and that can be told only by
    // reading from the start of its line.
    start = int(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, long(firstLine)));
    // One byte more than the range, for the NUL that SCI_GETTEXTRANGE appends; the truncate below
    // drops it again.
    QByteArray bytes(end - start + 1, '\0');
    ed->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, bytes.data());
    bytes.truncate(end - start);

    startStyling(start);
    int lineStart = 0;
    while (lineStart < bytes.size()) {
        int lineEnd = lineStart;
        while (lineEnd < bytes.size() && bytes[lineEnd] != '\n' && bytes[lineEnd] != '\r')
            ++lineEnd;
        styleLine(bytes.mid(lineStart, lineEnd - lineStart), [this](int length, int style) { setStyling(length, style); });
        int next = lineEnd;
        // A "\r\n" pair is stepped over as one break: in "a\r\nb" the first line ends at 1 and the
        // next starts at 3.
        if (next < bytes.size())
            next += bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n' ? 2 : 1;
        if (next > lineEnd)
            setStyling(next - lineEnd, Default);
        lineStart = next;
    }
}

} // namespace vn::process
