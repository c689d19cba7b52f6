/*
 * Builds an event tree with a read-only memo below it. It fills neither: other code reaches both
 * through the public pointers.
 */
#include "windows/events_window.h"

#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>


namespace vn::process {

TfrmEvents::TfrmEvents(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmEvents"));
    setWindowTitle(QStringLiteral("Events"));
    lvwEvents = new QTreeWidget(this);
    lvwEvents->setObjectName(QStringLiteral("lvwEvents"));
    MemoResult = new QPlainTextEdit(this);
    MemoResult->setObjectName(QStringLiteral("MemoResult"));
    MemoResult->setReadOnly(true);
    // The memo's height is capped, so extra window height goes to the tree.
    MemoResult->setMaximumHeight(110);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(lvwEvents, 1);
    box->addWidget(MemoResult);
    resize(520, 300);
}

} // namespace vn::process
