#pragma once
// Highlighting of BasicScript in the script editor: keywords (any case),
// comments (' and lower-case rem to the end of the line), strings ("..."
// with "" inside), numbers and the rest. Basic lines are independent, so
// styling restarts at the beginning of the first changed line.
#include <Qsci/qscilexercustom.h>
#include <functional>

namespace vn::process {

class BasicLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    enum Style { Default = 0, Comment = 1, String = 2, Keyword = 3, Number = 4 };

    explicit BasicLexer(QObject *parent = nullptr);

    const char *language() const override { return "BasicScript"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    void styleText(int start, int end) override;

    // The style runs of one line of text (bytes of UTF-8), as (length, style)
    // pairs covering the whole line; exposed for tests.
    static void styleLine(const QByteArray &line, const std::function<void(int length, int style)> &out);
};

} // namespace vn::process
