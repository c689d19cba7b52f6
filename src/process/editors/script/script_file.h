#pragma once
// Reading and writing script files so that a file comes back byte for byte:
// its encoding (8-bit text, UTF-16 with a byte-order mark), its line-break
// style and whether its last line ends with a break are kept because the
// text is held exactly as read and written back the same way.
#include <QString>

namespace vn::process {

enum class ScriptEncoding {
    Utf8,      // 8-bit text in the workstation's code page (UTF-8), the form runs read
    Latin1,    // 8-bit text that is not UTF-8: every byte kept as one character
    Utf16LE,   // FF FE byte-order mark
    Utf16BE,   // FE FF byte-order mark
};

enum class LineBreak { CrLf, Lf, Cr };

struct ScriptFileText {
    QString text;                                  // with its line breaks as in the file
    ScriptEncoding encoding = ScriptEncoding::Utf8;
    LineBreak lineBreak = LineBreak::CrLf;         // of the first break; CR LF when there is none
};

// Largest script the engine compiles (its own limit on the text).
constexpr qint64 kMaxScriptBytes = 8 * 1024 * 1024;

// Decodes file bytes; false with a message for bytes that are no script
// (binary data, a broken UTF-16 file, a text over the engine's limit).
bool decodeScript(const QByteArray &bytes, ScriptFileText &out, QString &error);
// Encodes a text in the given form; false with a message when the form
// cannot hold the text (characters that Latin-1 text cannot store).
bool encodeScript(const QString &text, ScriptEncoding encoding, QByteArray &out, QString &error);

// The whole file; nothing of `out` changes when the read fails.
bool readScriptFile(const QString &path, ScriptFileText &out, QString &error);
// Writes through a temporary file and renames it over the target, so a
// failed write leaves the existing file as it was.
bool writeScriptFile(const QString &path, const QString &text, ScriptEncoding encoding, QString &error);

// The line-break text of a style ("\r\n", "\n", "\r").
QString lineBreakText(LineBreak style);
// The style of the first line break in a text; CR LF when there is none.
LineBreak detectLineBreak(const QString &text);

} // namespace vn::process
