#pragma once
// A report template in memory: page settings, variables, data sets, the
// template script and a tree of bands holding objects. Loaded from and
// written to the .vrt XML format (template_xml.cpp). Lengths are in
// millimetres, font sizes in points.
#include <QColor>
#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vn::report {

// Attributes of an element that this version does not know, kept in file
// order so that a newer file survives a load and a save.
using ExtraAttributes = QList<QPair<QString, QString>>;

struct PageSettings {
    QString paper = QStringLiteral("A4");   // "A4", "Letter", "Legal", "A5" or "Custom"
    QSizeF size{210.0, 297.0};                // portrait size in mm (filled for named papers)
    bool landscape = false;
    double left = 10, top = 10, right = 10, bottom = 10;
    ExtraAttributes extra;
    // The page as printed (landscape swaps width and height).
    QSizeF pageSize() const { return landscape ? size.transposed() : size; }
};

struct Variable {
    QString name;
    QString expression;   // empty: the value is set by the program (or `value`)
    QString value;        // default value of a program-set variable
    ExtraAttributes extra;
};

struct DataSetParam {
    QString name;
    QString expression;
    ExtraAttributes extra;
};

struct DataSetDef {
    QString name;
    QString master;       // data set whose current row the parameters may read
    QString sql;
    std::vector<DataSetParam> params;
    int line = 0;
    ExtraAttributes extra;
};

struct Series {
    QString label;
    QString x;            // expression per row (category or number)
    QString y;            // expression per row (number)
    QColor color = Qt::blue;
    ExtraAttributes extra;
};

enum class ObjectKind { Text, Picture, Line, Rect, CheckBox, Chart };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    int line = 0;                 // in the template file, for errors
    double x = 0, y = 0, width = 0, height = 0;
    bool visible = true;
    QString beforePrint;          // script procedure called before the object is printed
    // Text
    QString text;                 // with [expression] fields
    QString font = QStringLiteral("Liberation Sans");
    double size = 9;
    bool bold = false, italic = false, underline = false;
    QString align = QStringLiteral("left");    // left, center, right
    QString valign = QStringLiteral("top");    // top, center, bottom
    bool wordWrap = true;
    bool canGrow = false, canShrink = false;
    QString format;               // display format of the fields: "", "fixed:N", "sci:N", "date:PATTERN"
    QColor color = Qt::black;
    QColor fill;                  // invalid: transparent
    QString frame;                // sides drawn: any of "ltrb"
    double frameWidth = 0.2;      // mm
    QColor frameColor = Qt::black;
    // Picture: a file (relative to the template's folder, or ":/...") or a blob expression.
    QString file;
    QString field;
    bool keepAspect = true;
    // Line: from (x, y) to (x + width, y + height).
    // CheckBox: `expression` true prints a tick.
    QString expression;
    // Chart
    QString chartType = QStringLiteral("line");  // line, bar
    QString dataset;
    QString title;
    bool legend = true, grid = true;
    std::vector<Series> series;
    ExtraAttributes extra;
};

enum class BandKind {
    ReportTitle, PageHeader, PageFooter, MasterData, DetailData, DataHeader, DataFooter,
    GroupHeader, GroupFooter, Child, Summary
};

struct Band {
    BandKind kind = BandKind::MasterData;
    QString name;
    int line = 0;
    double height = 0;
    bool canGrow = false, canShrink = false;
    bool keepTogether = false;    // the band with its nested bands on one page when it fits
    bool startNewPage = false;
    bool visible = true;
    bool printIfEmpty = true;     // data header/footer: also when the data set has no rows
    bool printOnFirstPage = true; // page header/footer
    QString dataset;              // master/detail data
    QString condition;            // group header: the expression whose change starts a group
    QString beforePrint;
    std::vector<ReportObject> objects;
    std::vector<std::unique_ptr<Band>> bands;  // nested: detail data, headers, footers, groups, child
    ExtraAttributes extra;
};

struct ReportTemplate {
    int version = 1;
    QString name;
    QString fileName;             // where it was loaded from ("" for a resource)
    QString baseDir;              // folder for relative picture files
    PageSettings page;
    std::vector<Variable> variables;
    std::vector<DataSetDef> datasets;
    QString script;               // PascalScript declarations (functions, procedures, var, const)
    int scriptLine = 0;           // line of the script's first line in the file
    QString onStart;              // procedure of the script run before the report is built
    std::vector<std::unique_ptr<Band>> bands;  // top level, in order
    ExtraAttributes extra;

    const DataSetDef *findDataset(const QString &name) const;
    const Variable *findVariable(const QString &name) const;
};

// The newest format version this build reads and writes.
constexpr int kTemplateVersion = 1;
// How deep bands may nest (a top-level band is depth 1). Real reports use a
// handful of levels; the limit keeps every walk over the tree within the stack.
constexpr int kMaxBandDepth = 64;
// The largest object position or size, band height and page side in mm, and
// the widest frame line.
constexpr double kMaxLength = 2000;
constexpr double kMaxFrameWidth = 20;

// Loads a template. False with *error "file:line: message" on a broken or
// unknown element, a wrong value or a newer major version.
bool loadTemplate(const QByteArray &xml, const QString &fileName, ReportTemplate &out, QString *error);
bool loadTemplateFile(const QString &path, ReportTemplate &out, QString *error);
// The largest template or picture file read.
constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;
// The bytes of a file that a template is or names (`what`: "template",
// "picture"): only a regular file of at most kMaxFileBytes is read (a pipe
// or a device would block or never end, a folder has no bytes). False with
// *error "path: cannot read the what: reason".
bool readRegularFile(const QString &path, const QString &what, QByteArray &bytes, QString *error);
bool readTemplateFile(const QString &path, QByteArray &bytes, QString *error);
// Writes a template as .vrt XML (unknown attributes as they were read).
QByteArray saveTemplate(const ReportTemplate &t);

// The paper size in mm of a named paper; invalid for an unknown name.
QSizeF paperSize(const QString &name);
// Whether a text's display format is one the engine prints: empty,
// "fixed:N", "sci:N" or "date:PATTERN".
bool isDisplayFormat(const QString &format);

QString bandKindName(BandKind k);
QString objectKindName(ObjectKind k);

} // namespace vn::report
