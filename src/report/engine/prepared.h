#pragma once
// A prepared report: pages of positioned items (millimetres from the page's
// top left corner), the result of the layout and the input of the one paint
// routine. It can be saved and opened again without the database.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QIODevice;

namespace vn::report {

struct TextLine {
    QString text;
    QPointF origin;   // baseline start, relative to the item's top left
};

struct ChartSeriesData {
    QString label;
    QColor color;
    QList<double> y;
};

struct PreparedItem {
    enum Kind : quint8 { Text, Line, Rect, Picture, CheckBox, Chart };
    Kind kind = Text;
    QRectF rect;                 // Line: from topLeft to bottomRight
    QColor color = Qt::black;
    QColor fill;                 // invalid: none
    QString frame;               // sides: "ltrb"
    double frameWidth = 0.2;
    QColor frameColor = Qt::black;
    // Text
    QString font;
    double size = 9;
    bool bold = false, italic = false, underline = false;
    QList<TextLine> lines;
    // Picture
    QImage image;
    bool keepAspect = true;
    // Check box
    bool checked = false;
    // Chart
    QString chartType, title;
    bool legend = true, grid = true;
    QStringList categories;      // x values as printed
    QList<double> xValues;       // numeric x values when every x is a number
    QList<ChartSeriesData> series;

    QString plainText() const;
};

struct PreparedPage {
    QSizeF size;                 // mm
    QList<PreparedItem> items;
};

struct PreparedReport {
    QString name;
    QList<PreparedPage> pages;
    QStringList warnings;

    // All text of a page, item by item, line by line.
    QString pageText(int page) const;
    // The pages whose text contains `needle` (case-insensitive).
    QList<int> find(const QString &needle) const;

    bool save(QIODevice *out) const;
    bool load(QIODevice *in, QString *error);
    bool saveFile(const QString &path, QString *error) const;
    bool loadFile(const QString &path, QString *error);
};

} // namespace vn::report
