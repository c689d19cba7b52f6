#include "vn/ini.h"
#include "vn/loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace vn {

QString resolveSettingsFile(const QString &name)
{
    const QString env = qEnvironmentVariable("VANTREL_INI");
    if (!env.isEmpty() && name.compare(QStringLiteral("vantrel.ini"), Qt::CaseInsensitive) == 0)
        return QFileInfo(env).absoluteFilePath();
    if (name.contains(QLatin1Char('/')))
        return QFileInfo(name).absoluteFilePath();
    const QString progDir = programFolder();
    const QString beside = QDir(progDir).filePath(name);
    if (QFileInfo::exists(beside) || QFileInfo(progDir).isWritable())
        return beside;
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
    if (eq <= 0)
        return std::nullopt;
    return t.left(eq).trimmed();
}
} // namespace

IniFile::IniFile(const QString &path) : path_(path) {}

bool IniFile::load()
{
    lines_.clear();
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd())
        lines_ << in.readLine();
    return true;
}

bool IniFile::save() const
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    for (const QString &l : lines_)
        out << l << '\n';
    out.flush();
    return f.commit();
}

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
            lines_[i] = newLine;
            return;
        }
    }
    if (sectionStart < 0) {
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty())
            lines_ << QString();
        lines_ << QLatin1Char('[') + section + QLatin1Char(']') << newLine;
        return;
    }
    lines_.insert(lastInSection + 1, newLine);
}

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

} // namespace vn
