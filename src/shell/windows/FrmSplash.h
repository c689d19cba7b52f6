#pragma once
// The splash window shown while the shell starts: status line and a
// progress bar that advances in steps of 20.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace vn::shell {

class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget *parent = nullptr);

    void setStatus(const QString &text);
    QString status() const;
    // Adds one step (20), stopping at 100.
    void stepIt();
    void setProgress(int value);
    int progress() const;
    // Shows (when asked) and paints at once.
    void paintNow();

signals:
    // Every change of the status line or the progress bar.
    void progressChanged(const QString &status, int progress);

private:
    QLabel *lblStatus_;
    QProgressBar *jspProgress_;
};

} // namespace vn::shell
