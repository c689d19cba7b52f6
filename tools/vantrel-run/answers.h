#pragma once
// The headless runner's side of every prompt: message boxes, the equipment
// selection, the test setup window and the script's own dialogs are printed
// and answered from the answers file, one line per prompt in order.
//
//   OK | Cancel | Yes | No | Abort | Ignore   a message box or the test setup window
//   <primary address> | Cancel                 the equipment selection
//   =text                                     text input (InputBox, InputQuery)
//
// A box with a single button asks nothing and takes no line. An answer
// that does not fit its prompt, or a prompt with no line left, ends the run
// there: the prompt is answered as the operator's Cancel (or Abort, or No)
// and the script is terminated. With takeDefaults (--defaults) such a prompt
// takes its default instead: OK, else Yes; the first instrument; the
// offered text.
#include <QStringList>
#include <QTextStream>
#include <optional>

#include "operator/operator_dialogs.h"
#include "vn/messages.h"
#include "vnscript/engine.h"

namespace vn::run {

// More than any run could ask: the bound on what is read as answers.
constexpr qint64 kMaxAnswersBytes = 1024 * 1024;

class AnswerQueue {
public:
    // Reads the file (or pipe) to its end; false with a reason when it
    // cannot be read or is larger than kMaxAnswersBytes.
    bool load(const QString &path, QString *error);
    void setLines(const QStringList &lines) { lines_ = lines; next_ = 0; }
    // The next line, or nullopt when none is left.
    std::optional<QString> take();
    int lineNumber() const { return next_; }   // of the line taken last
private:
    QStringList lines_;
    int next_ = 0;
};

// Prints what the operator would see and answers from the queue. Answers
// that do not fit the prompt, and prompts with no line left, are reported on
// `err`; they end the run unless takeDefaults.
class HeadlessOperator : public vn::MessagePresenter,
                         public vn::process::OperatorDialogs,
                         public vnscript::HostUi {
public:
    HeadlessOperator(AnswerQueue &answers, QTextStream &out, QTextStream &err, bool takeDefaults = false);
    // An answers-file mistake ended the run.
    bool endedByMistake() const { return mistake_; }

    // vn::MessagePresenter
    int showMsg(const QString &text, int kind, int buttons) override;
    void plainMessage(const QString &text, int icon) override;
    // vn::process::OperatorDialogs
    std::optional<int> selectEquipment(const QString &message, bool dut,
                                       const vn::process::InstrumentList &entries) override;
    bool showTestSetup(const QList<vn::process::TestSetupRecord> &rows) override;
    // vnscript::HostUi
    void showMessage(const std::string &text) override;
    int messageDlg(const std::string &text, int dlgType, int buttons) override;
    std::string inputBox(const std::string &caption, const std::string &prompt,
                         const std::string &defaultText) override;
    bool inputQuery(const std::string &caption, const std::string &prompt, std::string &value) override;
    bool fileDialog(bool save, std::string &fileName, const std::string &filter,
                    const std::string &initialDir) override;

private:
    void print(const QString &kind, const QString &text);
    // Reports an answer that does not fit (or, with no answer, a prompt
    // with no line left). True when the default is to be taken; false when
    // the run ends here (the script is terminated).
    bool mistake(const std::optional<QString> &answer, const QString &what);
    int answerButtons(int buttons);
    // nullopt: cancelled; otherwise the text.
    std::optional<QString> answerText(const QString &offered);

    AnswerQueue &answers_;
    QTextStream &out_;
    QTextStream &err_;
    bool takeDefaults_ = false;
    bool mistake_ = false;
};

} // namespace vn::run
