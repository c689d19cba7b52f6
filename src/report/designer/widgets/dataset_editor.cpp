// The data set editor. It edits a copy of the template's data sets; the
// document takes the whole list on OK (its reader checks names, masters and
// uses), so Cancel changes nothing.
#include "dataset_editor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "vn/messages.h"
#include "vn/named.h"

namespace vn::report::design {

namespace {

constexpr int kTestRows = 50;

// The null test comes first, so a null byte array reads NULL and not "(0 bytes)". Binary values
// show their size, for example "(3 bytes)", because their content need not be text.
QString cellText(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.metaType().id() == QMetaType::QByteArray)
        return QStringLiteral("(%1 bytes)").arg(v.toByteArray().size());
    return v.toString();
}

} // namespace

// Builds the widgets, connects them, then fills the list and shows one data set. The widgets hold
// the edits of the data set at current_ only; sets_ holds the others, and store() carries the
// widget contents back.
DataSetEditor::DataSetEditor(TemplateDocument *doc, ReportData *data, const ReportVariables &testValues,
                             QWidget *parent, const QString &select)
    : QDialog(parent), doc_(doc), data_(data), testValues_(testValues), sets_(doc->report().datasets)
{
    setObjectName(QStringLiteral("dlgDataSets"));
    setWindowTitle(tr("Data Sets"));
    auto *top = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    top->addWidget(split, 1);

    // The list with add and remove.
    auto *left = new QWidget(split);
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    list_ = named(new QListWidget(left), "lstDataSets");
    ll->addWidget(list_);
    auto *lb = new QHBoxLayout;
    auto *add = named(new QPushButton(tr("Add"), left), "btnAddDataSet");
    remove_ = named(new QPushButton(tr("Remove"), left), "btnRemoveDataSet");
    lb->addWidget(add);
    lb->addWidget(remove_);
    ll->addLayout(lb);

    // The shown data set.
    details_ = new QWidget(split);
    auto *dl = new QVBoxLayout(details_);
    dl->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    name_ = named(new QLineEdit(details_), "edtDataSetName");
    master_ = named(new QComboBox(details_), "cmbMaster");
    master_->setToolTip(tr("A data set declared before this one whose current row the parameters may read"));
    form->addRow(tr("Name:"), name_);
    form->addRow(tr("Master:"), master_);
    dl->addLayout(form);
    dl->addWidget(new QLabel(tr("SQL:"), details_));
    sql_ = named(new QPlainTextEdit(details_), "edtSql");
    sql_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    sql_->setLineWrapMode(QPlainTextEdit::NoWrap);
    sql_->setTabChangesFocus(true);
    dl->addWidget(sql_, 2);

    auto *pbox = new QGroupBox(tr("Parameters"), details_);
    auto *pl = new QHBoxLayout(pbox);
    params_ = named(new QTableWidget(0, 2, pbox), "tblParams");
    params_->setHorizontalHeaderLabels({tr("Name"), tr("Expression")});
    params_->horizontalHeader()->setStretchLastSection(true);
    params_->verticalHeader()->setVisible(false);
    pl->addWidget(params_, 1);
    auto *pb = new QVBoxLayout;
    auto *detect = named(new QPushButton(tr("Detect"), pbox), "btnDetectParams");
    detect->setToolTip(tr("Lists the :parameters of the SQL"));
    auto *addParam = named(new QPushButton(tr("Add"), pbox), "btnAddParam");
    auto *removeParam = named(new QPushButton(tr("Remove"), pbox), "btnRemoveParam");
    pb->addWidget(detect);
    pb->addWidget(addParam);
    pb->addWidget(removeParam);
    pb->addStretch();
    pl->addLayout(pb);
    dl->addWidget(pbox, 1);

    auto *tbox = new QGroupBox(tr("Test run"), details_);
    auto *tl = new QVBoxLayout(tbox);
    auto *th = new QHBoxLayout;
    test_ = named(new QPushButton(tr("Test"), tbox), "btnTest");
    test_->setToolTip(tr("Runs the SQL with the parameters of the chosen calibration history"));
    testInfo_ = named(new QLabel(tbox), "lblTestInfo");
    th->addWidget(test_);
    th->addWidget(testInfo_, 1);
    tl->addLayout(th);
    testError_ = named(new QLabel(tbox), "lblTestError");
    testError_->setStyleSheet(QStringLiteral("color: #c00000;"));
    testError_->setWordWrap(true);
    testError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testError_->hide();
    tl->addWidget(testError_);
    rows_ = named(new QTableWidget(tbox), "tblTestRows");
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->verticalHeader()->setDefaultSectionSize(rows_->fontMetrics().height() + 6);
    tl->addWidget(rows_, 1);
    dl->addWidget(tbox, 3);

    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &DataSetEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DataSetEditor::reject);

    connect(add, &QPushButton::clicked, this, &DataSetEditor::addDataset);
    connect(remove_, &QPushButton::clicked, this, &DataSetEditor::removeDataset);
    connect(detect, &QPushButton::clicked, this, &DataSetEditor::detectParameters);
    connect(addParam, &QPushButton::clicked, this, [this] {
        const int r = params_->rowCount();
        params_->insertRow(r);
        params_->setItem(r, 0, new QTableWidgetItem);
        params_->setItem(r, 1, new QTableWidgetItem);
        params_->editItem(params_->item(r, 0));
    });
    connect(removeParam, &QPushButton::clicked, this, [this] {
        if (params_->currentRow() >= 0)
            params_->removeRow(params_->currentRow());
    });
    connect(test_, &QPushButton::clicked, this, &DataSetEditor::testRun);
    // When the user picks another row, the old data set is stored while current_ still points to
    // it, and only then is the new one shown. Code that changes the list itself sets loading_ to
    // skip this and calls showDataset() on its own.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (loading_)
            return;
        store();
        showDataset(row);
    });
    // textEdited fires for the user's typing but not for setText(), so filling the field in
    // showDataset() does not write to the list.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (current_ >= 0 && list_->item(current_))
            list_->item(current_)->setText(t);
    });

    // The row handler is already connected, so loading_ keeps it quiet while the list fills. The
    // data set named by select is shown, ignoring case; without a match it is the first one, and
    // with no data sets at all the index is -1.
    loading_ = true;
    int first = sets_.empty() ? -1 : 0;
    for (size_t i = 0; i < sets_.size(); ++i) {
        list_->addItem(sets_[i].name);
        if (sets_[i].name.compare(select, Qt::CaseInsensitive) == 0)
            first = int(i);
    }
    list_->setCurrentRow(first);
    loading_ = false;
    showDataset(first);
    resize(860, 640);
}

// Not a plain getter: it first stores what the widgets hold, so that the data set being edited is
// included.
std::vector<DataSetDef> DataSetEditor::datasets()
{
    store();
    return sets_;
}

// Does nothing when no data set is shown. It overwrites the entry at current_, so it must run
// before current_ or the positions in sets_ change.
void DataSetEditor::store()
{
    if (current_ < 0 || current_ >= int(sets_.size()))
        return;
    DataSetDef &d = sets_[size_t(current_)];
    d.name = name_->text().trimmed();
    d.sql = sql_->toPlainText();
    d.master = master_->currentData().toString();
    // Parameters keep what the file had beyond name and expression.
    std::vector<DataSetParam> params;
    for (int r = 0; r < params_->rowCount(); ++r) {
        DataSetParam p;
        // A table cell may have no item at all, which counts as empty text. Rows with both cells
        // empty are dropped, so an added row left blank leaves no parameter behind.
        p.name = params_->item(r, 0) ? params_->item(r, 0)->text().trimmed() : QString();
        p.expression = params_->item(r, 1) ? params_->item(r, 1)->text().trimmed() : QString();
        if (p.name.isEmpty() && p.expression.isEmpty())
            continue;
        // The table does not show extra, so it is fetched from the old parameter of the same name,
        // ignoring case. That is why d.params is replaced only after the loop.
        for (const DataSetParam &old : d.params)
            if (old.name.compare(p.name, Qt::CaseInsensitive) == 0)
                p.extra = old.extra;
        params.push_back(p);
    }
    d.params = std::move(params);
}

// Loads the widgets from sets_ and makes index the current data set; an index out of range gives
// -1 and blank widgets. It does not store what the widgets held, so a caller that wants to keep
// those edits must call store() first.
void DataSetEditor::showDataset(int index)
{
    loading_ = true;
    current_ = index >= 0 && index < int(sets_.size()) ? index : -1;
    const DataSetDef empty;
    const DataSetDef &d = current_ >= 0 ? sets_[size_t(current_)] : empty;
    name_->setText(d.name);
    sql_->setPlainText(d.sql);
    fillMasters();
    params_->setRowCount(0);
    for (const DataSetParam &p : d.params) {
        const int r = params_->rowCount();
        params_->insertRow(r);
        params_->setItem(r, 0, new QTableWidgetItem(p.name));
        params_->setItem(r, 1, new QTableWidgetItem(p.expression));
    }
    // clear() removes cells and headers but keeps the table's size, hence the two counts. Results
    // of an earlier test belong to another data set or an older SQL.
    rows_->clear();
    rows_->setRowCount(0);
    rows_->setColumnCount(0);
    testError_->clear();
    testError_->hide();
    testInfo_->clear();
    loading_ = false;
    updateEnabled();
}

// Offers the data sets before current_, so the first one can choose only "(none)". Each name is
// stored as item data as well, because store() reads the data; for "(none)" that is an empty
// string and not the translated caption.
void DataSetEditor::fillMasters()
{
    // The reader wants a master declared before the data set it leads.
    master_->clear();
    master_->addItem(tr("(none)"), QString());
    if (current_ < 0)
        return;
    for (int i = 0; i < current_; ++i)
        master_->addItem(sets_[size_t(i)].name, sets_[size_t(i)].name);
    const QString m = sets_[size_t(current_)].master;
    int at = master_->findData(m);
    if (at < 0 && !m.isEmpty()) {   // as the file has it, even if the reader will refuse it
        master_->addItem(m, m);
        at = master_->count() - 1;
    }
    // With no master set, at may be -1, and the maximum then selects "(none)".
    master_->setCurrentIndex(std::max(0, at));
}

// Testing also needs a data source, so without one the data sets can still be edited but not run.
void DataSetEditor::updateEnabled()
{
    details_->setEnabled(current_ >= 0);
    remove_->setEnabled(current_ >= 0);
    test_->setEnabled(current_ >= 0 && data_);
}

void DataSetEditor::addDataset()
{
    // The row change below runs under loading_, so the handler will not store the data set shown
    // so far; this call does it instead.
    store();
    QSet<QString> used;
    for (const DataSetDef &d : sets_)
        used << d.name.toLower();
    DataSetDef d;
    // Takes the first free number, ignoring case: with DataSet1 and dataset2 present the new one
    // is DataSet3.
    for (int n = 1;; ++n) {
        d.name = QStringLiteral("DataSet%1").arg(n);
        if (!used.contains(d.name.toLower()))
            break;
    }
    d.sql = QStringLiteral("SELECT * FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = :CalHistoryID");
    // Appended at the end, so all existing data sets are available as its master.
    sets_.push_back(d);
    loading_ = true;
    list_->addItem(d.name);
    list_->setCurrentRow(list_->count() - 1);
    loading_ = false;
    showDataset(int(sets_.size()) - 1);
    name_->setFocus();
    name_->selectAll();
}

void DataSetEditor::removeDataset()
{
    if (current_ < 0)
        return;
    // There is no store() here, as the widgets show the entry being removed. loading_ must cover
    // the list changes too: the handler's store() would otherwise write the removed data set's
    // contents over the one that moved into its place.
    sets_.erase(sets_.begin() + current_);
    loading_ = true;
    delete list_->takeItem(current_);
    // The successor moves up into the same index, so it is selected. Removing index 2 of three
    // gives min(2, 1) = 1, and removing the only one gives -1, which blanks the details.
    const int next = std::min(current_, int(sets_.size()) - 1);
    list_->setCurrentRow(next);
    loading_ = false;
    showDataset(next);
}

// Rebuilds the parameter list from the names in the SQL, in the order parameterNames() gives them.
// Parameters the SQL no longer mentions are dropped, so store() runs first to bring in the SQL and
// expressions as currently typed.
void DataSetEditor::detectParameters()
{
    if (current_ < 0)
        return;
    store();
    DataSetDef &d = sets_[size_t(current_)];
    // A parameter named like a report variable reads it; others wait for an expression.
    QStringList variables = programVariableNames();
    for (const Variable &v : doc_->report().variables)
        variables << v.name;
    std::vector<DataSetParam> params;
    for (const QString &name : parameterNames(d.sql)) {
        DataSetParam p;
        p.name = name;
        // A known parameter is taken over whole, with its spelling, expression and extra.
        for (const DataSetParam &old : d.params)
            if (old.name.compare(name, Qt::CaseInsensitive) == 0)
                p = old;
        // Only an empty expression is filled in, so one the user wrote is kept. For :customer and
        // a variable Customer the parameter becomes Customer with the expression <Customer>.
        // Program variables are listed first and win over template variables of the same name.
        if (p.expression.isEmpty())
            for (const QString &v : variables)
                if (v.compare(name, Qt::CaseInsensitive) == 0) {
                    p.name = v;
                    p.expression = QStringLiteral("<%1>").arg(v);
                    break;
                }
        params.push_back(p);
    }
    d.params = std::move(params);
    showDataset(current_);
}

// Runs the data set as it stands in the widgets, without handing anything to the document. Returns
// false when no data set is shown or the run fails, with the error in testError_; a run that
// yields no rows still counts as a success.
bool DataSetEditor::testRun()
{
    store();
    rows_->clear();
    rows_->setRowCount(0);
    rows_->setColumnCount(0);
    testInfo_->clear();
    if (current_ < 0)
        return false;
    DataTable t;
    QString error;
    if (!testDataset(data_, sets_[size_t(current_)], testValues_, kTestRows, &t, &error)) {
        testError_->setText(error);
        testError_->show();
        return false;
    }
    testError_->clear();
    testError_->hide();
    // The column count must be set before the labels, because labels beyond the existing columns
    // are ignored.
    rows_->setColumnCount(int(t.columns.size()));
    rows_->setHorizontalHeaderLabels(t.columns);
    rows_->setRowCount(int(t.rows.size()));
    // The second bound guards against rows shorter than the header, whose remaining cells stay
    // blank.
    for (int r = 0; r < t.rows.size(); ++r)
        for (int c = 0; c < t.columns.size() && c < t.rows[r].size(); ++c)
            rows_->setItem(r, c, new QTableWidgetItem(cellText(t.rows[r][c])));
    rows_->resizeColumnsToContents();
    const qsizetype n = t.rows.size();
    // A result that reaches the limit of 50 is called "the first 50 rows", as the table alone
    // cannot tell whether more would follow.
    QString info = n == 0 ? tr("No rows")
                   : n >= kTestRows ? tr("The first %1 rows").arg(kTestRows)
                   : n == 1         ? tr("1 row")
                                    : tr("%1 rows").arg(n);
    // Which values the parameters had: the history chosen in the designer.
    QStringList used;
    // Lists the test values whose names occur as parameters in the SQL, ignoring case, for example
    // " with ID = 7" for :id. Parameters with no test value of that name are left out.
    for (const QString &p : parameterNames(sets_[size_t(current_)].sql))
        for (auto it = testValues_.cbegin(); it != testValues_.cend(); ++it)
            if (it.key().compare(p, Qt::CaseInsensitive) == 0)
                used << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    if (!used.isEmpty())
        info += tr(" with %1").arg(used.join(QStringLiteral(", ")));
    testInfo_->setText(info);
    return true;
}

// The dialog closes only if the document takes the list. On refusal it stays open with its edits
// in place, so the user can correct them and press OK again.
void DataSetEditor::accept()
{
    QString error;
    if (!doc_->setDatasets(datasets(), &error)) {
        vn::showMessage(tr("The data sets cannot be taken over: %1").arg(error), vn::mkError, vn::mbOK);
        return;
    }
    QDialog::accept();
}

} // namespace vn::report::design
