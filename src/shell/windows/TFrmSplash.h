#pragma once
// The splash window shown while the shell starts: status line and a
// progress bar that advances in steps of 20. It never covers a message or a
// dialog: it does not stay on top, and while any modal window is up it
// steps aside (hides) and comes back when the last one has closed.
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
    // True while hidden because a modal window is up.
    bool steppedAside() const { return steppedAside_; }
    void setVisible(bool visible) override;

signals:
    // Every change of the status line or the progress bar.
    void progressChanged(const QString &status, int progress);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool steppedAside_ = false;
    bool stepping_ = false;
    QLabel *lblStatus_;
    QProgressBar *jspProgress_;
};

} // namespace vn::shell
