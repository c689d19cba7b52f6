#pragma once
// TAboutBox: program icon, product name, version, notices and a link.
#include <QDialog>

namespace vn::shell {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace vn::shell
