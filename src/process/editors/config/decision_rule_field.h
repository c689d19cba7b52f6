#pragma once
// The decision rule of a procedure or a step as the configuration dialogs
// edit it: an editable list of the rules (simple, guarded, guarded:<m>,
// nonbinary; for a step also "the procedure's rule") with a one-line
// explanation of the rule chosen under it.
#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;

namespace vn::process {

// The rule text as stored ("guarded:1.5" for " Guarded:1.50 "); an empty
// text stays empty (no rule of its own). Empty optional when the text is
// not a rule.
std::optional<QString> storedDecisionRule(const QString &text);
// One line saying what the rule does; for a text that is not a rule, why.
QString decisionRuleExplanation(const QString &text);

class DecisionRuleField : public QWidget {
    Q_OBJECT
public:
    // `inherits`: a step's field, whose first choice is its procedure's rule.
    DecisionRuleField(bool inherits, QWidget *parent = nullptr);

    // The stored text (NULL or empty: the procedure's rule, or simple).
    void setRule(const QString &stored);
    // The text to store: empty for the procedure's rule; empty optional
    // when the text typed is not a rule.
    std::optional<QString> rule() const;

    QComboBox *cbxRule = nullptr;
    QLabel *lblExplanation = nullptr;

private:
    void explain();
    bool inherits_;
};

} // namespace vn::process
