#pragma once
// Builds a prepared report from a template, the report variables and the
// data. Two passes: the first runs the data sets and the expressions and
// produces every printed band with its final height; the second places the
// bands on pages (page header and footer on every page, page breaks,
// start-new-page, keep-together) and fills in [Page] and [TotalPages].
// The work is done by data_sets, expressions, band_output and pagination;
// this is where they are put together.
#include <QMap>
#include <functional>
#include <QString>
#include <QVariant>

#include "data_sets.h"
#include "prepared.h"
#include "query_params.h"
#include "template.h"

namespace vn::report {

// Report variables set by the program, by name (case-insensitive).
using ReportVariables = QMap<QString, QVariant>;

// How much one report may take: beyond either, it fails with the reason
// (a template over a huge join or a large picture on every row must not
// take the program down).
struct ReportLimits {
    // Rows a data set's query may return, and data rows the report prints.
    int maxRows = 100000;
    // Bytes of the prepared pages with their pictures.
    qint64 maxBytes = qint64(512) * 1024 * 1024;
};

// What the caller of prepareReport may do while the report is prepared.
struct PrepareControl {
    // Asked before each band and, every few hundred statements, while the
    // template script runs (from the script's thread); true ends the
    // report as cancelled, a running script included.
    std::function<bool()> stopRequested;
    // CPU seconds the template script may use in all; 0: the settings
    // file's value (templateScriptSeconds(), report_settings.h).
    double scriptSeconds = 0;
    ReportLimits limits;
};

// Prepares the report. False with *error naming the place (band, object,
// data set, template line) when anything fails; `out` is then untouched, so
// a partial report is never taken for a complete one.
bool prepareReport(const ReportTemplate &t, const ReportVariables &variables, ReportData *data,
                   PreparedReport &out, QString *error, const PrepareControl &control = {});

// The template's script compiled as prepareReport compiles it (the report's
// functions declared, its <DataSet."FIELD"> and <Variable> references
// translated, the start procedure called), never run. False with the
// problem: `line` and `column` 1-based within t.script, line 0 when it is
// not on a line of the script. Columns on a line with references count in
// the translated text.
bool checkScript(const ReportTemplate &t, int *line, int *column, QString *message);

} // namespace vn::report
