/*
 * Lets the user pick or type a decision rule and explains it beneath as the text changes. The
 * combo box text is the only state: setRule() fills it from a stored rule, explain() describes it
 * and rule() turns it back into the text to store. An empty stored text stands for the procedure's
 * rule where the field inherits, and shows as simple where it does not.
 */
#include "config/decision_rule_field.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "measurement/decision_rule.h"
#include "vn/named.h"

namespace vn::process {

namespace m = vn::measurement;

namespace {

// The entry is recognised by comparing this exact text, so list, explanation and rule() must share
// the constant.
const QString kProcedureRule = QStringLiteral("(the procedure's rule)");

} // namespace

// Parses the text and writes it out again, so the result has the form of decisionRuleText(), not
// the user's typing. An empty string means no rule of its own; std::nullopt means not a rule.
std::optional<QString> storedDecisionRule(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QString();
    try {
        return QString::fromStdString(m::decisionRuleText(m::parseDecisionRule(text.toStdString())));
    } catch (const m::MeasurementError &) {
        return std::nullopt;
    }
}

QString decisionRuleExplanation(const QString &text)
{
    if (text.trimmed().isEmpty() || text == kProcedureRule)
        return QStringLiteral("The step follows the decision rule of its procedure.");
    m::DecisionRule rule;
    try {
        rule = m::parseDecisionRule(text.toStdString());
    } catch (const m::MeasurementError &e) {
        return QStringLiteral("Not a rule: ") + QString::fromStdString(e.what());
    }
    switch (rule.kind) {
    case m::RuleKind::Simple:
        return QStringLiteral("Simple acceptance: Pass inside the tolerance, Fail outside it (no guard band).");
    case m::RuleKind::Guarded:
        return QStringLiteral("Guarded acceptance: Pass only inside the tolerance narrowed by w = %1 U at each "
                              "limit, otherwise Fail.")
            .arg(rule.guardFactor);
    case m::RuleKind::NonBinary:
        break;
    }
    return QStringLiteral("Non-binary: Pass, Conditional Pass within U inside a limit, Conditional Fail within U "
                          "outside it, Fail beyond.");
}

DecisionRuleField::DecisionRuleField(bool inherits, QWidget *parent) : QWidget(parent), inherits_(inherits)
{
    cbxRule = vn::named(new QComboBox(this), "cbxDecisionRule");
    cbxRule->setEditable(true);
    // A typed rule stays in the edit line and is not added to the list.
    cbxRule->setInsertPolicy(QComboBox::NoInsert);
    if (inherits_)
        cbxRule->addItem(kProcedureRule);
    cbxRule->addItems({QStringLiteral("simple"), QStringLiteral("guarded"), QStringLiteral("nonbinary")});
    cbxRule->setToolTip(QStringLiteral("simple, guarded, guarded:<m> (guard band m U) or nonbinary"));
    lblExplanation = vn::named(new QLabel(this), "lblDecisionRule");
    lblExplanation->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cbxRule);
    layout->addWidget(lblExplanation);
    connect(cbxRule, &QComboBox::currentTextChanged, this, &DecisionRuleField::explain);
    setRule(QString());
}

void DecisionRuleField::setRule(const QString &stored)
{
    const QString text = stored.trimmed();
    cbxRule->setEditText(text.isEmpty() ? (inherits_ ? kProcedureRule : QStringLiteral("simple")) : text);
    // Called directly because currentTextChanged is silent when the text stays the same, as when
    // simple is already showing.
    explain();
}

std::optional<QString> DecisionRuleField::rule() const
{
    const QString text = cbxRule->currentText();
    if (inherits_ && text == kProcedureRule)
        return QString();
    // Blank text is refused here, since storedDecisionRule() would accept it as an empty string.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return storedDecisionRule(text);
}

void DecisionRuleField::explain()
{
    lblExplanation->setText(decisionRuleExplanation(cbxRule->currentText()));
}

} // namespace vn::process
