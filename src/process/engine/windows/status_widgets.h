#pragma once
// Two small painted controls of the Runtime Status window: the machine
// status header (a horizontal gradient from the status colour with a large
// bold caption) and the running LED (on, off, or blinking).
#include <QColor>
#include <QTimer>
#include <QWidget>

namespace vn::process {

class GradientHeader : public QWidget {
    Q_OBJECT
public:
    explicit GradientHeader(QWidget *parent = nullptr);
    void setStatus(const QString &caption, const QColor &colour);
    QString caption() const { return caption_; }
    QColor colour() const { return colour_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString caption_;
    QColor colour_;
};

class LedIndicator : public QWidget {
    Q_OBJECT
public:
    explicit LedIndicator(QWidget *parent = nullptr);
    // Blinking alternates the lit state every interval.
    void setBlinking(bool on);
    bool blinking() const { return timer_.isActive(); }
    void setOn(bool on);
    bool isOn() const { return on_; }
    void setInterval(int ms) { timer_.setInterval(ms); }
    int interval() const { return timer_.interval(); }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QTimer timer_;
    bool on_ = false;
    QColor colour_ = QColor(0, 200, 0);
};

} // namespace vn::process
