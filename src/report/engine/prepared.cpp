/*
 * Extracts the text of prepared pages and stores a report as a binary QDataStream. A stream holds
 * a magic number, a version, the name, the warnings, the page count and then each page's size and
 * items. Fields carry no names or lengths, so reading depends on the same order and types as
 * writing. The file functions wrap the stream functions and put the path before the message.
 */
#include "prepared.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace vn::report {

namespace {
constexpr quint32 kMagic = 0x56525450;  // "VRTP"
// Goes up when the stream's layout changes, so that older programs refuse the file instead of
// misreading it.
constexpr quint16 kVersion = 1;
}

QString PreparedItem::plainText() const
{
    QStringList t;
    for (const TextLine &l : lines)
        t << l.text;
    return t.join(QLatin1Char('\n'));
}

QString PreparedReport::pageText(int page) const
{
    // Pages count from 0 here, unlike the printed page numbers.
    if (page < 0 || page >= pages.size())
        return {};
    QStringList out;
    for (const PreparedItem &it : pages[page].items)
        if (it.kind == PreparedItem::Text)
            out << it.plainText();
    return out.join(QLatin1Char('\n'));
}

QList<int> PreparedReport::find(const QString &needle) const
{
    QList<int> hits;
    // Wrapped lines are joined by line breaks, so a phrase split over two lines does not match
    // when searched with a space.
    for (int i = 0; i < pages.size(); ++i)
        if (pageText(i).contains(needle, Qt::CaseInsensitive))
            hits << i;
    return hits;
}

// These operators stand in the namespace of their types so that Qt's list streaming finds them by
// argument type.
static QDataStream &operator<<(QDataStream &s, const TextLine &l) { return s << l.text << l.origin; }
static QDataStream &operator>>(QDataStream &s, TextLine &l) { return s >> l.text >> l.origin; }
static QDataStream &operator<<(QDataStream &s, const ChartSeriesData &c) { return s << c.label << c.color << c.y; }
static QDataStream &operator>>(QDataStream &s, ChartSeriesData &c) { return s >> c.label >> c.color >> c.y; }

static QDataStream &operator<<(QDataStream &s, const PreparedItem &i)
{
    // A field added or moved here needs the same change in the reading operator below.
    s << quint8(i.kind) << i.rect << i.color << i.fill << i.frame << i.frameWidth << i.frameColor << i.font << i.size
      << i.bold << i.italic << i.underline << i.lines << i.image << i.keepAspect << i.checked << i.chartType << i.title
      << i.legend << i.grid << i.categories << i.xValues << i.series;
    return s;
}

static QDataStream &operator>>(QDataStream &s, PreparedItem &i)
{
    quint8 k = 0;
    s >> k >> i.rect >> i.color >> i.fill >> i.frame >> i.frameWidth >> i.frameColor >> i.font >> i.size >> i.bold
        >> i.italic >> i.underline >> i.lines >> i.image >> i.keepAspect >> i.checked >> i.chartType >> i.title
        >> i.legend >> i.grid >> i.categories >> i.xValues >> i.series;
    // An unknown kind marks the stream as corrupt; load() checks the status and then rejects the
    // whole report.
    if (k > PreparedItem::Chart)
        s.setStatus(QDataStream::ReadCorruptData);
    i.kind = PreparedItem::Kind(k);
    return s;
}

bool PreparedReport::save(QIODevice *out) const
{
    QDataStream s(out);
    // Pins Qt's own encoding of colours, images and lists, so files do not depend on the Qt
    // release in use.
    s.setVersion(QDataStream::Qt_6_0);
    s << kMagic << kVersion << name << warnings << qint32(pages.size());
    for (const PreparedPage &p : pages)
        s << p.size << p.items;
    return s.status() == QDataStream::Ok;
}

bool PreparedReport::load(QIODevice *in, QString *error)
{
    QDataStream s(in);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    s >> magic >> version;
    // Empty input also ends here, as a failed read leaves 0.
    if (magic != kMagic) {
        *error = QStringLiteral("not a prepared report");
        return false;
    }
    if (version > kVersion) {
        *error = QStringLiteral("prepared report version %1 is newer than this program reads").arg(version);
        return false;
    }
    // Filled apart from this object, which keeps its old contents when reading fails.
    PreparedReport r;
    qint32 n = 0;
    s >> r.name >> r.warnings >> n;
    if (n < 0 || n > 1000000) {
        *error = QStringLiteral("the prepared report is damaged");
        return false;
    }
    // Stops at the first failed read, so a wrong count in a short file does not add pages up to
    // that count.
    for (qint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        PreparedPage p;
        s >> p.size >> p.items;
        r.pages << p;
    }
    if (s.status() != QDataStream::Ok) {
        *error = QStringLiteral("the prepared report is damaged or cut short");
        return false;
    }
    *this = r;
    return true;
}

bool PreparedReport::saveFile(const QString &path, QString *error) const
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and commit() puts it in place; when an earlier step
    // fails, a file already at the path stays as it was.
    if (!f.open(QIODevice::WriteOnly) || !save(&f) || !f.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool PreparedReport::loadFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    QString why;
    if (!load(&f, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

} // namespace vn::report
