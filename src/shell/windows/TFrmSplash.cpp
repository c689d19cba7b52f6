/*
 * Builds the frameless start-up window and keeps its status text and progress bar, which are also
 * the only store for those two values. Changes through setStatus, setProgress and stepIt go to the
 * widgets first and are then reported by progressChanged. An application-wide event filter hides
 * the window when a modal one appears and shows it again later. Two flags, stepping_ and
 * steppedAside_, tell that automatic hiding apart from a hide or show requested by the start-up
 * code.
 */
#include "TFrmSplash.h"
#include "logo.h"
#include "vnGeneral.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace vn::shell {

TFrmSplash::TFrmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmSplash"));
    setWindowTitle(QStringLiteral("Loading ... "));
    setFixedSize(440, 250);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlSplash"));
    panel->setFrameShape(QFrame::Box);
    panel->setCursor(Qt::WaitCursor);
    // The #pnlSplash selector matches the object name set above, so the border and background stay
    // on the panel and are not inherited by the labels inside it.
    panel->setStyleSheet(QStringLiteral("#pnlSplash { background: white; border: 1px solid rgb(0,102,153); }"));

    auto *logo = new QLabel(panel);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setPixmap(logoPixmap(96));
    auto *title = new QLabel(kProductName, panel);
    title->setObjectName(QStringLiteral("lblProduct"));
    QFont big = title->font();
    big.setPointSize(30);
    big.setBold(true);
    title->setFont(big);
    title->setStyleSheet(QStringLiteral("color: rgb(0,102,153);"));

    lblStatus_ = new QLabel(QStringLiteral("Loading ..."), panel);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));

    jspProgress_ = new QProgressBar(panel);
    jspProgress_->setObjectName(QStringLiteral("jspProgress"));
    jspProgress_->setRange(0, 100);
    jspProgress_->setValue(0);
    jspProgress_->setTextVisible(false);
    jspProgress_->setFixedHeight(16);
    jspProgress_->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid rgb(0,102,153); background: white; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 white, stop:1 rgb(0,102,153)); width: 16px; margin: 1px; }"));

    auto *notice = new QLabel(QStringLiteral("Calibration laboratory system \u2022 All rights reserved"), panel);
    notice->setObjectName(QStringLiteral("lblNotice"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(QStringLiteral("background: rgb(0,102,153); color: white; padding: 3px;"));

    auto *head = new QHBoxLayout;
    head->addWidget(logo);
    head->addWidget(title, 1);
    auto *col = new QVBoxLayout(panel);
    // No side or bottom margin here, so the notice strip reaches the panel's edges; the inner body
    // layout brings its own 16 pixel margins.
    col->setContentsMargins(0, 12, 0, 0);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 8);
    body->addLayout(head);
    body->addStretch();
    body->addWidget(lblStatus_);
    body->addWidget(jspProgress_);
    col->addLayout(body, 1);
    col->addWidget(notice);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Filtering on the application object lets this window see modal windows it has no pointer to.
    // Qt drops the filter when this object is destroyed.
    qApp->installEventFilter(this);
}

// show() and hide() both end up here, also when eventFilter calls them. Outside the filter the
// call clears steppedAside_, so a splash hidden by the start-up code is not brought back when a
// modal window closes.
void TFrmSplash::setVisible(bool visible)
{
    // Shown or hidden by the start-up itself: that decision stands, whatever
    // modal window comes and goes.
    if (!stepping_)
        steppedAside_ = false;
    QWidget::setVisible(visible);
}

bool TFrmSplash::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    // Child widgets, non-modal windows and the splash itself are ignored. The last matters because
    // hide() and show() below send events through this same filter while stepping_ is set.
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w == this || !w->isWindow() || !w->isModal())
        return false;
    stepping_ = true;
    if (event->type() == QEvent::Show && isVisible()) {
        hide();
        // Set after hide(), and only if the splash was visible. A second modal window finds it
        // already hidden and leaves the flag as it is.
        steppedAside_ = true;
    } else if (event->type() == QEvent::Hide && steppedAside_) {
        // Back only when no other modal window is still up.
        const QWidget *modal = QApplication::activeModalWidget();
        // The closing window may still be reported as the active modal one while its Hide event is
        // handled, so it is not counted as another.
        if (!modal || modal == w) {
            steppedAside_ = false;
            show();
            paintNow();
        }
    }
    stepping_ = false;
    // False lets the event go on to its receiver; the filter only watches.
    return false;
}

void TFrmSplash::setStatus(const QString &text)
{
    lblStatus_->setText(text);
    emit progressChanged(text, jspProgress_->value());
}

QString TFrmSplash::status() const { return lblStatus_->text(); }

void TFrmSplash::stepIt()
{
    // Capped here, so from 90 the next step gives 100 and not 110.
    setProgress(qMin(100, jspProgress_->value() + 20));
}

void TFrmSplash::setProgress(int value)
{
    jspProgress_->setValue(value);
    emit progressChanged(lblStatus_->text(), value);
}

int TFrmSplash::progress() const { return jspProgress_->value(); }

// repaint() draws immediately instead of queueing an update, so the window is current even while
// start-up work keeps the event loop from running.
void TFrmSplash::paintNow()
{
    if (isVisible())
        repaint();
}

} // namespace vn::shell
