/*
 * Builds the modal instrument picker and keeps its OK button in step with the combo box.
 * fillInstruments loads the entries with their addresses and leaves nothing selected; choosing an
 * item enables OK, and selectedAddress reads the address back from that item.
 */
#include "libSelectEq.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>
#include "vn/mdi.h"

namespace {
QWidget *mainWindow()
{
    // window() climbs from the MDI area to the top-level window that holds it; a null result
    // leaves the dialog without a parent.
    QMdiArea *area = vn::mdiArea();
    return area ? area->window() : nullptr;
}
} // namespace

TfrmSelectEq::TfrmSelectEq(QWidget *parent)
    : QDialog(parent ? parent : mainWindow(),
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSelectEq"));
    setWindowTitle(QStringLiteral("Select Equipment"));
    setModal(true);

    lblMsg = new QLabel(QStringLiteral("Please select an equipment...."), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setWordWrap(true);
    Label2 = new QLabel(QStringLiteral("Select Equipment:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    cbxEquipment = new QComboBox(this);
    cbxEquipment->setObjectName(QStringLiteral("cbxEquipment"));
    cbxEquipment->setEditable(false);
    cbxEquipment->setMinimumContentsLength(40);
    Label2->setBuddy(cbxEquipment);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg);
    layout->addWidget(Label2);
    layout->addWidget(cbxEquipment);
    layout->addLayout(buttons);

    connect(cbxEquipment, &QComboBox::currentIndexChanged, this, &TfrmSelectEq::cbxEquipmentChange);
    // OK closes the dialog only with a non-negative address, so a caller that gets Accepted can
    // use selectedAddress directly. The test stands beside the disabled button, which only follows
    // the index.
    connect(btnOK, &QPushButton::clicked, this, [this]() {
        if (selectedAddress() >= 0)
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSelectEq::fillInstruments(const vn::process::InstrumentList &entries)
{
    cbxEquipment->clear();
    for (const auto &e : entries) {
        // A trailing line feed of the identity answer stays in the entry
        // but is not shown as a second line.
        QString shown = e.text;
        // The loop removes any mix of trailing line ends, so "ID,1\r\n" is shown as "ID,1". The
        // entry passed in is const and stays unchanged.
        while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r')))
            shown.chop(1);
        cbxEquipment->addItem(shown, e.address);
    }
    // Adding the first item to an empty combo box selects it, so the selection is taken back after
    // filling.
    cbxEquipment->setCurrentIndex(-1);
    // The change signal comes only when the index really changes. With an empty list it may
    // already be -1, so the handler is called directly to make sure OK is disabled.
    cbxEquipmentChange(-1);
}

int TfrmSelectEq::selectedAddress() const
{
    const int i = cbxEquipment->currentIndex();
    // The address travels as item data, so two instruments with the same text are still told
    // apart.
    return i < 0 ? -1 : cbxEquipment->itemData(i).toInt();
}

void TfrmSelectEq::cbxEquipmentChange(int index)
{
    btnOK->setEnabled(index >= 0);
}
