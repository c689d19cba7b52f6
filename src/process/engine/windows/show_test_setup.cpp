/*
 * Builds a modal dialog with a name, a picture panel, a read-only remark and two buttons, and
 * fills it from test setup records. The constructor creates the widgets once; fill only changes
 * their contents, so it may be called again on the same window. Picture and caption share one
 * area, because the picture widget lies on top of the label that carries the caption.
 */
#include "windows/show_test_setup.h"
#include "gui/scaled_picture.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vn::process {

// Without a parent the active window takes that role, which ties the modal dialog to the window
// the user is working in. If no window is active either, the parent stays null.
TfrmShowTestSetup::TfrmShowTestSetup(QWidget *parent)
    : QDialog(parent ? parent : QApplication::activeWindow(),
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmShowTestSetup"));
    setWindowTitle(QStringLiteral("Test Setup"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(640, 560);

    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    QFont f = lblName->font();
    f.setBold(true);
    // The size is relative to the default font: 10 points become 13.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    lblName->setFont(f);

    // The panel shows its caption behind the picture: visible while the
    // picture is empty ("Loading Diagram ...", then "No Diagram").
    pnlPhoto = new QLabel(QStringLiteral("Loading Diagram ..."), this);
    pnlPhoto->setObjectName(QStringLiteral("pnlPhoto"));
    pnlPhoto->setAlignment(Qt::AlignCenter);
    pnlPhoto->setFrameShape(QFrame::NoFrame);
    pnlPhoto->setAutoFillBackground(true);
    pnlPhoto->setPalette(pal);
    pnlPhoto->setMinimumHeight(300);
    imgPhoto = new ScaledPicture(pnlPhoto);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    // The layout sits on the label itself, so the picture follows the panel's size; zero margins
    // let it cover the whole panel.
    auto *photoLayout = new QVBoxLayout(pnlPhoto);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    photoLayout->addWidget(imgPhoto);

    mmoRemark = new QPlainTextEdit(this);
    mmoRemark->setObjectName(QStringLiteral("mmoRemark"));
    mmoRemark->setReadOnly(true);
    mmoRemark->setFrameShape(QFrame::NoFrame);
    mmoRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The instruction wraps at the window's width: nothing to scroll sideways.
    mmoRemark->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmoRemark->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmoRemark->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    mmoRemark->setMaximumHeight(140);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblName);
    // Stretch 1 gives spare height to the picture panel, while the remark stays capped at 140
    // pixels.
    layout->addWidget(pnlPhoto, 1);
    layout->addWidget(mmoRemark);
    layout->addLayout(buttons);
}

bool TfrmShowTestSetup::fill(const QList<TestSetupRecord> &rows)
{
    // Clearing first makes an empty list return false even if an earlier call had set a name.
    lblName->clear();
    for (const TestSetupRecord &row : rows) {
        lblName->setText(row.name);
        mmoRemark->setPlainText(row.remark);
        // The old picture goes before the new data is tried. A row whose diagram is empty or does
        // not load then shows the caption, not the picture of the row before it.
        imgPhoto->clearImage();
        if (row.diagram.isEmpty() || !imgPhoto->setImageData(row.diagram))
            pnlPhoto->setText(QStringLiteral("No Diagram"));
    }
    return !lblName->text().isEmpty();
}

} // namespace vn::process
