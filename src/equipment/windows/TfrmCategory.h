#pragma once
// The category dialog: one name.
#include "windows/named_dialog.h"


namespace eq {

class TfrmCategory : public TNamedDialog {
    Q_OBJECT
public:
    explicit TfrmCategory(QWidget *parent = nullptr);
    qint64 CategoryId = -1;

protected:
    qint64 editedId() const override { return CategoryId; }
    bool inputFits() override;
};

} // namespace eq
