#pragma once
// The base of the equipment window's three modal dialogs (category, model,
// unit). Each is created for one add or edit: the caller sets the identifier
// first (so the name check of the filling excludes the row itself), fills the
// fields and shows it.
#include <QDialog>

#include "logic/catalogue.h"

class QLineEdit;
class QPushButton;

namespace eq {

// Shared by the dialogs: the Add/Edit button follows the name field (enabled
// when it is not empty and no other row holds the value).
class TNamedDialog : public QDialog {
    Q_OBJECT
public:
    // "Add" or "Edit": the button's caption and the dialog's caption.
    void setMode(bool adding);

    QLineEdit *edtName = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    TNamedDialog(Level level, const QString &subject, QWidget *parent);
    void finishButtons();               // creates OK and Cancel and wires them
    virtual qint64 editedId() const = 0;
    virtual bool inputFits() = 0;       // length checks before closing
    bool adding() const { return adding_; }

private:
    void nameChanged(const QString &text);
    Level level_;
    QString subject_;
    bool adding_ = true;
};

} // namespace eq
