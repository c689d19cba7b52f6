/*
 * Shows a prepared report page by page, with thumbnails, zoom, text search, printing, PDF export
 * and saving or opening of prepared files. The window keeps the report itself and hands the page
 * widget a pointer into it, so a change of report has to end with a page being shown again.
 * Toolbar, thumbnails, page box and search all change the page through one method, which limits
 * the number, applies the zoom and brings the other controls into line. The zoom is kept as a mode
 * text and turned into a factor for the page on show.
 */
#include "preview_window.h"

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>

#include "page_view.h"
#include "render.h"
#include "vn/chooser.h"
#include "vn/messages.h"

namespace vn::report {

PreviewWindow::PreviewWindow(QWidget *parent)
    : QMainWindow(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    printer_->setFullPage(true);   // the default printer, no extra margins

    view_ = new PageView;
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("scrPages"));
    scroll_->setWidget(view_);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    setCentralWidget(scroll_);

    thumbs_ = new QListWidget;
    thumbs_->setObjectName(QStringLiteral("lvwThumbnails"));
    thumbs_->setViewMode(QListView::IconMode);
    thumbs_->setFlow(QListView::TopToBottom);
    thumbs_->setIconSize(QSize(100, 130));
    thumbs_->setMovement(QListView::Static);
    thumbs_->setWrapping(false);
    auto *dock = new QDockWidget(QStringLiteral("Pages"), this);
    dock->setObjectName(QStringLiteral("dockThumbnails"));
    dock->setWidget(thumbs_);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    // A row of -1 means that the list has no current item, as after it is cleared.
    connect(thumbs_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != page_)
            showPage(row);
    });

    auto *tb = addToolBar(QStringLiteral("Preview"));
    tb->setObjectName(QStringLiteral("tbPreview"));
    // Adds one toolbar action under an object name. An empty key leaves it without a shortcut, and
    // the action is returned so that the find field can trigger it too.
    auto act = [&](const QString &name, const QString &text, const QKeySequence &key, auto fn) {
        QAction *a = tb->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    act(QStringLiteral("actPrint"), QStringLiteral("Print"), QKeySequence::Print, [this] { print(); });
    act(QStringLiteral("actPageSetup"), QStringLiteral("Page Setup"), QKeySequence(), [this] { pageSetup(); });
    act(QStringLiteral("actExportPdf"), QStringLiteral("Export PDF"), QKeySequence(), [this] { exportPdfAction(); });
    act(QStringLiteral("actOpen"), QStringLiteral("Open"), QKeySequence::Open, [this] { openAction(); });
    act(QStringLiteral("actSave"), QStringLiteral("Save"), QKeySequence::Save, [this] { saveAction(); });
    tb->addSeparator();
    act(QStringLiteral("actFirst"), QStringLiteral("|<"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { showPage(0); });
    // On the first page this asks for page -1, which showPage turns into 0, so the buttons need no
    // checks of their own at either end.
    act(QStringLiteral("actPrior"), QStringLiteral("<"), QKeySequence(Qt::Key_PageUp), [this] { showPage(page_ - 1); });
    pageBox_ = new QSpinBox;
    pageBox_->setObjectName(QStringLiteral("spnPage"));
    pageBox_->setMinimum(1);
    tb->addWidget(pageBox_);
    pageCount_ = new QLabel;
    tb->addWidget(pageCount_);
    // The box counts from 1 and page_ from 0.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != page_)
            showPage(v - 1);
    });
    act(QStringLiteral("actNext"), QStringLiteral(">"), QKeySequence(Qt::Key_PageDown), [this] { showPage(page_ + 1); });
    act(QStringLiteral("actLast"), QStringLiteral(">|"), QKeySequence(Qt::CTRL | Qt::Key_End), [this] { showPage(int(report_.pages.size()) - 1); });
    tb->addSeparator();
    zoomBox_ = new QComboBox;
    zoomBox_->setObjectName(QStringLiteral("cbxZoom"));
    zoomBox_->addItems({QStringLiteral("Fit width"), QStringLiteral("Fit page"), QStringLiteral("50%"), QStringLiteral("75%"),
                        QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%")});
    // Set before the connect below, so the starting mode does not run setZoomMode while the window
    // is still being built.
    zoomBox_->setCurrentText(zoomMode_);
    tb->addWidget(zoomBox_);
    connect(zoomBox_, &QComboBox::currentTextChanged, this, [this](const QString &t) { setZoomMode(t); });
    tb->addSeparator();
    findEdit_ = new QLineEdit;
    findEdit_->setObjectName(QStringLiteral("edtFind"));
    findEdit_->setPlaceholderText(QStringLiteral("Find text"));
    findEdit_->setMaximumWidth(180);
    tb->addWidget(findEdit_);
    auto findAct = act(QStringLiteral("actFind"), QStringLiteral("Find"), QKeySequence::FindNext, [this] {
        if (findNext(findEdit_->text()) < 0)
            statusBar()->showMessage(QStringLiteral("\"%1\" not found").arg(findEdit_->text()), 4000);
    });
    // Enter in the field takes the same path as the button and its shortcut, including the "not
    // found" message.
    connect(findEdit_, &QLineEdit::returnPressed, findAct, &QAction::trigger);
    resize(1000, 900);
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::setReport(const PreparedReport &report)
{
    report_ = report;
    page_ = 0;
    setWindowTitle(report_.name.isEmpty() ? QStringLiteral("Preview") : QStringLiteral("Preview - ") + report_.name);
    // Lowering the maximum can change the box's value and so reach showPage through valueChanged,
    // which is why report_ and page_ are set first. With page 10 on show, a report of 3 pages
    // moves the box to 3 and shows index 2 until the last call here goes back to index 0. An empty
    // report still gets a maximum of 1.
    pageBox_->setMaximum(std::max<int>(1, int(report_.pages.size())));
    pageCount_->setText(QStringLiteral(" of %1 ").arg(report_.pages.size()));
    buildThumbnails();
    showPage(0);
}

void PreviewWindow::buildThumbnails()
{
    thumbs_->clear();
    for (int i = 0; i < report_.pages.size(); ++i) {
        // At 0.45 pixels per millimetre an A4 page becomes about 95 by 134 pixels, close to the
        // icon size of 100 by 130. Rows are added in page order, so a row number is also a page
        // index.
        const QImage img = renderPageImage(report_.pages[i], 0.45);
        auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(img)), QString::number(i + 1));
        thumbs_->addItem(item);
    }
}

void PreviewWindow::showPage(int page)
{
    if (report_.pages.isEmpty()) {
        // The view must drop its pointer here, since the page it showed may have belonged to the
        // former report.
        view_->setPage(nullptr);
        return;
    }
    // Any number is accepted: in a report of 5 pages, -1 becomes 0 and 5 becomes 4.
    page_ = std::clamp(page, 0, int(report_.pages.size()) - 1);
    view_->setPage(&report_.pages[page_]);
    // Needs the new page_, because the fit modes use that page's own size and pages may differ.
    applyZoom();
    // Moving the box and the list to the new page must not send their signals, which lead back
    // into this method.
    QSignalBlocker b1(pageBox_), b2(thumbs_);
    pageBox_->setValue(page_ + 1);
    thumbs_->setCurrentRow(page_);
    updateStatus();
}

void PreviewWindow::setZoomMode(const QString &mode)
{
    zoomMode_ = mode;
    // The texts already agree when the change came from the box; otherwise the box is moved
    // silently, so that this method is not entered a second time.
    if (zoomBox_->currentText() != mode) {
        QSignalBlocker b(zoomBox_);
        zoomBox_->setCurrentText(mode);
    }
    applyZoom();
}

double PreviewWindow::zoom() const
{
    return view_->zoom();
}

void PreviewWindow::applyZoom()
{
    if (report_.pages.isEmpty())
        return;
    const QSizeF mm = report_.pages[page_].size;
    const double base = view_->basePxPerMm();
    // The 16 pixels are the page view's margin of 8 on both sides. With a viewport 810 pixels wide
    // at 96 dpi, 794 are left for an A4 page of 793.7, so "Fit width" gives a factor of about 1.0.
    const QSize avail = scroll_->viewport()->size() - QSize(16, 16);
    double z = 1.0;
    if (zoomMode_ == QLatin1String("Fit width"))
        z = avail.width() / (mm.width() * base);
    else if (zoomMode_ == QLatin1String("Fit page"))
        z = std::min(avail.width() / (mm.width() * base), avail.height() / (mm.height() * base));
    else {
        bool ok = false;
        // Works on a copy, as remove() changes the string in place. "150%" gives 1.5; text that is
        // no number, or a value of zero or less, falls back to 1.0.
        const double pct = QString(zoomMode_).remove(QLatin1Char('%')).trimmed().toDouble(&ok);
        z = ok && pct > 0 ? pct / 100.0 : 1.0;
    }
    view_->setZoom(z);
}

void PreviewWindow::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    // Both fit modes begin with this word; a percentage does not depend on the window's size.
    if (zoomMode_.startsWith(QLatin1String("Fit")))
        applyZoom();
}

void PreviewWindow::updateStatus()
{
    statusBar()->showMessage(QStringLiteral("Page %1 of %2").arg(page_ + 1).arg(report_.pages.size()));
}

int PreviewWindow::findNext(const QString &text)
{
    // Set before the search, so the marks follow the text even when no page is found, and an empty
    // text removes them.
    view_->setHighlight(text);
    if (text.isEmpty() || report_.pages.isEmpty())
        return -1;
    const int n = int(report_.pages.size());
    // Starts after the current page, wraps round and tries the current page last, so repeated
    // calls step through the matches. With 5 pages and page_ at 3 the order is 4, 0, 1, 2, 3.
    for (int k = 1; k <= n; ++k) {
        const int i = (page_ + k) % n;
        if (report_.pageText(i).contains(text, Qt::CaseInsensitive)) {
            showPage(i);
            return i;
        }
    }
    return -1;
}

void PreviewWindow::print()
{
    QPrintDialog dlg(printer_.get(), this);
    dlg.setObjectName(QStringLiteral("dlgPrint"));
    dlg.setMinMax(1, int(report_.pages.size()));
    if (dlg.exec() != QDialog::Accepted)
        return;
    QList<int> pages;
    // Without a chosen range both are 0 and the list stays empty. A range of 2 to 4 becomes the
    // indices 1, 2, 3.
    const int from = printer_->fromPage(), to = printer_->toPage();
    if (from > 0 && to >= from)
        for (int i = from; i <= to; ++i)
            pages << i - 1;
    QString error;
    if (!paintPages(*printer_, report_, pages, &error, true))
        vn::showMessage(QStringLiteral("The report could not be printed: ") + error, vn::mkError, vn::mbOK);
}

void PreviewWindow::pageSetup()
{
    // Works on the same printer object as print(), so what is set here holds for later printing
    // from this window.
    QPageSetupDialog dlg(printer_.get(), this);
    dlg.setObjectName(QStringLiteral("dlgPageSetup"));
    dlg.exec();
}

bool PreviewWindow::exportPdf(const QString &path, QString *error)
{
    return writePdf(report_, path, error);
}

bool PreviewWindow::saveReport(const QString &path, QString *error)
{
    return report_.saveFile(path, error);
}

bool PreviewWindow::openReport(const QString &path, QString *error)
{
    // Loaded into a local report first: if that fails, the report on show and its page stay as
    // they were.
    PreparedReport r;
    if (!r.loadFile(path, error))
        return false;
    setReport(r);
    return true;
}

void PreviewWindow::exportPdfAction()
{
    const QString path = vn::chooser().saveFile(this, QStringLiteral("Export PDF"), QString(), QStringLiteral("PDF files (*.pdf)"));
    QString error;
    // An empty path ends the action without a message. The path is tested first, so no export is
    // tried then; saving and opening work the same way.
    if (!path.isEmpty() && !exportPdf(path, &error))
        vn::showMessage(QStringLiteral("The PDF file could not be written: ") + error, vn::mkError, vn::mbOK);
}

void PreviewWindow::saveAction()
{
    const QString path = vn::chooser().saveFile(this, QStringLiteral("Save prepared report"), QString(),
                                                QStringLiteral("Prepared reports (*.vrp)"));
    QString error;
    if (!path.isEmpty() && !saveReport(path, &error))
        vn::showMessage(QStringLiteral("The report could not be saved: ") + error, vn::mkError, vn::mbOK);
}

void PreviewWindow::openAction()
{
    const QString path = vn::chooser().openFile(this, QStringLiteral("Open prepared report"), QString(),
                                                QStringLiteral("Prepared reports (*.vrp)"));
    QString error;
    if (!path.isEmpty() && !openReport(path, &error))
        vn::showMessage(QStringLiteral("The report could not be opened: ") + error, vn::mkError, vn::mbOK);
}

} // namespace vn::report
