/*
 * Builds a fixed-size dialog in the constructor, with the program icon beside the texts and an OK
 * button below that closes it through accept, and moves it to the middle of the primary screen at
 * each show.
 */
#include "TAboutBox.h"
#include "logo.h"
#include "vnGeneral.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vn::shell {

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));

    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(logoPixmap(64));
    auto *product = new QLabel(kAppTitle);
    product->setObjectName(QStringLiteral("ProductName"));
    // The size is raised relative to the label's own font, so the heading follows the system font:
    // a 10 point default gives 14 point bold.
    QFont f = product->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    product->setFont(f);
    auto *version = new QLabel(QStringLiteral("Version 1.0"));
    version->setObjectName(QStringLiteral("Version"));
    auto *notice = new QLabel(QStringLiteral(
        "Calibration management for electronic test equipment laboratories.\n"
        "Built with Qt and Firebird."));
    notice->setObjectName(QStringLiteral("Comments"));
    notice->setWordWrap(true);
    auto *link = new QLabel(QStringLiteral("<a href=\"https://www.vantrel.example/\">www.vantrel.example</a>"));
    link->setObjectName(QStringLiteral("lblWebSite"));
    // Lets the label hand a clicked link to the desktop's browser; without it the label would only
    // emit linkActivated, which nothing here listens to.
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);

    auto *ok = new QPushButton(QStringLiteral("&OK"));
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(version);
    text->addWidget(notice);
    text->addWidget(link);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(row);
    // Runs after the layouts are filled, because the size hint comes from them. The width is at
    // least 360 and the height is as hinted: a hint of 300 by 200 gives 360 by 200.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace vn::shell
