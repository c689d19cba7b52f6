#pragma once
// The report preview: the pages with thumbnails, zoom (fit width, fit page,
// percentages), page navigation, find text, print through the system print
// dialog, page setup, open and save of a prepared report, and PDF export.
// Every page is drawn by the engine's one paint routine.
#include <QMainWindow>
#include <memory>

#include "prepared.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QScrollArea;
class QSpinBox;

namespace vn::report {

class PageView;

class PreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);
    ~PreviewWindow() override;

    void setReport(const PreparedReport &report);
    const PreparedReport &report() const { return report_; }

    int currentPage() const { return page_; }     // 0-based
    void showPage(int page);
    // "Fit width", "Fit page" or a percentage such as "100%".
    void setZoomMode(const QString &mode);
    double zoom() const;
    // Next page (after the current one, wrapping) holding `text`; -1 if none.
    int findNext(const QString &text);

    bool exportPdf(const QString &path, QString *error);
    bool saveReport(const QString &path, QString *error);
    bool openReport(const QString &path, QString *error);
    QPrinter *printer() const { return printer_.get(); }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildThumbnails();
    void applyZoom();
    void updateStatus();
    void print();
    void pageSetup();
    void exportPdfAction();
    void saveAction();
    void openAction();

    PreparedReport report_;
    int page_ = 0;
    QString zoomMode_ = QStringLiteral("100%");
    PageView *view_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QListWidget *thumbs_ = nullptr;
    QComboBox *zoomBox_ = nullptr;
    QSpinBox *pageBox_ = nullptr;
    QLabel *pageCount_ = nullptr;
    QLineEdit *findEdit_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace vn::report
