#pragma once
// Draws a template's objects on the design canvas the way they will print,
// through the engine's own paint routine: texts with their raw text and
// [fields], in their font, alignment, frame and fill; lines, rectangles,
// check boxes; pictures from their file (or a placeholder naming the file
// or field); charts as a sketch with made-up values and their title.
#include <QHash>
#include <QImage>
#include <QPointF>

#include "template.h"

class QPainter;

namespace vn::report::design {

class ObjectPainter {
public:
    // Folder against which relative picture files resolve; clears the images.
    void setBaseDir(const QString &dir);
    // Draws `o` with the band's top left corner at `origin` (pixels).
    void paint(QPainter &p, const ReportObject &o, const QPointF &origin, double pxPerMm);

private:
    const QImage &image(const QString &file);
    QString baseDir_;
    QHash<QString, QImage> images_;   // by resolved path; null when unreadable
};

} // namespace vn::report::design
