#pragma once
// Text measuring for the layout, and the one paint routine that draws a
// prepared page onto any QPainter: the preview, the printer and PDF all go
// through paintPage, so they cannot differ.
#include <QFont>
#include <functional>
#include <QString>
#include <QStringList>

#include "prepared.h"

class QPainter;
class QPagedPaintDevice;

namespace vn::report {

struct FontSpec {
    QString family;
    double size = 9;   // points
    bool bold = false, italic = false, underline = false;
};

// The family to use for `family`: itself when installed, else Liberation
// Sans with a warning added to *warnings (once per family).
QString resolveFamily(const QString &family, QStringList *warnings);

struct TextBlock {
    QList<TextLine> lines;
    double height = 0;     // mm, with the padding
};
// Breaks `text` into lines for a box `width` mm wide (padding included) with
// alignment "left", "center" or "right". Without wrapping only line feeds
// break lines.
TextBlock layoutText(const QString &text, const FontSpec &font, double width, const QString &align, bool wrap);
// Vertical padding above the first line, in mm.
constexpr double kTextPadX = 0.6;
constexpr double kTextPadY = 0.3;

// Draws one page. `pxPerMm` device pixels per millimetre; `origin` the
// page's top left corner in device pixels.
void paintPage(QPainter &p, const PreparedPage &page, double pxPerMm, QPointF origin = QPointF());

// Paints the pages (all when `pages` is empty; 0-based) onto a paged device
// such as QPdfWriter or QPrinter, one device page per report page, the
// device set to each page's size with no margins.
// With `keepDevicePage` the device keeps its own page (a printer after page
// setup) and each report page is scaled to fit it, centred.
bool paintPages(QPagedPaintDevice &device, const PreparedReport &report, const QList<int> &pages, QString *error,
                bool keepDevicePage = false);
// Writes the report as a PDF file (written whole, or not at all): into a
// temporary file beside it, renamed into place when complete. When
// `stopRequested` says so before the rename, nothing is written.
bool writePdf(const PreparedReport &report, const QString &path, QString *error,
              const std::function<bool()> &stopRequested = {});

} // namespace vn::report
