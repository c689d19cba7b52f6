/*
 * Shows one measurement's uncertainty budget as a heading, a table of contributions and a summary
 * text. Everything is turned into text in the constructor, from a budget that was already
 * computed; nothing is recalculated or read from the database here. The small helpers above the
 * constructor fix how numbers and absent values are written.
 */
#include "windows/measurement_budget_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/measurement_budget.h"
#include "windows/measurement_grid.h"

namespace vn::process {

namespace {

QString number(double v) { return QString::number(v, 'g', 4); }
// An absent value stands for infinite degrees of freedom, so it is written out rather than left
// blank.
QString dofText(const std::optional<double> &dof)
{
    return dof ? QString::number(*dof, 'g', 4) : QStringLiteral("infinite");
}
// Ten significant digits, against four for the uncertainties; a one-sided limit shows "none" on
// its open side.
QString limitText(const std::optional<double> &v) { return v ? QString::number(*v, 'g', 10) : QStringLiteral("none"); }

} // namespace

// The budget is only read while the dialog is built and no reference to it is kept.
TfrmMeasurementBudget::TfrmMeasurementBudget(const MeasurementBudget &b, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMeasurementBudget"));
    setWindowTitle(QStringLiteral("Uncertainty Budget - ") + b.quantity);
    lblMeasurement = new QLabel(this);
    lblMeasurement->setObjectName(QStringLiteral("lblMeasurement"));
    // All values go into a single arg() call, so a percent sign inside a quantity or unit is not
    // taken for a placeholder.
    lblMeasurement->setText(QStringLiteral("%1: measured %2 %3, limits %4 to %5, rule %6")
                                .arg(b.quantity, QString::number(b.measured, 'g', 12), b.unit, limitText(b.lower),
                                     limitText(b.upper), b.rule));

    const QStringList headers = {QStringLiteral("Contribution"), QStringLiteral("Type"), QStringLiteral("Distribution"),
                                 QStringLiteral("Value"), QStringLiteral("u_i"), QStringLiteral("c_i"),
                                 QStringLiteral("|c_i| u_i"), QStringLiteral("Share"), QStringLiteral("DOF")};
    tblComponents = new QTableWidget(int(b.components.size()), int(headers.size()), this);
    tblComponents->setObjectName(QStringLiteral("tblComponents"));
    tblComponents->setHorizontalHeaderLabels(headers);
    tblComponents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblComponents->verticalHeader()->hide();
    for (int r = 0; r < b.components.size(); ++r) {
        const BudgetComponent &c = b.components.at(r);
        // The cells must follow the order of the headers above, as they are matched by position
        // only. The share is a fraction: 0.256 shows as "25.6 %".
        const QStringList cells = {c.name,
                                   c.kind,
                                   c.distribution,
                                   number(c.value),
                                   number(c.standardUncertainty),
                                   number(c.sensitivity),
                                   number(c.contribution),
                                   QString::number(100 * c.share, 'f', 1) + QStringLiteral(" %"),
                                   dofText(c.dof)};
        for (int col = 0; col < cells.size(); ++col)
            tblComponents->setItem(r, col, new QTableWidgetItem(cells.at(col)));
    }
    // Widths are fitted after the cells are filled, because they depend on the contents.
    tblComponents->resizeColumnsToContents();

    lblCombined = new QLabel(this);
    lblCombined->setObjectName(QStringLiteral("lblCombined"));
    // The coverage probability is stored as a fraction too, so 0.9545 is shown as 95.45.
    QString combined = QStringLiteral("u_c = %1   nu_eff = %2   k = %3   U = %4 %5 (p = %6 %)   w = %7")
                           .arg(number(b.standardUncertainty), dofText(b.dof), QString::number(b.coverageFactor, 'f', 3),
                                number(b.expandedUncertainty), b.unit,
                                QString::number(100 * b.coverageProbability, 'f', 2), number(b.guardBand));
    // An empty or unknown code gives an empty text, and the statement line is then left out.
    const QString statement = statementTextOfCode(b.conformity);
    if (!statement.isEmpty())
        combined += QStringLiteral("\nStatement: ") + statement;
    // PFA and TUR are optional; each is appended to the last line written, which is the summary
    // itself when there is no statement.
    if (b.pfa)
        combined += QStringLiteral("   PFA = ") + QString::number(*b.pfa, 'g', 3);
    if (b.tur)
        combined += QStringLiteral("   TUR = ") + QString::number(*b.tur, 'g', 3);
    lblCombined->setText(combined);

    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblMeasurement);
    layout->addWidget(tblComponents, 1);
    layout->addWidget(lblCombined);
    layout->addWidget(ok, 0, Qt::AlignRight);
    resize(760, 320);
}

} // namespace vn::process
