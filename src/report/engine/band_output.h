#pragma once
// Band output, the layout's first pass: turns the template's bands into
// printed blocks with their final heights. A band's objects become
// positioned items (texts laid out, grown or shrunk, objects below a grown
// one moved down; pictures read from a file or a data set field; charts
// filled from their data set's rows); a data band is built once per row of
// its data set, with its headers, footers, groups and nested bands. Where
// the pages break is pagination's business.
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "data_sets.h"
#include "expressions.h"
#include "layout.h"
#include "pagination.h"
#include "prepared.h"
#include "template.h"

namespace vn::report {

class BandOutput {
public:
    // Expressions are compiled and evaluated by `expressions`, rows read
    // from `data`; errors go to `error`.
    BandOutput(const ReportTemplate &t, Expressions &expressions, DataSets &data, BuildError &error);

    // Compiles the conditions, handlers and objects of every band (before
    // the script starts).
    bool compile();
    // Builds band `b` alone into `out` (height -1 when it is hidden).
    bool render(const Band &b, Block &out, int keepGroup);
    // Builds band `b` with its nested bands, a data band for each row, and
    // appends what is printed to blocks(). `keepGroup` (not 0) keeps the
    // blocks together on one page.
    bool process(const Band &b, int keepGroup);

    // The row limit and the memory budget of the report (none until set),
    // and what is asked before each data row to end the report.
    void setControl(const PrepareControl &control) { limits_ = control.limits; stopRequested_ = control.stopRequested; }

    // The printed blocks, in order.
    std::vector<Block> &blocks() { return blocks_; }
    // Fonts that are not installed and were replaced.
    QStringList warnings() const { return warnings_; }

private:
    struct BandCode {
        Expr condition;
        int beforePrint = 0;
    };
    struct ObjectCode {
        TextParts text;
        Expr value;                  // check box, picture field
        std::vector<std::pair<Expr, Expr>> series;   // x, y per series
        int beforePrint = 0;
    };

    bool compileBand(const Band &b);
    std::vector<int> textScriptFields(const Band &b);
    bool rowsInOneTurn(const Band &b) const;
    void evaluateRows(const Band &b, int di, int rows, std::vector<RowValues> &out);
    bool loadPicture(const ReportObject &o, ObjectCode &oc, QImage &image);
    bool buildChart(const ReportObject &o, ObjectCode &oc, PreparedItem &it);
    // Appends a printed block; false (an error) when the report outgrows
    // its memory budget.
    bool push(Block &&b);

    const ReportTemplate &t_;
    Expressions &expressions_;
    DataSets &data_;
    BuildError &error_;
    QStringList warnings_;
    QHash<const Band *, BandCode> bandCode_;
    QHash<const ReportObject *, ObjectCode> objectCode_;
    const RowValues *rowValues_ = nullptr;   // of the data row being built, when evaluated with the others
    std::vector<Block> blocks_;
    int keepCounter_ = 0;
    ReportLimits limits_{0, 0};
    std::function<bool()> stopRequested_;
    qint64 rowsPrinted_ = 0;     // data rows built, against limits_.maxRows
    qint64 bytes_ = 0;           // the blocks' estimated size, against limits_.maxBytes
    QHash<QString, QImage> pictures_;        // by file path
    QHash<QByteArray, QImage> blobPictures_; // by content
    QSet<qint64> countedImages_;             // QImage::cacheKey of pictures counted in bytes_
};

} // namespace vn::report
