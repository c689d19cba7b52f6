/*
 * Finds, reads, edits and rewrites text settings files made of sections and key lines. load splits
 * the file into lines, and value, keys and setValue work on these lines directly, so comments,
 * blank lines and their order survive until save writes them back. The same text and line checks
 * serve load, save and settingsTextProblem. To change a setting in an existing file, load it
 * first: save writes just the lines held in memory. Section and key names are compared without
 * regard to case.
 */
#include "vn/ini.h"
#include "vn/loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace vn {

// The first rule that fits decides: the VANTREL_INI variable, which counts for vantrel.ini alone;
// a name with a slash, taken from the working directory if relative; the program folder; and last
// the user's configuration folder.
QString resolveSettingsFile(const QString &name)
{
    const QString env = qEnvironmentVariable("VANTREL_INI");
    if (!env.isEmpty() && name.compare(QStringLiteral("vantrel.ini"), Qt::CaseInsensitive) == 0)
        return QFileInfo(env).absoluteFilePath();
    if (name.contains(QLatin1Char('/')))
        return QFileInfo(name).absoluteFilePath();
    const QString progDir = programFolder();
    const QString beside = QDir(progDir).filePath(name);
    // A file already beside the program wins even in a read-only folder. Without one a writable
    // folder is enough, so the path may name a file that does not exist yet.
    if (QFileInfo::exists(beside) || QFileInfo(progDir).isWritable())
        return beside;
    // With this variable unset or empty, vantrel.ini resolves to .config/vantrel/vantrel.ini in
    // the home folder.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir(config + QStringLiteral("/vantrel")).filePath(name);
}

namespace {
// "[Name]" -> "Name"; anything else -> null.
std::optional<QString> sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}
bool isComment(const QString &t) { return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')); }
// "key=value" -> key (trimmed); comments and lines without '=' -> null.
std::optional<QString> keyOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t))
        return std::nullopt;
    const int eq = t.indexOf(QLatin1Char('='));
    // Position 0 means there is no key, so "=5" is refused. The first equals sign splits the line:
    // "a=b=c" has the key "a".
    if (eq <= 0)
        return std::nullopt;
    return t.left(eq).trimmed();
}
} // namespace

IniFile::IniFile(const QString &path) : path_(path) {}

namespace {
// Why the bytes are not text at all (NUL bytes, too large, not UTF-8).
QString textProblem(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return QStringLiteral("it holds NUL bytes");
    if (bytes.size() > kMaxSettingsBytes)
        return QStringLiteral("it is larger than %1 bytes").arg(kMaxSettingsBytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString decoded = utf8.decode(bytes);   // the conversion happens here
    if (utf8.hasError())
        return QStringLiteral("it is not UTF-8 text");
    return QString();
}

// Why the text is not made of settings lines.
QString lineProblem(const QStringList &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.isEmpty() || isComment(t) || sectionOf(t) || keyOf(t))
            continue;
        return QStringLiteral("line %1 is not a section, a key, a comment or blank").arg(i + 1);
    }
    return QString();
}

QStringList linesOf(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    // A byte order mark left in place would hide a section header on the first line, because the
    // line would no longer start with a bracket.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // "a\r\nb\n" splits into "a\r", "b" and an empty piece; the steps below leave "a" and "b".
    // Empty input ends as an empty list.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // the final line break ends the last line
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

// The bytes of an existing file if it is text, or why it is not. Only
// regular files are opened: reading a FIFO or a device could block forever.
std::optional<QByteArray> readText(const QString &path, QString &why)
{
    if (!QFileInfo(path).isFile()) {
        why = QStringLiteral("it is not a regular file");
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
        return std::nullopt;
    }
    // One byte above the limit is enough for textProblem to see that the file is too large,
    // without reading all of it.
    const QByteArray bytes = f.read(kMaxSettingsBytes + 1);
    why = textProblem(bytes);
    if (!why.isEmpty())
        return std::nullopt;
    return bytes;
}

QString refusal(const QString &path, const QString &why)
{
    return QStringLiteral("%1 is not a text settings file (%2); it was left as it is")
        .arg(QDir::toNativeSeparators(path), why);
}
} // namespace

// The line check runs only on bytes that passed as text. An empty answer means no problem was
// found.
QString settingsTextProblem(const QByteArray &bytes)
{
    const QString why = textProblem(bytes);
    return why.isEmpty() ? lineProblem(linesOf(bytes)) : why;
}

// False with an empty problem_ means there is no file, which is no error; false with a text means
// it could not be read as settings. True can also come with a problem_ when stray lines were
// found.
bool IniFile::load()
{
    lines_.clear();
    problem_.clear();
    if (!QFileInfo::exists(path_))
        return false;
    QString why;
    const std::optional<QByteArray> bytes = readText(path_, why);
    if (!bytes) {
        problem_ = refusal(path_, why);
        return false;
    }
    // A text file with stray lines is still read (its keys count); it is
    // only never rewritten.
    lines_ = linesOf(*bytes);
    why = lineProblem(lines_);
    if (!why.isEmpty())
        problem_ = refusal(path_, why);
    return true;
}

bool IniFile::save()
{
    problem_.clear();
    // The file on disk is checked again right before it is replaced: only a
    // text settings file is ever overwritten.
    if (QFileInfo::exists(path_)) {
        QString why;
        const std::optional<QByteArray> bytes = readText(path_, why);
        if (bytes)
            why = lineProblem(linesOf(*bytes));
        if (!why.isEmpty()) {
            problem_ = refusal(path_, why);
            return false;
        }
    }
    // The folder may not exist on the first save, for example the one below the user's
    // configuration folder.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure on the way
    // leaves the old file untouched.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) {
        problem_ = QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path_), f.errorString());
        return false;
    }
    // Only the owner may read or write the settings. This is set before any content is written.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray bytes;
    // Each line ends in a plain line feed, so a file that came with carriage returns loses them
    // here.
    for (const QString &l : lines_)
        bytes += l.toUtf8() + '\n';
    f.write(bytes);
    // commit also fails if an earlier write failed, so this one test covers the write above.
    if (!f.commit()) {
        problem_ = QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path_), f.errorString());
        return false;
    }
    return true;
}

// Returns the first match in file order. Sections that repeat a name are searched as if they were
// one.
std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    bool in = false;
    for (const QString &l : lines_) {
        if (auto s = sectionOf(l)) {
            in = s->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!in)
            continue;
        if (auto k = keyOf(l); k && k->compare(key, Qt::CaseInsensitive) == 0) {
            const QString t = l.trimmed();
            // The line is trimmed as a whole, but spaces right after the equals sign stay: "a = 5
            // " gives " 5". Callers that need a number trim it themselves.
            return t.mid(t.indexOf(QLatin1Char('=')) + 1);
        }
    }
    return std::nullopt;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    // Values are single lines; a line break would make a second, forged key.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString newLine = key + QLatin1Char('=') + v;
    // While looking for the key, the loop also remembers where a new line would go: after the last
    // line with content in the section, or after its header if there is none.
    int sectionStart = -1, lastInSection = -1;
    bool in = false;
    for (int i = 0; i < lines_.size(); ++i) {
        if (auto s = sectionOf(lines_[i])) {
            in = s->compare(section, Qt::CaseInsensitive) == 0;
            if (in && sectionStart < 0) {
                sectionStart = i;
                lastInSection = i;
            }
            continue;
        }
        if (!in)
            continue;
        if (!lines_[i].trimmed().isEmpty())
            lastInSection = i;
        if (auto k = keyOf(lines_[i]); k && k->compare(key, Qt::CaseInsensitive) == 0) {
            // The whole line is replaced, so spaces around the old key and its spelling give way
            // to the caller's.
            lines_[i] = newLine;
            return;
        }
    }
    if (sectionStart < 0) {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty())
            lines_ << QString();
        lines_ << QLatin1Char('[') + section + QLatin1Char(']') << newLine;
        return;
    }
    // With "[A]", "x=1", "" and "[B]", a new key of A goes to index 2, right after "x=1" and
    // before the blank line.
    lines_.insert(lastInSection + 1, newLine);
}

// Keys come in file order and as spelled there; a key that occurs twice is listed twice.
QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    bool in = false;
    for (const QString &l : lines_) {
        if (auto s = sectionOf(l)) {
            in = s->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (in)
            if (auto k = keyOf(l))
                out << *k;
    }
    return out;
}

namespace {

// A whole number of seconds, 0 or more, from `key` of `section`; the
// default when it is missing or not such a number.
int secondsSetting(const QString &settingsFile, const QString &section, const QString &key, int fallback)
{
    IniFile ini(settingsFile);
    ini.load();
    bool ok = false;
    // A missing file, section or key leads to an empty string, which is no number, so the default
    // applies. "0" gives 0, while "-5" and "10s" give the default.
    const int seconds = ini.value(section, key).value_or(QString()).trimmed().toInt(&ok);
    return ok && seconds >= 0 ? seconds : fallback;
}

} // namespace

int lockTimeoutSetting(const QString &settingsFile)
{
    return secondsSetting(settingsFile, QStringLiteral("DATABASE"), QStringLiteral("LOCK_TIMEOUT"),
                          kDefaultLockTimeoutSeconds);
}

int reportQuerySecondsSetting(const QString &settingsFile)
{
    return secondsSetting(settingsFile, QStringLiteral("REPORT"), QStringLiteral("QUERY_SECONDS"),
                          kDefaultReportQuerySeconds);
}

} // namespace vn
