#pragma once
// TfrmCustomer: the customer list and one customer's fields, a child window
// of the shell's main window. The buttons call the customer operations.
#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace cm {

class TfrmCustomer : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCustomer(QWidget *parent = nullptr);

    QListWidget *lbExploreList = nullptr;
    QLabel *lblTotal = nullptr;
    QHash<QString, QLineEdit *> edits;   // by CUSTOMER column
    QComboBox *cbCountry = nullptr;
    QPlainTextEdit *mmoRemark = nullptr;
    QPushButton *bbNew = nullptr, *bbDelete = nullptr, *bbUpdate = nullptr, *bbClose = nullptr;

    bool modified() const { return modified_; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void reloadList();
    void enableFields(bool on);
    void clearFields();
    void setModified(bool on);
    void listRowChanged(int row);
    // The question about unsaved changes: No drops them, Yes stores them.
    enum class Pending { Dropped, Saved, SavedNew, Kept };
    Pending resolvePendingChanges();
    int rowOf(qint64 id) const;
    void btnNewClick();
    void btnUpdateClick();
    void btnDeleteClick();

    qint64 currentId_ = -1;
    bool modified_ = false;
    bool newRecord_ = false;
    bool closing_ = false;
};

} // namespace cm
