// The chart series dialog.
#include "series_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "vn/named.h"

namespace vn::report::design {

// Each entry of the list becomes one table row through addRow(), and series() turns the rows back
// into the same shape. The argument itself is not changed; the caller has to fetch the edited
// list.
SeriesDialog::SeriesDialog(const QVariantList &series, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgSeries"));
    setWindowTitle(tr("Chart Series"));
    auto *l = new QVBoxLayout(this);
    table_ = named(new QTableWidget(0, 4, this), "tblSeries");
    table_->setHorizontalHeaderLabels({tr("Label"), tr("X (per row)"), tr("Y (per row)"), tr("Colour")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setToolTip(tr("Expressions such as <Data.\"FIELD2\">; X gives the category or the x value of each row"));
    for (const QVariant &v : series)
        addRow(v.toStringList());
    l->addWidget(table_);

    auto *row = new QHBoxLayout;
    auto *add = named(new QPushButton(tr("Add"), this), "btnAddSeries");
    auto *remove = named(new QPushButton(tr("Remove"), this), "btnRemoveSeries");
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    l->addLayout(row);
    connect(add, &QPushButton::clicked, this, [this] {
        // The number in the label comes from the current row count: with two rows in the table the
        // new one is "Series 3". After a removal a label can therefore occur twice, which does no
        // harm here since rows are told apart by position.
        addRow({tr("Series %1").arg(table_->rowCount() + 1), QString(), QString(), QStringLiteral("#0000ff")});
        // Column 2 is the y expression, which starts out blank, so the user can type it straight
        // away.
        table_->setCurrentCell(table_->rowCount() - 1, 2);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 when no cell is current, for instance in an empty table.
        if (table_->currentRow() >= 0)
            table_->removeRow(table_->currentRow());
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(buttons);
    resize(620, 260);
}

void SeriesDialog::addRow(const QStringList &fields)
{
    const int r = table_->rowCount();
    table_->insertRow(r);
    // value(c) gives an empty text past the end of the list, so an entry with fewer than four
    // fields still fills the whole row; fields after the fourth are dropped.
    for (int c = 0; c < 4; ++c)
        table_->setItem(r, c, new QTableWidgetItem(fields.value(c)));
}

QVariantList SeriesDialog::series() const
{
    // This reads the table as it stands, whether the dialog was accepted or cancelled, so the
    // caller must look at the dialog's result first.
    QVariantList out;
    for (int r = 0; r < table_->rowCount(); ++r) {
        QStringList f;
        for (int c = 0; c < 4; ++c)
            f << (table_->item(r, c) ? table_->item(r, c)->text() : QString());
        // Wrapping the list in a QVariant keeps the row as one nested element of the result.
        out << QVariant(f);
    }
    return out;
}

} // namespace vn::report::design
