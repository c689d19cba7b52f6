/*
 * Turns the template's texts, parameters and script into expressions and evaluates them while the
 * report is laid out. Compiling rewrites references as calls to host functions and sorts out what
 * can be read directly; the rest is registered with the script host. start() comes after that,
 * since it inspects the registered items and hands the script over. From then on eval() gives the
 * values, taking those that prepareFields() stored in advance before it asks the host. Script code
 * runs on another thread, so the data sets it reads are opened first.
 */
#include "expressions.h"

#include <QDate>

#include <QRegularExpression>
#include <algorithm>
#include <iterator>

#include "query_params.h"
#include "script_values.h"

namespace vn::report {

using vnscript::Value;

Expressions::Expressions(const ReportTemplate &t, const QMap<QString, QVariant> &variables, DataSets &data,
                         BuildError &error)
    : t_(t), data_(data), error_(error)
{
    for (const Variable &v : t.variables) {
        // A variable without a default starts as null, not as an empty string.
        QVariant val = v.value.isEmpty() ? QVariant() : QVariant(v.value);
        // A value from the caller replaces the default. The map is walked in key order without
        // stopping, so of the keys "Serial" and "serial" the second one wins.
        for (auto it = variables.begin(); it != variables.end(); ++it)
            if (it.key().compare(v.name, Qt::CaseInsensitive) == 0)
                val = it.value();
        // One value for each variable, in template order: variableIndex() serves for both lists.
        varValues_.push_back(scriptValue(val));
    }
}

int Expressions::variableIndex(const QString &name) const
{
    for (size_t i = 0; i < t_.variables.size(); ++i)
        if (t_.variables[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// ------------------------------------------------------------ compiling

// Replaces <DataSet."FIELD">, <DataSet.FIELD> and <Variable> in the tokens
// of the text, so that strings and comments are left as they are; names
// that are neither are left for the compiler. The text goes through the
// engine's scanner, which refuses the host mark: only the calls written
// here name the host's functions.
bool Expressions::translate(const QString &src, QString &out, vnscript::CompileResult *problem, int depth)
{
    // Token offsets count bytes of this UTF-8 text, so the pieces are cut from it and not from
    // `src`, where a non-ASCII character would shift them.
    const std::string text = src.toStdString();
    std::vector<vnscript::ScriptToken> toks;
    if (!vnscript::scanTokens(text, "PascalScript", toks, problem))
        return false;
    const auto sym = [&](size_t k, const char *s) {
        return k < toks.size() && toks[k].kind == vnscript::ScriptToken::Symbol && toks[k].text == s;
    };
    // A reference ends with ">", also when the scanner joined it with what
    // follows (">=", ">>").
    const auto closes = [&](size_t k) {
        return k < toks.size() && toks[k].kind == vnscript::ScriptToken::Symbol && toks[k].text.front() == '>';
    };
    std::string res;
    size_t copied = 0;
    // The shortest reference, <Name>, takes three tokens. Adding to k instead of subtracting from
    // the size keeps the unsigned arithmetic from wrapping on a short text.
    for (size_t k = 0; k + 2 < toks.size(); ++k) {
        if (!sym(k, "<") || toks[k + 1].kind != vnscript::ScriptToken::Identifier)
            continue;
        const QString name = QString::fromStdString(toks[k + 1].text);
        QString field;
        size_t close = 0;
        if (closes(k + 2)) {
            close = k + 2;
        } else if (sym(k + 2, ".") && k + 3 < toks.size() && toks[k + 3].kind == vnscript::ScriptToken::Identifier && closes(k + 4)) {
            field = QString::fromStdString(toks[k + 3].text);
            close = k + 4;
        } else if (sym(k + 2, ".") && sym(k + 3, "\"")) {
            size_t q = k + 4;
            while (q < toks.size() && !sym(q, "\""))
                ++q;
            // Empty quotes, a missing closing quote or no ">" after it: not a reference, so the
            // text stays as written.
            if (q == k + 4 || !closes(q + 1))
                continue;
            // Cut from the source and not joined from tokens, so that the spaces in <Steps."Unit
            // Name"> survive.
            const size_t from = toks[k + 3].offset + 1;
            field = QString::fromStdString(text.substr(from, toks[q].offset - from));
            close = q + 1;
        } else {
            continue;
        }
        QString code;
        if (!field.isEmpty() && data_.index(name) >= 0) {
            // Only the data set's name is checked here. A field that its table lacks gets a slot
            // all the same and fails when it is read.
            code = QStringLiteral("%1(%2)").arg(QString::fromStdString(ScriptHost::hostName("F"))).arg(data_.fieldSlot(data_.index(name), field));
        } else if (field.isEmpty() && variableIndex(name) >= 0) {
            const Variable &v = t_.variables[size_t(variableIndex(name))];
            QString inner;
            // A variable with an expression is expanded in place, in parentheses to keep
            // precedence: with X defined as a+b, <X>*2 becomes (a+b)*2. The depth limit ends
            // variables that refer to each other; at 16 the stored value is read instead.
            if (!v.expression.isEmpty() && depth < 16) {
                if (!translate(v.expression, inner, problem, depth + 1)) {
                    problem->message = QStringLiteral("variable %1: %2").arg(v.name, QString::fromStdString(problem->message)).toStdString();
                    return false;
                }
                code = QLatin1Char('(') + inner + QLatin1Char(')');
            } else {
                code = QStringLiteral("%1(%2)").arg(QString::fromStdString(ScriptHost::hostName("V"))).arg(variableIndex(name));
            }
        } else if (field.isEmpty() && name.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0) {
            // Tested after the variables, so a template variable called Line hides the line
            // number.
            code = QString::fromStdString(ScriptHost::hostName("Line"));
        } else {
            continue;
        }
        res.append(text, copied, toks[k].offset - copied);
        res += code.toStdString();
        // In <A>=3 the scanner gives ">=" as one token; dropping one character of it leaves "=3"
        // after the call.
        copied = toks[close].offset + 1;   // the rest of ">=" stays
        k = close;
    }
    res.append(text, copied, std::string::npos);
    out = QString::fromStdString(res);
    return true;
}

Expr Expressions::compile(const QString &source, const QString &place)
{
    const QString s = source.trimmed();
    Expr e;
    if (s.isEmpty())
        return e;
    // Page, <Page> and <Page#> all count as the page number. These names are tested before
    // translation, so a variable of the same name does not hide them, but only when they are the
    // whole text.
    const QString bare = QString(s).remove(QLatin1Char('<')).remove(QLatin1Char('>')).trimmed();
    if (bare.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0 || bare.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0)
        return {Expr::PageNo, 0};
    if (bare.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0 || bare.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0)
        return {Expr::TotalPages, 0};
    // The system value Date: the day the report is prepared, a date value.
    if (bare.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
        return {Expr::Today, 0};
    QString tr;
    vnscript::CompileResult problem;
    // Throws away what earlier translations noted, so that `reads` holds the data sets of this
    // text alone.
    data_.takeReads();
    if (!translate(s, tr, &problem)) {
        // The caller gets the same default Expr as for a blank text; error_ is what tells the two
        // apart.
        error_.set(QStringLiteral("%1: %2").arg(place, QString::fromStdString(problem.message)));
        return e;
    }
    const std::vector<int> reads = data_.takeReads();
    // A text that came down to one host call is read without the script engine: F with slot 4
    // becomes {Field, 4}. <Steps.VALUE>+1 does not match, nor does a variable with an expression,
    // because of its parentheses.
    static const QRegularExpression direct(QStringLiteral("^%1(F|V)\\((\\d+)\\)$").arg(QRegularExpression::escape(QString(QChar::fromLatin1(vnscript::kHostMark)))));
    const QRegularExpressionMatch m = direct.match(tr);
    if (m.hasMatch())
        return {m.captured(1) == QLatin1String("F") ? Expr::Field : Expr::Var, m.captured(2).toInt()};
    if (tr == QString::fromStdString(ScriptHost::hostName("Line")))
        return {Expr::Line, 0};
    const int id = host_.addExpression(tr, place);
    // Kept for openReads(). A direct Field needs no entry, because eval() reads it on the layout
    // thread, where field() may open the data set itself.
    if (!reads.empty())
        itemReads_.insert(id, reads);
    return {Expr::Script, id};
}

bool Expressions::parseText(const QString &text, const QString &place, TextParts &out)
{
    // Literals and fields alternate, starting and ending with a literal that may be empty: "No.
    // [<A>] of [<B>]" gives "No. ", " of " and "" around two fields, so there is one literal more
    // than fields.
    QString lit;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        if (text[i] != QLatin1Char('[')) {
            lit += text[i];
            continue;
        }
        // Find the matching bracket, stepping over quoted strings.
        int depth = 1, j = i + 1;
        for (; j < n && depth > 0; ++j) {
            // A bracket inside quotes does not count, as in [']']. A doubled quote reads as two
            // strings side by side, which skips the same characters.
            if (text[j] == QLatin1Char('\'')) {
                const int k = int(text.indexOf(QLatin1Char('\''), j + 1));
                if (k < 0) {
                    // An unclosed quote leaves the depth above 0 and so is reported as a missing
                    // bracket.
                    j = n;
                    break;
                }
                j = k;
            } else if (text[j] == QLatin1Char('['))
                ++depth;
            else if (text[j] == QLatin1Char(']'))
                --depth;
        }
        if (depth != 0)
            return error_.set(QStringLiteral("%1: a [ has no matching ]").arg(place));
        // j is one past the closing bracket. In "a[x]b", i is 1 and j is 4, so one character from
        // position 2 is taken, and the scan resumes at "b".
        const QString expr = text.mid(i + 1, j - i - 2);
        out.literals << lit;
        lit.clear();
        const Expr e = compile(expr, place);
        // eval() has no value for these two, so the text is flagged as one that depends on the
        // pages.
        if (e.kind == Expr::PageNo || e.kind == Expr::TotalPages)
            out.pageDependent = true;
        out.fields << e;
        i = j - 1;
    }
    out.literals << lit;
    return true;
}

int Expressions::addCall(const QString &procedure, const QString &place)
{
    return host_.addCall(procedure, place);
}

bool Expressions::compileParameters()
{
    for (size_t i = 0; i < t_.datasets.size(); ++i) {
        const DataSetDef &d = t_.datasets[i];
        std::vector<std::pair<QString, Expr>> params;
        for (const QString &name : parameterNames(d.sql)) {
            QString source;
            // There is no break, so the last <param> of that name counts. One with an empty
            // expression is treated as absent.
            for (const DataSetParam &p : d.params)
                if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                    source = p.expression;
            if (source.isEmpty()) {
                if (variableIndex(name) < 0)
                    return error_.set(QStringLiteral("data set \"%1\" (line %2): parameter :%3 is neither a <param> nor a variable")
                                        .arg(d.name).arg(d.line).arg(name));
                // :serial without a <param> is compiled as <serial>, so a variable's own
                // expression applies here too.
                source = QLatin1Char('<') + name + QLatin1Char('>');
            }
            params.push_back({name, compile(source, QStringLiteral("data set \"%1\" (line %2) parameter %3").arg(d.name).arg(d.line).arg(name))});
        }
        // Added for a data set without parameters as well, because parameterValues() finds the
        // list by the data set's number.
        params_.push_back(std::move(params));
    }
    return true;
}

bool Expressions::start()
{
    registerScriptFunctions();
    QString why;
    QString script;
    vnscript::CompileResult problem;
    data_.takeReads();
    if (!translate(t_.script, script, &problem))
        return error_.set(QStringLiteral("template script, line %1: %2").arg(t_.scriptLine + problem.line - 1).arg(QString::fromStdString(problem.message)));
    // Kept apart from the items' reads, because any item may call a script function that reads
    // these data sets.
    scriptReads_ = data_.takeReads();
    static const QRegularExpression effects(QStringLiteral("\\b(SetVisible|SetText|SetVariable)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Pure means that neither the script, the start call nor an item registered so far names a
    // procedure that changes overrides or variables. The test is for words, so a mention in a
    // comment counts as well, which errs on the side of impure.
    scriptIsPure_ = !script.contains(effects) && !t_.onStart.contains(effects) && !host_.itemsMatch(effects);
    if (!host_.start(script, t_.scriptLine, t_.onStart, &why))
        return error_.set(why);
    return true;
}

// Takes the same steps as start() up to the host, but passes the position of a problem back
// instead of setting error_.
bool Expressions::check(int *line, int *column, QString *message)
{
    registerScriptFunctions();
    QString script;
    vnscript::CompileResult problem;
    if (!translate(t_.script, script, &problem)) {
        *line = problem.line;
        *column = problem.column;
        *message = QString::fromStdString(problem.message);
        return false;
    }
    return host_.check(script, t_.onStart, line, column, message);
}

// ------------------------------------------------------------ the script's host functions

void Expressions::registerScriptFunctions()
{
    host_.registerFunction("function " + ScriptHost::hostName("F") + "(slot: Integer): Variant", [this](const std::string &, std::vector<Value> &a) {
        return fieldValue(a[0].toInt());
    });
    host_.registerFunction("function " + ScriptHost::hostName("V") + "(index: Integer): Variant", [this](const std::string &, std::vector<Value> &a) {
        const int i = a[0].toInt();
        // The index arrives as a script argument, so one out of range gives null instead of
        // reading past the list.
        return i >= 0 && i < int(varValues_.size()) ? varValues_[size_t(i)] : Value::null();
    });
    host_.registerFunction("function " + ScriptHost::hostName("Line") + ": Integer", [this](const std::string &, std::vector<Value> &) {
        return Value(int32_t(line_));
    });
    host_.registerFunction("procedure SetVisible(Name: String; Visible: Boolean)",
                           [this](const std::string &, std::vector<Value> &a) {
                               // Keyed in upper case, as overrideOf() looks it up. Visibility and
                               // text share one entry, and setting one leaves the other as it was.
                               overrides_[QString::fromStdString(a[0].toString()).toUpper()].visible = a[1].toBool() ? 1 : 0;
                               return Value();
                           });
    host_.registerFunction("procedure SetText(Name: String; Text: String)",
                           [this](const std::string &, std::vector<Value> &a) {
                               Override &o = overrides_[QString::fromStdString(a[0].toString()).toUpper()];
                               o.text = QString::fromStdString(a[1].toString());
                               o.hasText = true;
                               return Value();
                           });
    host_.registerFunction("procedure SetVariable(Name: String; Value: Variant)",
                           [this](const std::string &, std::vector<Value> &a) {
                               const int i = variableIndex(QString::fromStdString(a[0].toString()));
                               // Unlike the names given to SetVisible and SetText, which are
                               // stored unchecked, an unknown variable stops the script.
                               if (i < 0)
                                   throw vnscript::ScriptError("unknown report variable '" + a[0].toString() + "'");
                               if (const QString why = notSingleValue(a[1]); !why.isEmpty())
                                   throw vnscript::ScriptError("report variable '" + a[0].toString() + "': " + why.toStdString());
                               varValues_[size_t(i)] = a[1];
                               return Value();
                           });
}

// Runs on the script thread (the layout waits meanwhile): the field is read
// through DataSets from the data set opened before the script ran.
Value Expressions::fieldValue(int slot)
{
    return scriptValue(data_.field(slot));
}

// ------------------------------------------------------------ evaluating

bool Expressions::openReads(const std::vector<int> &ids, QString *why)
{
    // The script's own reads come first, then those of each item. All this must be done before the
    // host is called, since a read of a closed data set on the script thread throws.
    if (!data_.openForReading(scriptReads_, why))
        return false;
    for (const int id : ids) {
        const auto it = itemReads_.constFind(id);
        if (it != itemReads_.constEnd() && !data_.openForReading(it.value(), why))
            return false;
    }
    return true;
}

bool Expressions::eval(const Expr &e, Value &out)
{
    switch (e.kind) {
    case Expr::None:
        out = Value();
        return true;
    case Expr::Field:
        // Opening the data set or finding the field may throw; here that becomes the build error,
        // as no script is running to receive it.
        try {
            out = fieldValue(e.n);
        } catch (const std::exception &ex) {
            return error_.set(QString::fromStdString(ex.what()));
        }
        return true;
    case Expr::Var:
        out = varValues_[size_t(e.n)];
        return true;
    case Expr::Line:
        out = Value(int32_t(line_));
        return true;
    case Expr::PageNo:
    case Expr::TotalPages:
        out = Value();
        return true;
    case Expr::Today:
        // Script dates count days from 30 December 1899, so 1 January 1900 is 2.
        out = Value::date(double(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
        return true;
    case Expr::Script: {
        // A prepared value spares a trip to the script thread, and for a row evaluated ahead it is
        // the value that belongs to that row.
        const auto ready = pre_.find(e.n);
        if (ready != pre_.end()) {
            out = ready.value();
            return true;
        }
        // The field failed when its row was evaluated ahead; the error is raised now that the
        // layout has reached it.
        if (preFailed_ && e.n == preFailed_)
            return error_.set(preError_);
        QString why;
        if (!openReads({e.n}, &why) || !host_.evaluate(e.n, out, &why))
            return error_.set(why);
        return true;
    }
    }
    return true;
}

bool Expressions::parameterValues(int ds, QMap<QString, QVariant> &values, QString *why)
{
    for (const auto &p : params_[size_t(ds)]) {
        Value v;
        if (!eval(p.second, v)) {
            *why = error_.text;
            return false;
        }
        // Null and the empty string both bind as null; other values are passed on as text.
        values.insert(p.first, v.isNull() || v.isEmpty() ? QVariant() : QVariant(QString::fromStdString(v.toString())));
    }
    return true;
}

Override Expressions::overrideOf(const QString &name) const
{
    return name.isEmpty() || overrides_.isEmpty() ? Override() : overrides_.value(name.toUpper());
}

// ------------------------------------------------------------ fields evaluated together

bool Expressions::prepareFields(const std::vector<int> &ids, const RowValues *row)
{
    if (row) {
        // Evaluated already with the data band's other rows.
        const RowValues &rv = *row;
        // The first `count` values are good and stand in the order of `ids`; the one after them is
        // where evaluation stopped.
        for (size_t i = 0; i < ids.size() && i < rv.count; ++i)
            pre_.insert(ids[i], rv.values[i]);
        if (rv.count < ids.size()) {
            // The field that failed: at once for a turn of several
            // fields, else when the field is reached.
            if (ids.size() > 1)
                return error_.set(rv.error);
            preFailed_ = ids[rv.count];
            preError_ = rv.error;
        }
    } else if (ids.size() > 1) {
        // Several fields go to the host in one batch. A single field is not prepared: eval()
        // fetches it when it is reached.
        std::vector<Value> values;
        QString why;
        if (!openReads(ids, &why) || !host_.evaluateBatch(ids, values, &why))
            return error_.set(why);
        for (size_t i = 0; i < ids.size(); ++i)
            pre_.insert(ids[i], values[i]);
    }
    return true;
}

void Expressions::clearPrepared()
{
    // eval() looks here first, so values left over would be taken for a later row's.
    pre_.clear();
    preFailed_ = 0;
}

void Expressions::evaluateRows(const std::vector<int> &ids, int rows, const std::function<void(int)> &atRow,
                               std::vector<RowValues> &out)
{
    out.clear();
    if (ids.empty())
        return;
    const size_t k = ids.size();
    std::vector<int> all;
    all.reserve(k * size_t(rows));
    // The ids are repeated for each row: 2 ids and 3 rows make a batch of 6, in which entry i
    // belongs to row i / 2.
    for (int r = 0; r < rows; ++r)
        all.insert(all.end(), ids.begin(), ids.end());
    const std::function<void(size_t)> before = [&](size_t i) {
        // Moves to the row just before its first expression: with 2 ids, entry 4 calls atRow(2)
        // and sets the line number to 3, as lines count from 1 and rows from 0.
        if (i % k == 0) {
            atRow(int(i / k));
            line_ = int(i / k) + 1;
        }
    };
    std::vector<Value> values;
    QString why;
    size_t done = 0;
    if (openReads(ids, &why))
        host_.evaluateBatch(all, values, &why, before, &done);
    out.resize(size_t(rows));
    for (size_t r = 0; r < size_t(rows); ++r) {
        RowValues &rv = out[r];
        const size_t first = r * k;
        // With 2 ids and 3 evaluated entries, row 0 has 2 values, row 1 has 1 and row 2 none.
        // Testing `done` first keeps the unsigned difference from wrapping for rows never reached.
        rv.count = done <= first ? 0 : std::min(k, done - first);
        rv.values.assign(std::make_move_iterator(values.begin() + qsizetype(first)),
                         std::make_move_iterator(values.begin() + qsizetype(first + rv.count)));
        // An incomplete row carries the reason, which prepareFields() reports when the layout
        // comes to that row; the complete rows before it are still usable.
        if (rv.count < k)
            rv.error = why;
    }
}

} // namespace vn::report
