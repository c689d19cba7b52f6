#include "layout.h"

#include "band_output.h"
#include "expressions.h"
#include "pagination.h"
#include "report_settings.h"

namespace vn::report {

namespace {

// One report being built: the data sets, the expressions, the band output
// and the pagination wired together, and the bands taken in the report's
// order (page header and footer first, the summary last).
class Builder {
public:
    Builder(const ReportTemplate &t, const ReportVariables &vars, ReportData *data)
        : t_(t), data_(t.datasets, data), expressions_(t, vars, data_, error_), bands_(t, expressions_, data_, error_)
    {
        // A data set's SQL parameters are expressions of the report,
        // evaluated when the data set is opened.
        data_.setParameterValues([this](int ds, QMap<QString, QVariant> &values, QString *why) {
            return expressions_.parameterValues(ds, values, why);
        });
    }

    bool run(PreparedReport &out, QString *error, const PrepareControl &control)
    {
        control_ = &control;
        expressions_.setStopRequest(control.stopRequested);
        expressions_.setScriptCpuLimit(control.scriptSeconds > 0 ? control.scriptSeconds : templateScriptSeconds());
        data_.setRowLimit(control.limits.maxRows);
        bands_.setControl(control);
        const bool compiled = expressions_.compileParameters() && bands_.compile() && error_.text.isEmpty();
        if (!compiled || !expressions_.start())
            return fail(error);
        // Page header and footer are built once; their page fields are filled per page.
        for (const auto &b : t_.bands) {
            if (b->kind == BandKind::PageHeader && !bands_.render(*b, pages_.header, 0))
                return fail(error);
            if (b->kind == BandKind::PageFooter && !bands_.render(*b, pages_.footer, 0))
                return fail(error);
            if (b->kind == BandKind::PageHeader) {
                pages_.headerBand = b.get();
            }
            if (b->kind == BandKind::PageFooter)
                pages_.footerBand = b.get();
        }
        for (const auto &b : t_.bands) {
            if (b->kind == BandKind::PageHeader || b->kind == BandKind::PageFooter || b->kind == BandKind::Summary)
                continue;
            if (stopped() || !bands_.process(*b, 0))
                return fail(error);
        }
        for (const auto &b : t_.bands)
            if (b->kind == BandKind::Summary && (stopped() || !bands_.process(*b, 0)))
                return fail(error);
        expressions_.stop();
        if (stopped())
            return fail(error);
        PreparedReport r;
        r.name = t_.name;
        paginate(t_.page, bands_.blocks(), pages_, r);
        r.warnings = bands_.warnings() + expressions_.messages();
        out = std::move(r);
        return true;
    }

    // The template script compiled as run() compiles it, never run.
    bool checkScript(int *line, int *column, QString *message)
    {
        return expressions_.check(line, column, message);
    }

private:
    bool stopped() const { return control_ && control_->stopRequested && control_->stopRequested(); }

    // A stop asked for is the reason, whatever failed on the way out.
    bool fail(QString *error)
    {
        expressions_.stop();
        *error = stopped() ? QStringLiteral("the report was cancelled") : error_.text;
        return false;
    }

    const ReportTemplate &t_;
    BuildError error_;
    DataSets data_;
    Expressions expressions_;
    BandOutput bands_;
    PageBands pages_;
    const PrepareControl *control_ = nullptr;
};

} // namespace

bool prepareReport(const ReportTemplate &t, const ReportVariables &variables, ReportData *data,
                   PreparedReport &out, QString *error, const PrepareControl &control)
{
    Builder b(t, variables, data);
    return b.run(out, error, control);
}

bool checkScript(const ReportTemplate &t, int *line, int *column, QString *message)
{
    Builder b(t, {}, nullptr);
    return b.checkScript(line, column, message);
}

} // namespace vn::report
