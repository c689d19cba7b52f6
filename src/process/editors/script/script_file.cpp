/*
 * Converts between the bytes of a script file and the text being edited, remembering the encoding
 * found so that saving can use it again. Reading goes from readScriptFile to decodeScript, which
 * picks the encoding, rejects what cannot be a script and notes the line break. Writing goes from
 * writeScriptFile through encodeScript. Each step returns false with a message in error when it
 * fails.
 */
#include "script/script_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "vnscript/engine.h"

namespace vn::process {

namespace {

bool hasNul(const QString &text)
{
    return text.contains(QChar(0));
}

// Expects the two-byte mark in front and an even size. FF FE 41 00 in little-endian order gives
// one unit, 0x41 or 'A'. Surrogates are copied unit by unit without being checked.
QString utf16Units(const QByteArray &bytes, bool littleEndian)
{
    QString s;
    const qsizetype n = (bytes.size() - 2) / 2;
    s.resize(n);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + 2;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned lo = littleEndian ? p[2 * i] : p[2 * i + 1];
        const unsigned hi = littleEndian ? p[2 * i + 1] : p[2 * i];
        s[i] = QChar(char16_t(hi << 8 | lo));
    }
    return s;
}

} // namespace

QString lineBreakText(LineBreak style)
{
    switch (style) {
    case LineBreak::Lf: return QStringLiteral("\n");
    case LineBreak::Cr: return QStringLiteral("\r");
    case LineBreak::CrLf: break;
    }
    return QStringLiteral("\r\n");
}

// The first break decides for the whole text, even when later ones differ. A text without breaks,
// including an empty one, counts as CrLf.
LineBreak detectLineBreak(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            return LineBreak::Lf;
        if (text[i] == QLatin1Char('\r'))
            return i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? LineBreak::CrLf : LineBreak::Cr;
    }
    return LineBreak::CrLf;
}

bool decodeScript(const QByteArray &bytes, ScriptFileText &out, QString &error)
{
    ScriptFileText r;
    // A file of fewer than two bytes has no room for a mark; the zeros send it down the UTF-8
    // path.
    const auto b0 = bytes.size() >= 2 ? uchar(bytes[0]) : 0u, b1 = bytes.size() >= 2 ? uchar(bytes[1]) : 0u;
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
        if (bytes.size() % 2 != 0) {
            error = QStringLiteral("The file begins like UTF-16 text but has an odd number of bytes.");
            return false;
        }
        r.encoding = b0 == 0xFF ? ScriptEncoding::Utf16LE : ScriptEncoding::Utf16BE;
        r.text = utf16Units(bytes, r.encoding == ScriptEncoding::Utf16LE);
    } else {
        // Stateless makes a sequence cut off at the end of the file count as an error instead of
        // being held back for more input.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        r.text = utf8.decode(bytes);
        r.encoding = ScriptEncoding::Utf8;
        if (utf8.hasError()) {
            // Another 8-bit code page: one character per byte, written back the same.
            r.text = QString::fromLatin1(bytes);
            r.encoding = ScriptEncoding::Latin1;
        }
    }
    // Checked after decoding, because plain letters in UTF-16 have zero bytes in the raw file.
    if (hasNul(r.text)) {
        error = QStringLiteral("The file holds binary data, not a script text.");
        return false;
    }
    // The limit applies to the UTF-8 size, whatever the file's encoding: a Latin-1 byte E9 counts
    // as two.
    if (r.text.toUtf8().size() > kMaxScriptBytes) {
        error = QStringLiteral("The script is larger than the %1 MB a script may have.").arg(kMaxScriptBytes >> 20);
        return false;
    }
    r.lineBreak = detectLineBreak(r.text);
    // Assigned only here, so a failed decode leaves the caller's previous text and encoding as
    // they were.
    out = std::move(r);
    return true;
}

bool encodeScript(const QString &text, ScriptEncoding encoding, QByteArray &out, QString &error)
{
    switch (encoding) {
    case ScriptEncoding::Utf8:
        out = text.toUtf8();
        return true;
    case ScriptEncoding::Latin1:
        // toLatin1 would silently replace what it cannot store, so a character such as U+20AC has
        // to stop the save first.
        for (QChar c : text)
            if (c.unicode() > 0xFF) {
                error = QStringLiteral("The script holds the character '%1', which its 8-bit text cannot store.")
                            .arg(c);
                return false;
            }
        out = text.toLatin1();
        return true;
    case ScriptEncoding::Utf16LE:
    case ScriptEncoding::Utf16BE: {
        const bool le = encoding == ScriptEncoding::Utf16LE;
        // Two bytes for the mark and two per unit: "A" becomes FF FE 41 00 or FE FF 00 41. An
        // empty text still gets its mark.
        out.resize(2 + 2 * text.size());
        out[0] = char(le ? 0xFF : 0xFE);
        out[1] = char(le ? 0xFE : 0xFF);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            out[2 + 2 * i] = char(le ? u & 0xFF : u >> 8);
            out[3 + 2 * i] = char(le ? u >> 8 : u & 0xFF);
        }
        return true;
    }
    }
    return false;
}

bool readScriptFile(const QString &path, ScriptFileText &out, QString &error)
{
    // A regular file only (a FIFO or a device would block the window or
    // never end); UTF-16 needs two bytes per character, so no more is read
    // than could be a script in any encoding.
    std::string raw, reason;
    if (!vnscript::readRegularFile(QFile::encodeName(path).toStdString(), size_t(4 * kMaxScriptBytes), raw, reason)) {
        error = QStringLiteral("Cannot read '%1': %2").arg(path, QString::fromStdString(reason));
        return false;
    }
    // Built with an explicit size, so zero bytes do not cut the data short.
    const QByteArray bytes(raw.data(), qsizetype(raw.size()));
    QString why;
    if (!decodeScript(bytes, out, why)) {
        error = QStringLiteral("'%1' cannot be opened as a script. %2").arg(path, why);
        return false;
    }
    return true;
}

bool writeScriptFile(const QString &path, const QString &text, ScriptEncoding encoding, QString &error)
{
    QByteArray bytes;
    // Encoding comes first, so a text that cannot be stored fails before any file is opened.
    if (!encodeScript(text, encoding, bytes, error))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit. If opening or
    // writing fails, commit is skipped and the old script stays intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        error = QStringLiteral("Cannot write '%1': %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

} // namespace vn::process
