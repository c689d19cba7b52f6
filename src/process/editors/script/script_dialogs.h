#pragma once
// The script editor's two small dialogs: the language choice of New and
// the search text of Find.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace vn::process {

// "New Script": a language choice (none at first); OK only once chosen.
class TfrmNewScript : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewScript(QWidget *parent = nullptr);
    // 0 Basic, 1 C++, 2 Pascal; -1 while none is chosen.
    int chosenDialect() const;

    QGroupBox *rgLanguage = nullptr;
    QRadioButton *rbBasic = nullptr, *rbCpp = nullptr, *rbPascal = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

// "Find...": one text field, confirmed by its default button or Enter.
class TFrmFind : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFind(const QString &lastText, QWidget *parent = nullptr);
    QString text() const;

    QLabel *lblPrompt = nullptr;
    QLineEdit *edtFind = nullptr;
    QPushButton *btnFind = nullptr;
};

} // namespace vn::process
