// The report designer's data functions and side panels, on the real widgets
// (offscreen) over the demo database: histories, data set fields and test
// runs, the script check against the engine, the property editor, the data
// tree, the data set editor and the script page.
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "certificate.h"
#include "data_tree.h"
#include "dataaccess_source.h"
#include "dataset_editor.h"
#include "design_data.h"
#include "designer_types.h"
#include "modal.h"
#include "properties.h"
#include "property_editor.h"
#include "report_env.h"
#include "script_page.h"
#include "vn/messages.h"

using namespace vn::report;
using namespace vn::report::design;

namespace {

// Drives the report designer's query helpers and widgets against a demo database, then checks both
// the template document and what the widgets show. An edit typically runs from a widget into a
// TemplateDocument, which records it on its undo stack, and the tests read it back from the model
// and the cell. Failures come back as message strings from the data functions, or land in a
// RecordingPresenter where a panel reports to the user. Dialogs that block in a modal loop are
// driven by a handler registered before the call that opens them. Undo counts rely on the stack
// being empty after SetUp.
const QString kDataSql = QStringLiteral("SELECT * FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = :CalHistoryID ORDER BY ID");
// Well formed but naming an unknown column, so the document stores it and the failure shows up
// when the query reaches the database.
const QString kBrokenSql = QStringLiteral("SELECT NO_SUCH_COLUMN FROM CALIBRATION_DATA");

// Parameters are optional because a query may use :Name with no entry in the list; the name is
// then looked up among the values given at run time.
DataSetDef dataset(const QString &name, const QString &sql, std::vector<DataSetParam> params = {})
{
    DataSetDef d;
    d.name = name;
    d.sql = sql;
    d.params = std::move(params);
    return d;
}

// Counts with SQL written apart from kDataSql's parameter binding, so a binding fault in the
// tested code cannot also distort the expected number.
int rowsOfDemoHistory()
{
    return reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = %1")
                                  .arg(reporttest::demoHistoryId()))
        .toInt();
}

// The demo database as the designer's data source.
class DesignDataTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests of this fixture can
    // use the demo history id as a valid one.
    void SetUp() override { ASSERT_GT(reporttest::demoHistoryId(), 0); }
    DataAccessSource data_{0};
};

// ------------------------------------------------------------ data functions

TEST_F(DesignDataTest, HistoriesListTheDemoHistoryNewestFirst)
{
    // The expected caption parts are read by separate queries, so the test holds for whatever the
    // demo history contains.
    QList<HistoryChoice> histories;
    QString error;
    ASSERT_TRUE(listHistories(&data_, &histories, &error)) << error.toStdString();
    const int id = reporttest::demoHistoryId();
    // The entry is found by id, since its position depends on the dates of the other histories.
    const auto it = std::find_if(histories.begin(), histories.end(), [id](const HistoryChoice &h) { return h.historyId == id; });
    ASSERT_NE(it, histories.end());
    const QString unit = reporttest::scalar(QStringLiteral("SELECT EQUIPMENT_UNIT_ID FROM CALIBRATION_HISTORY WHERE ID = %1").arg(id));
    const QString serial = reporttest::scalar(QStringLiteral("SELECT SERIAL_NO FROM EQUIPMENT_UNIT WHERE ID = %1").arg(unit));
    const QString procedure = reporttest::scalar(
        QStringLiteral("SELECT C.NAME FROM CALIBRATION C JOIN CALIBRATION_HISTORY H ON H.CALIBRATION_ID = C.ID WHERE H.ID = %1").arg(id));
    EXPECT_EQ(it->unitId, unit.toInt());
    // The caption opens with the id and a spaced em dash: history 7 would begin "7 — ". The serial
    // number, after a #, and the procedure name may follow in either order.
    EXPECT_TRUE(it->caption.startsWith(QString::number(id) + QStringLiteral(" \u2014 "))) << it->caption.toStdString();
    EXPECT_TRUE(it->caption.contains(QStringLiteral("#") + serial)) << it->caption.toStdString();
    EXPECT_TRUE(it->caption.contains(procedure)) << it->caption.toStdString();
    // Equal counts catch a join that drops a history with a missing related row as well as one
    // that lists a history twice.
    EXPECT_EQ(int(histories.size()), reporttest::scalar(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_HISTORY")).toInt());

    // Newest first: the dates never rise down the list (undated ones last).
    QString previous = QStringLiteral("9999-12-31");
    // Once set, a later dated entry is a failure; this is what pins undated histories to the end
    // of the list.
    bool undatedSeen = false;
    for (const HistoryChoice &h : histories) {
        // Dates are compared as text, which agrees with date order because year, month and day
        // stand in that order at fixed width, as in the starting value 9999-12-31.
        const QString date = reporttest::scalar(
            QStringLiteral("SELECT CAST(CALIBRATION_DATE AS VARCHAR(10)) FROM CALIBRATION_HISTORY WHERE ID = %1").arg(h.historyId));
        // A NULL date arrives as an empty string. It is skipped before the comparison, because an
        // empty string sorts below every date and would become the new upper bound.
        if (date.isEmpty()) {
            undatedSeen = true;
            continue;
        }
        EXPECT_FALSE(undatedSeen) << "a dated history after an undated one";
        EXPECT_LE(date, previous) << h.caption.toStdString();
        // The bound moves down with each dated entry, and equal dates pass, so histories of the
        // same day may come in either order.
        previous = date;
    }
}

TEST_F(DesignDataTest, NoDatabaseIsAnErrorNotACrash)
{
    QList<HistoryChoice> histories;
    QStringList fields;
    DataTable rows;
    // One string per function, so that a message set by one call cannot hide that another call
    // left its own empty.
    QString e1, e2, e3;
    EXPECT_FALSE(listHistories(nullptr, &histories, &e1));
    EXPECT_FALSE(datasetFields(nullptr, dataset("D", kDataSql), &fields, &e2));
    EXPECT_FALSE(testDataset(nullptr, dataset("D", kDataSql), {}, 10, &rows, &e3));
    for (const QString &e : {e1, e2, e3})
        EXPECT_FALSE(e.isEmpty());
}

TEST_F(DesignDataTest, FieldsComeFromTheQueryEvenWithNoRows)
{
    // The expected list does double duty: an empty one selects the looser check for SELECT *,
    // where the table may have further columns, and a filled one is compared exactly.
    struct Case {
        const char *sql;
        QStringList fields;   // empty: FIELD1..FIELD40 among them
    } cases[] = {
        {"SELECT * FROM CALIBRATION_DATA WHERE CALIBRATION_HISTORY_ID = :CalHistoryID", {}},
        {"SELECT D.FIELD1, D.FIELD2 AS VALUE2 FROM CALIBRATION_DATA D WHERE D.CALIBRATION_HISTORY_ID = :CalHistoryID "
         "AND D.CALIBRATION_STEP_ID = :StepID",
         {"FIELD1", "VALUE2"}},
        // A parameter name inside a string literal is no parameter.
        {"SELECT ':CalHistoryID' AS TXT, ID FROM CALIBRATION_DATA WHERE ID = :Id", {"TXT", "ID"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        QStringList fields;
        QString error;
        // No parameter values are passed and none are defined in the data set, so the columns have
        // to be found with the parameters unbound.
        ASSERT_TRUE(datasetFields(&data_, dataset("D", QString::fromUtf8(c.sql)), &fields, &error)) << error.toStdString();
        if (c.fields.isEmpty()) {
            // Runs from 1 to 40 inclusive, matching the numbering of the column names.
            for (int i = 1; i <= 40; ++i)
                EXPECT_TRUE(fields.contains(QStringLiteral("FIELD%1").arg(i))) << i;
            EXPECT_TRUE(fields.contains(QStringLiteral("CALIBRATION_HISTORY_ID")));
        } else {
            // List equality also fixes the order and the use of aliases: D.FIELD2 AS VALUE2 must
            // be reported as VALUE2, in second place.
            EXPECT_EQ(fields, c.fields);
        }
    }
}

TEST_F(DesignDataTest, TestRunBindsTheValuesAndCapsTheRows)
{
    const int id = reporttest::demoHistoryId();
    const int all = rowsOfDemoHistory();
    // The cap case asks for 3 rows, so with three or fewer rows in the history it would pass even
    // if the cap were ignored.
    ASSERT_GT(all, 3);
    // The single value the cases can draw on; a case reaches it by the parameter's own name, by an
    // expression, or not at all.
    const ReportVariables values{{QStringLiteral("CalHistoryID"), id}};
    // Each case reaches the history id by another route. With :HID the parameter's expression
    // supplies it, either as <CalHistoryID> or as the plain number. :Other has neither an
    // expression nor a value, so it is bound as NULL; a comparison with NULL is never true in SQL,
    // and the run succeeds with 0 rows.
    struct Case {
        const char *what;
        DataSetDef ds;
        int maxRows;
        int rows;
    } cases[] = {
        {"parameter named like a value", dataset("D", kDataSql), 1000, all},
        {"value named in any case", dataset("D", QString(kDataSql).replace("CalHistoryID", "calhistoryid")), 1000, all},
        {"<param> naming the value", dataset("D", QString(kDataSql).replace(":CalHistoryID", ":HID"), {{"HID", "<CalHistoryID>", {}}}), 1000, all},
        {"<param> with a number", dataset("D", QString(kDataSql).replace(":CalHistoryID", ":HID"), {{"HID", QString::number(id), {}}}), 1000, all},
        {"parameter without a value is NULL", dataset("D", QString(kDataSql).replace(":CalHistoryID", ":Other")), 1000, 0},
        {"rows capped", dataset("D", kDataSql), 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataTable t;
        QString error;
        ASSERT_TRUE(testDataset(&data_, c.ds, values, c.maxRows, &t, &error)) << error.toStdString();
        EXPECT_EQ(int(t.rows.size()), c.rows);
        // The column must be present even in the case without rows, so the result table has to
        // carry its column names independently of its data.
        const int hid = t.column(QStringLiteral("CALIBRATION_HISTORY_ID"));
        ASSERT_GE(hid, 0);
        for (const QVariantList &r : t.rows)
            EXPECT_EQ(r[hid].toInt(), id);
    }
}

TEST_F(DesignDataTest, BrokenSqlGivesTheDatabaseMessage)
{
    // The fragment is the offending word itself, which the message must quote; the rest of the
    // wording is left to the database.
    struct Case {
        const char *sql;
        const char *inMessage;
    } cases[] = {
        {"SELECT NO_SUCH_COLUMN FROM CALIBRATION_DATA", "NO_SUCH_COLUMN"},
        {"SELECT * FROM NO_SUCH_TABLE WHERE ID = :CalHistoryID", "NO_SUCH_TABLE"},
        {"SELEKT * FROM CALIBRATION_DATA", "SELEKT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        QStringList fields;
        DataTable rows;
        QString e1, e2;
        EXPECT_FALSE(datasetFields(&data_, dataset("D", QString::fromUtf8(c.sql)), &fields, &e1));
        EXPECT_FALSE(testDataset(&data_, dataset("D", QString::fromUtf8(c.sql)), {}, 10, &rows, &e2));
        // Case is ignored because a database may fold unquoted names before it quotes them in a
        // message.
        EXPECT_TRUE(e1.contains(QLatin1String(c.inMessage), Qt::CaseInsensitive)) << e1.toStdString();
        // Reading the fields and running the query must report the same text, so the user sees one
        // message for one mistake wherever it surfaces.
        EXPECT_EQ(e1, e2);
    }
}

// The check says what the engine says: each script is also run through
// prepareReport, which must fail exactly when the check does (and name the
// same line of the file).
TEST_F(DesignDataTest, ScriptCheckAgreesWithTheEngine)
{
    // Tells the checker which names a script may refer to: the data set Data and the variable
    // Extra. A reference such as <Nope."FIELD1"> has to fail because it is in neither list.
    ScriptContext context;
    context.datasets.push_back(dataset("Data", kDataSql));
    Variable extra;
    extra.name = QStringLiteral("Extra");
    context.variables.push_back(extra);
    struct Case {
        const char *what;
        const char *script;
        bool ok;
        int line;            // expected 1-based line of the problem (0: none)
        const char *inMessage;
    } cases[] = {
        {"good", "function Twice(x: Integer): Integer;\nbegin\n  Result := x * 2;\nend;\n", true, 0, ""},
        {"references of the template", "function F: String;\nbegin\n  Result := VarToStr(<Data.\"FIELD1\">) + VarToStr(<Extra>);\nend;\n",
         true, 0, ""},
        {"syntax error", "function F: Integer;\nbegin\n  Result := ;\nend;\n", false, 3, ""},
        {"undeclared identifier", "procedure P;\nbegin\n  Nothing := 1;\nend;\n", false, 3, "Nothing"},
        {"unknown data set", "function F: Variant;\nbegin\n  Result := <Nope.\"FIELD1\">;\nend;\n", false, 3, ""},
        {"unterminated", "procedure P;\nbegin\n  if True then\n", false, 3, ""},
        {"file method refused", "procedure P;\nvar s: TStringList;\nbegin\n  s := TStringList.Create;\n  s.LoadFromFile('/etc/passwd');\nend;\n",
         false, 5, "LoadFromFile"},
        {"units refused", "uses Other;\nprocedure P;\nbegin\nend;\n", false, 1, "uses"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString script = QString::fromUtf8(c.script);
        const ScriptCheck r = checkTemplateScript(script, context);
        EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
        EXPECT_EQ(r.line, c.line) << r.message.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(r.message.isEmpty());
            EXPECT_TRUE(r.message.contains(QLatin1String(c.inMessage))) << r.message.toStdString();
        }

        // The script on line 3 of a template file.
        const QByteArray xml = "<report version=\"1\">\n"
                               "  <variables><variable name=\"CalHistoryID\"/><variable name=\"Extra\"/></variables>\n"
                               "  <script><![CDATA[" + script.toUtf8() + "]]></script>\n"
                               "  <datasets><dataset name=\"Data\"><sql>" + kDataSql.toUtf8() + "</sql></dataset></datasets>\n"
                               "</report>\n";
        // The template declares the same data set and variable as the context above. If the two
        // drifted apart, the checker and the engine would be judging different scripts.
        PreparedReport out;
        QString error;
        const bool engineOk = reporttest::prepareXml(xml, out, &error, {{QStringLiteral("CalHistoryID"), 0}});
        EXPECT_EQ(engineOk, c.ok) << error.toStdString();
        // The position is compared only when the engine's message carries one; for other failures
        // it is enough that both sides refuse the script.
        if (!c.ok && c.line > 0 && error.contains(QLatin1String("template script, line"))) {
            EXPECT_TRUE(error.contains(QStringLiteral("line %1:").arg(c.line + 2))) << error.toStdString();
        }
    }
}

TEST_F(DesignDataTest, TheCertificateScriptChecksAndABreakIsFoundOnItsLine)
{
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(loadBuiltinCertificate(t, &error)) << error.toStdString();
    // Guards the test's worth: with an empty or very short script the check would succeed without
    // proving much.
    ASSERT_GT(t.script.count('\n'), 50);
    // The context is derived from the template itself, so the script's references to its data sets
    // and variables can be resolved.
    const ScriptCheck good = checkTemplateScript(t.script, scriptContext(t));
    EXPECT_TRUE(good.ok) << good.line << ": " << good.message.toStdString();

    // The last assignment of the script broken.
    QStringList lines = t.script.split('\n');
    int broken = -1;
    // Walks backwards and stops at the first hit, which is the last line holding an assignment. An
    // error that deep in the script shows that line counting holds over its whole length.
    for (int i = int(lines.size()) - 1; i >= 0 && broken < 0; --i)
        if (lines[i].contains(QLatin1String(":=")))
            broken = i;
    ASSERT_GE(broken, 0);
    // Keeps the text before the first := and drops the right-hand side, so "  X := 1;" becomes "
    // X := ;". The line is replaced in place, which leaves the numbering of the others unchanged.
    lines[broken] = lines[broken].section(QStringLiteral(":="), 0, 0) + QStringLiteral(":= ;");
    const ScriptCheck bad = checkTemplateScript(lines.join('\n'), scriptContext(t));
    EXPECT_FALSE(bad.ok);
    // The list index counts from 0 and the check counts from 1.
    EXPECT_EQ(bad.line, broken + 1) << bad.message.toStdString();
}

TEST_F(DesignDataTest, ScriptCheckCompilesAndNeverRuns)
{
    // Run, the start procedure would never return.
    ScriptContext context;
    // Naming the start procedure matters: a checker that executed the script would enter the
    // endless loop and the test would hang instead of failing.
    context.onStart = QStringLiteral("Hang");
    const ScriptCheck hang = checkTemplateScript(QStringLiteral("procedure Hang;\nbegin\n  while True do\n    ;\nend;\n"), context);
    EXPECT_TRUE(hang.ok) << hang.message.toStdString();

    context.onStart = QStringLiteral("Missing");
    const ScriptCheck missing = checkTemplateScript(QStringLiteral("procedure Hang;\nbegin\nend;\n"), context);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.line, 0);
    EXPECT_TRUE(missing.message.contains(QLatin1String("Missing"))) << missing.message.toStdString();
}

// ------------------------------------------------------------ property editor

// A document with a master data band holding one text object, a group
// header and a data set, and the editor on the text object.
class PropertyPanelTest : public ::testing::Test {
public:   // the table of cases drives the fixture
    // Builds from the outside in, because paths refer to what already exists: the master data band
    // becomes {0}, the group header inside it {0, 0}, and the text object index 0 in {0}.
    void SetUp() override
    {
        doc_.newReport();
        QString error;
        ASSERT_TRUE(doc_.setDatasets({dataset("Data", kDataSql)}, &error)) << error.toStdString();
        ASSERT_TRUE(doc_.addBand({}, 0, BandKind::MasterData, 20, &error)) << error.toStdString();
        ASSERT_TRUE(doc_.addBand({0}, 0, BandKind::GroupHeader, 10, &error)) << error.toStdString();
        // Gives the group a condition that is not empty, so the test of refused values has
        // something to return to.
        ASSERT_TRUE(doc_.setBandValue({0, 0}, QStringLiteral("condition"), QStringLiteral("<CalID>"), &error));
        ASSERT_TRUE(doc_.addObject({0}, ObjectKind::Text, QRectF(5, 2, 40, 6), &error)) << error.toStdString();
        // Building the document pushed undo steps of its own; clearing them lets tests count their
        // edits from zero.
        doc_.undoStack()->clear();
        editor_.showObject(text_);
    }
    // Looks the object up on each call, so a check after an edit or an undo reads the present
    // state. The object must exist, as the result is dereferenced unchecked.
    const ReportObject &text() const { return *doc_.object(text_); }
    // Aborts the test when the property has no editor, so callers need no null check. To assert
    // that an editor is absent, ask editor_ directly.
    QWidget *editorOf(const char *name)
    {
        QWidget *w = editor_.editorOf(QString::fromLatin1(name));
        if (!w)
            vntest::abortTest(QStringLiteral("no editor for %1").arg(QLatin1String(name)));
        return w;
    }
    // The value has to differ from the one shown, since a spin box sends its change signal only on
    // a real change. A failed ASSERT leaves this helper alone; the test that called it continues.
    void setNumber(const char *name, double v)
    {
        auto *s = qobject_cast<QDoubleSpinBox *>(editorOf(name));
        ASSERT_TRUE(s) << name;
        s->setValue(v);   // as Enter after typing, or an arrow step, sets it
    }
    void setLine(const char *name, const QString &v)
    {
        QWidget *w = editorOf(name);
        // Some properties are edited in a bare line edit and others in a composite widget with a
        // line edit inside, such as the colour or the multi-line text; both are handled here.
        auto *e = qobject_cast<QLineEdit *>(w) ? qobject_cast<QLineEdit *>(w) : w->findChild<QLineEdit *>();
        ASSERT_TRUE(e) << name;
        e->setText(v);
        // QLineEdit::setText does not send editingFinished, so the signal that ends a user's entry
        // is sent by hand.
        emit e->editingFinished();
    }
    void choose(const char *name, const QString &v)
    {
        auto *c = qobject_cast<QComboBox *>(editorOf(name));
        ASSERT_TRUE(c) << name;
        // The item data is tried first and the visible text second, so a case can give the stored
        // value, such as "center", whatever label the list shows for it.
        const int i = c->findData(v) >= 0 ? c->findData(v) : c->findText(v);
        ASSERT_GE(i, 0) << name << " has no " << v.toStdString();
        c->setCurrentIndex(i);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // test sends it itself.
        emit c->activated(i);
    }
    void click(const char *name)
    {
        auto *c = qobject_cast<QCheckBox *>(editorOf(name));
        ASSERT_TRUE(c) << name;
        // Toggles the box as the user would, so the outcome depends on its present state: visible
        // starts checked and ends false.
        c->click();
    }

    vn::RecordingPresenter messages_;
    // Declared after the recorder it points to and before the document and editor. Members are
    // destroyed in reverse order, so the recorder outlives the guard, and the guard outlives the
    // widgets that may report through it.
    vn::ScopedPresenter presenterGuard_{&messages_};
    TemplateDocument doc_;
    // Holds a pointer to doc_ and therefore has to be declared after it.
    PropertyEditor editor_{&doc_};
    ObjectRef text_{{0}, 0};
};

TEST_F(PropertyPanelTest, EachKindOfEditorChangesTheModelAsOneUndoStep)
{
    // Every case works on the same text object, one after the other; this is possible because each
    // ends by undoing its own edit.
    struct Case {
        const char *property;
        std::function<void(PropertyPanelTest *)> edit;
        QVariant expected;
    } cases[] = {
        {"x", [](PropertyPanelTest *t) { t->setNumber("x", 12.5); }, 12.5},
        {"height", [](PropertyPanelTest *t) { t->setNumber("height", 9.3); }, 9.3},
        {"size", [](PropertyPanelTest *t) { t->setNumber("size", 14); }, 14.0},
        {"bold", [](PropertyPanelTest *t) { t->click("bold"); }, true},
        {"visible", [](PropertyPanelTest *t) { t->click("visible"); }, false},
        {"canGrow", [](PropertyPanelTest *t) { t->click("canGrow"); }, true},
        {"align", [](PropertyPanelTest *t) { t->choose("align", "center"); }, QStringLiteral("center")},
        {"valign", [](PropertyPanelTest *t) { t->choose("valign", "bottom"); }, QStringLiteral("bottom")},
        {"text", [](PropertyPanelTest *t) { t->setLine("text", fieldText("Data", "FIELD1")); }, fieldText("Data", "FIELD1")},
        {"format", [](PropertyPanelTest *t) { t->setLine("format", "fixed:3"); }, QStringLiteral("fixed:3")},
        {"font", [](PropertyPanelTest *t) { t->setLine("font", "Liberation Serif"); }, QStringLiteral("Liberation Serif")},
        {"color", [](PropertyPanelTest *t) { t->setLine("color", "#ff0000"); }, QColor(255, 0, 0)},
        {"frame",
         [](PropertyPanelTest *t) {
             // The two sides are stored together as one string of letters, so left and bottom give
             // "lb".
             t->editorOf("frame")->findChild<QCheckBox *>("chkFrameLeft")->click();
             t->editorOf("frame")->findChild<QCheckBox *>("chkFrameBottom")->click();
         },
         QStringLiteral("lb")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        const QString name = QString::fromLatin1(c.property);
        const QVariant before = objectProperty(text(), name);
        // The position in the stack is noted, not its size: undone steps stay in the stack until
        // the next push, so count() would not return to its old value between cases.
        const int steps = doc_.undoStack()->index();
        c.edit(this);
        EXPECT_EQ(objectProperty(text(), name), c.expected);
        // The frame takes two clicks, each its own step.
        EXPECT_EQ(doc_.undoStack()->index(), steps + (name == QLatin1String("frame") ? 2 : 1));
        // An accepted value must not produce a message; the recorded texts are printed to show the
        // reason if one does.
        EXPECT_TRUE(messages_.entries().empty()) << messages_.texts().join('\n').toStdString();
        // Going back to the noted position undoes one step or two alike, so the frame needs no
        // treatment of its own.
        doc_.undoStack()->setIndex(steps);
        EXPECT_EQ(objectProperty(text(), name), before);
    }
}

TEST_F(PropertyPanelTest, UndoShowsTheOldValueInTheCell)
{
    // The object was placed at x = 5 in SetUp, which is the value the undo must bring back in both
    // the model and the cell.
    setNumber("x", 30);
    ASSERT_DOUBLE_EQ(text().x, 30);
    doc_.undoStack()->undo();
    EXPECT_DOUBLE_EQ(text().x, 5);
    EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox *>(editorOf("x"))->value(), 5);
    doc_.undoStack()->redo();
    EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox *>(editorOf("x"))->value(), 30);
}

TEST_F(PropertyPanelTest, RefusedValuesAreReportedAndTheCellShowsTheDocument)
{
    // A copy for the lambdas to capture. Inside this test the name hides the fixture's text()
    // method.
    const ObjectRef text = text_;
    const BandPath group{0, 0};
    // Each case needs its own selection first, as the properties belong to an object, a band or
    // the page. The cell is found anew on every read, so the check does not depend on the widget
    // surviving the refusal.
    struct Case {
        const char *what;
        std::function<void(PropertyPanelTest *)> show;
        std::function<void(PropertyPanelTest *)> edit;
        std::function<QString(PropertyPanelTest *)> shown;   // what the cell shows
    } cases[] = {
        {"font size below 1 pt", [text](PropertyPanelTest *t) { t->editor_.showObject(text); },
         [](PropertyPanelTest *t) { t->setNumber("size", 0); },
         [](PropertyPanelTest *t) { return QString::number(qobject_cast<QDoubleSpinBox *>(t->editorOf("size"))->value()); }},
        {"no colour", [text](PropertyPanelTest *t) { t->editor_.showObject(text); },
         [](PropertyPanelTest *t) { t->setLine("color", "nonsense"); },
         [](PropertyPanelTest *t) { return t->editorOf("color")->findChild<QLineEdit *>()->text(); }},
        {"empty group condition", [group](PropertyPanelTest *t) { t->editor_.showBand(group); },
         [](PropertyPanelTest *t) { t->setLine("condition", ""); },
         [](PropertyPanelTest *t) { return qobject_cast<QLineEdit *>(t->editorOf("condition"))->text(); }},
        {"margins that leave no room", [](PropertyPanelTest *t) { t->editor_.showPage(); },
         [](PropertyPanelTest *t) { t->setNumber("right", 205); },
         [](PropertyPanelTest *t) { return QString::number(qobject_cast<QDoubleSpinBox *>(t->editorOf("right"))->value()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        c.show(this);
        // Taken after the selection and before the edit, because this is the text the cell must
        // return to.
        const QString shownBefore = c.shown(this);
        const QByteArray before = doc_.saveData();
        c.edit(this);
        // Exactly one: resetting the cell after a refusal changes its value again, and that must
        // not be reported as a second attempt.
        ASSERT_EQ(messages_.entries().size(), 1u);
        EXPECT_EQ(messages_.entries()[0].kind, vn::mkError);
        EXPECT_EQ(messages_.entries()[0].buttons, vn::mbOK);
        // A refused edit may not leave even an empty step behind, or the user's next undo would
        // appear to do nothing.
        EXPECT_EQ(doc_.undoStack()->count(), 0);
        EXPECT_EQ(doc_.saveData(), before);
        // Without this, a cell that shows nothing before and after would pass the comparison
        // below.
        EXPECT_FALSE(shownBefore.isEmpty());
        EXPECT_EQ(c.shown(this), shownBefore);
    }
}

TEST_F(PropertyPanelTest, TextOnSeveralLinesIsEditedInADialog)
{
    const QString lines = QStringLiteral("Serial: [<Data.\"FIELD1\">]\nDate: [Date]");
    // Registered before the click because the click does not return until the dialog closes; the
    // handler runs inside the dialog's own event loop and has to close it.
    vntest::onNextModal([lines](QWidget *w) {
        vntest::child<QPlainTextEdit>(w, "edtText")->setPlainText(lines);
        vntest::click(w, "btnOK");
    });
    vntest::click(editorOf("text"), "btnMore");
    EXPECT_EQ(text().text, lines);
    EXPECT_EQ(doc_.undoStack()->count(), 1);
    // The cell shows it on one line and cannot be typed into, so the line
    // breaks survive.
    auto *cell = editorOf("text")->findChild<QLineEdit *>();
    // The model keeps the line break while the cell shows a flattened form, so writing the cell's
    // text back would lose the break.
    EXPECT_TRUE(cell->isReadOnly());
    EXPECT_FALSE(cell->text().contains('\n'));
    // Simulates leaving the cell without an edit, the moment at which the flattened text could
    // overwrite the real one.
    emit cell->editingFinished();
    EXPECT_EQ(text().text, lines);
}

// A chart's series are edited in their own table: rows added there become
// the chart's series in one undo step; a series without a y expression is
// refused with the reason and the chart keeps its series.
TEST_F(PropertyPanelTest, ChartSeriesAreEditedInATable)
{
    QString error;
    ASSERT_TRUE(doc_.addObject({0}, ObjectKind::Chart, QRectF(50, 2, 80, 16), &error)) << error.toStdString();
    // The text object from SetUp is index 0 in this band, so the added chart is index 1.
    const ObjectRef chart{{0}, 1};
    editor_.showObject(chart);
    ASSERT_GE(editor_.rowOf("series"), 0);
    // Adding the chart already pushed a step, so the edit is measured from here and not from zero.
    const int before = doc_.undoStack()->index();
    vntest::onNextModal([](QWidget *w) {
        vntest::click(w, "btnAddSeries");
        auto *t = vntest::child<QTableWidget>(w, "tblSeries");
        // Columns 0, 2 and 3 come back below as label, y expression and colour. Adding a series
        // must create the cell items as well, since they are used at once.
        t->item(0, 0)->setText(QStringLiteral("Actual"));
        t->item(0, 1)->setText(QStringLiteral("<Data.\"FIELD1\">"));
        t->item(0, 2)->setText(QStringLiteral("<Data.\"FIELD2\">"));
        t->item(0, 3)->setText(QStringLiteral("red"));
        vntest::click(w, "btnOK");
    });
    vntest::click(editorOf("series"), "btnMore");
    const ReportObject *o = doc_.object(chart);
    ASSERT_EQ(o->series.size(), 1u);
    EXPECT_EQ(o->series[0].label, QStringLiteral("Actual"));
    EXPECT_EQ(o->series[0].y, QStringLiteral("<Data.\"FIELD2\">"));
    EXPECT_EQ(o->series[0].color, QColor(Qt::red));
    EXPECT_EQ(doc_.undoStack()->index(), before + 1);
    EXPECT_EQ(editorOf("series")->findChild<QLineEdit *>()->text(), QStringLiteral("Actual"));

    // A second recorder for the rest of the test, so the refusal is counted apart from what the
    // fixture's recorder holds.
    vn::RecordingPresenter presenter;
    vn::ScopedPresenter scoped(&presenter);
    vntest::onNextModal([](QWidget *w) {
        vntest::click(w, "btnAddSeries");
        vntest::click(w, "btnOK");   // the new row has no y expression
    });
    vntest::click(editorOf("series"), "btnMore");
    ASSERT_EQ(presenter.entries().size(), 1u);
    EXPECT_TRUE(presenter.entries()[0].text.contains(QStringLiteral("no y expression"))) << presenter.texts().join('|').toStdString();
    // The refusal applies to the whole table: the series accepted earlier stays and the incomplete
    // one is not added.
    EXPECT_EQ(doc_.object(chart)->series.size(), 1u);
    // One undo empties the series list, which also shows that the refused attempt pushed nothing.
    // The chart itself remains, because adding it was an earlier step.
    doc_.undoStack()->undo();
    EXPECT_TRUE(doc_.object(chart)->series.empty());
}

TEST_F(PropertyPanelTest, BandsShowTheirOwnProperties)
{
    // rowOf gives a negative number for a property the selection does not have, so this pair shows
    // that a data band offers a data set but no group condition.
    editor_.showBand({0});
    EXPECT_GE(editor_.rowOf("dataset"), 0);
    EXPECT_LT(editor_.rowOf("condition"), 0);
    // The kind is shown, not edited.
    ASSERT_GE(editor_.rowOf("kind"), 0);
    // Asks the editor directly, since the fixture's helper would abort the test on the null that
    // is expected here.
    EXPECT_EQ(editor_.editorOf("kind"), nullptr);
    EXPECT_EQ(editor_.table()->item(editor_.rowOf("kind"), 1)->text(), QStringLiteral("Master Data"));

    click("startNewPage");
    EXPECT_TRUE(doc_.band({0})->startNewPage);
    choose("dataset", "Data");
    EXPECT_EQ(doc_.band({0})->dataset, QStringLiteral("Data"));
    setNumber("height", 33);
    EXPECT_DOUBLE_EQ(doc_.band({0})->height, 33);
    // Check box, list and number each push one step, three in total.
    EXPECT_EQ(doc_.undoStack()->count(), 3);

    editor_.showBand({0, 0});
    EXPECT_GE(editor_.rowOf("condition"), 0);
    setLine("condition", "<EqUnitID>");
    EXPECT_EQ(doc_.band({0, 0})->condition, QStringLiteral("<EqUnitID>"));
}

TEST_F(PropertyPanelTest, PageSettingsGoThroughSetPage)
{
    editor_.showPage();
    ASSERT_GE(editor_.rowOf("paper"), 0);
    EXPECT_FALSE(editorOf("width")->isEnabled());   // a named paper has its size
    // Choosing a paper also sets the size: Letter is 8.5 inches wide, and 8.5 × 25.4 = 215.9 mm.
    // The width is checked before landscape is switched on.
    choose("paper", "Letter");
    EXPECT_EQ(doc_.report().page.paper, QStringLiteral("Letter"));
    EXPECT_DOUBLE_EQ(doc_.report().page.size.width(), 215.9);
    EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox *>(editorOf("width"))->value(), 215.9);
    click("landscape");
    EXPECT_TRUE(doc_.report().page.landscape);
    setNumber("left", 20);
    EXPECT_DOUBLE_EQ(doc_.report().page.left, 20);
    // The width can be edited only once the paper is Custom, so this has to come before the new
    // width is set.
    choose("paper", "Custom");
    EXPECT_TRUE(editorOf("width")->isEnabled());
    setNumber("width", 180);
    EXPECT_DOUBLE_EQ(doc_.report().page.size.width(), 180);
    // Letter, landscape, left margin, Custom and width are one step each. Filling in the width
    // that belongs to Letter is part of the paper's step and adds none.
    EXPECT_EQ(doc_.undoStack()->count(), 5);
    EXPECT_TRUE(messages_.entries().empty());
}

TEST_F(PropertyPanelTest, AVanishedObjectLeavesThePage)
{
    QString error;
    ASSERT_TRUE(doc_.addObject({0}, ObjectKind::CheckBox, QRectF(50, 2, 5, 5), &error));
    // Shows the object that the undo below removes, leaving the editor with a selection that no
    // longer exists.
    editor_.showObject({{0}, 1});
    EXPECT_GE(editor_.rowOf("expression"), 0);
    doc_.undoStack()->undo();   // the check box is gone
    // The switch to the page may happen later in the event loop, so the test waits up to two
    // seconds; the assertion after it gives the verdict.
    vntest::waitUntil([this] { return editor_.rowOf("paper") >= 0; }, 2000);
    EXPECT_GE(editor_.rowOf("paper"), 0);
    EXPECT_LT(editor_.rowOf("expression"), 0);
    // A new template shows its page too.
    editor_.showObject(text_);
    // The text object is selected again first, as otherwise the page would already be showing.
    // Here the switch is expected at once, without a wait.
    doc_.newReport();
    EXPECT_GE(editor_.rowOf("paper"), 0);
}

// ------------------------------------------------------------ data tree

class DataTreePanelTest : public ::testing::Test {
protected:
    // Sets up one working and one failing data set next to each other, so the tests can show that
    // the failure of one does not affect the other.
    void SetUp() override
    {
        ASSERT_GT(reporttest::demoHistoryId(), 0);
        doc_.newReport();
        Variable extra;
        extra.name = QStringLiteral("Extra");
        Variable dup;
        dup.name = QStringLiteral("CalHistoryID");   // declared by the template as well
        QString error;
        ASSERT_TRUE(doc_.setVariables({dup, extra}, &error)) << error.toStdString();
        // Accepted although one query is broken: storing data sets does not run them.
        ASSERT_TRUE(doc_.setDatasets({dataset("Data", kDataSql), dataset("Broken", kBrokenSql)}, &error)) << error.toStdString();
    }
    // Takes column 0 of the direct children in display order, so comparing the result also checks
    // the order.
    static QStringList names(QTreeWidgetItem *folder)
    {
        QStringList n;
        for (int i = 0; i < folder->childCount(); ++i)
            n << folder->child(i)->text(0);
        return n;
    }
    // Searches direct children only, so a field needs two calls: the data set first, then the
    // field. A missing item aborts the test, and callers use the result unchecked.
    static QTreeWidgetItem *find(QTreeWidgetItem *parent, const QString &text)
    {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == text)
                return parent->child(i);
        vntest::abortTest(QStringLiteral("no item %1 under %2").arg(text, parent->text(0)));
    }

    DataAccessSource data_{0};
    TemplateDocument doc_;
};

TEST_F(DataTreePanelTest, ListsVariablesDataSetFieldsAndSystemValues)
{
    DataTree tree(&doc_, &data_);
    // Needed before fields are looked up; until a refresh the data sets have a placeholder instead
    // of their columns.
    tree.refresh();
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.variablesFolder()->text(0), QStringLiteral("Variables"));
    EXPECT_EQ(tree.datasetsFolder()->text(0), QStringLiteral("Data Sets"));
    EXPECT_EQ(tree.systemFolder()->text(0), QStringLiteral("System"));
    // The program's variables come first and the template's own follow. CalHistoryID is in both
    // groups and must be listed once, so Extra is the one addition.
    EXPECT_EQ(names(tree.variablesFolder()), programVariableNames() + QStringList{"Extra"});
    EXPECT_EQ(names(tree.systemFolder()), (QStringList{"Page", "TotalPages", "Date"}));
    EXPECT_EQ(names(tree.datasetsFolder()), (QStringList{"Data", "Broken"}));
    QTreeWidgetItem *data = find(tree.datasetsFolder(), "Data");
    EXPECT_TRUE(names(data).contains("FIELD1"));
    EXPECT_TRUE(names(data).contains("FIELD40"));

    // The broken query: one disabled item with the database's message.
    QTreeWidgetItem *broken = find(tree.datasetsFolder(), "Broken");
    ASSERT_EQ(broken->childCount(), 1);
    EXPECT_FALSE(broken->child(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(broken->child(0)->toolTip(0).contains("NO_SUCH_COLUMN", Qt::CaseInsensitive)) << broken->child(0)->toolTip(0).toStdString();
    // An empty text marks an item that has nothing to insert, so the error entry cannot end up in
    // a report text.
    EXPECT_TRUE(DataTree::itemText(broken->child(0)).isEmpty());

    // What each kind of leaf puts into a text.
    struct Case {
        // An empty expected text stands for an item that inserts nothing. The same field decides
        // the drag check below, which ties the two rules together: an item can be dragged exactly
        // when it has a text.
        QTreeWidgetItem *item;
        QString text;
    } cases[] = {
        {find(data, "FIELD1"), fieldText("Data", "FIELD1")},
        {find(tree.variablesFolder(), "CalHistoryID"), variableText("CalHistoryID")},
        {find(tree.variablesFolder(), "Extra"), variableText("Extra")},
        {find(tree.systemFolder(), "TotalPages"), systemValueText("TotalPages")},
        {tree.systemFolder(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item->text(0).toStdString());
        EXPECT_EQ(DataTree::itemText(c.item), c.text);
        EXPECT_EQ(bool(c.item->flags() & Qt::ItemIsDragEnabled), !c.text.isEmpty());
    }
}

// The drag payload: QTreeWidget::mimeData is protected, so a subclass asks.
class DragProbe : public DataTree {
public:
    using DataTree::DataTree;
    // The caller takes ownership of the returned object and has to delete it; the result may be
    // null.
    QMimeData *drag(QTreeWidgetItem *item) const { return mimeData({item}); }
    QStringList types() const { return mimeTypes(); }
};

TEST_F(DataTreePanelTest, AFieldDragsAsItsFieldText)
{
    DragProbe tree(&doc_, &data_);
    tree.refresh();
    std::unique_ptr<QMimeData> m(tree.drag(find(find(tree.datasetsFolder(), "Data"), "FIELD1")));
    ASSERT_TRUE(m);
    // The same text travels in the designer's own format and as plain text, so the field can also
    // be dropped where only plain text is understood.
    EXPECT_EQ(QString::fromUtf8(m->data(QString::fromLatin1(kFieldMimeType))), fieldText("Data", "FIELD1"));
    EXPECT_EQ(m->text(), fieldText("Data", "FIELD1"));
    EXPECT_TRUE(tree.types().contains(QString::fromLatin1(kFieldMimeType)));
    EXPECT_TRUE(tree.types().contains(QStringLiteral("text/plain")));
    EXPECT_EQ(tree.drag(tree.datasetsFolder()), nullptr);   // a folder does not drag
}

TEST_F(DataTreePanelTest, QueriesOnlyWhenTheUserRefreshes)
{
    // Opening shows the data sets without running them: each carries a
    // disabled hint and nothing else.
    DataTree tree(&doc_, &data_);
    // The counter makes database access visible: building the tree must not cost a query, however
    // slow the data sets are.
    EXPECT_EQ(tree.queriesRun(), 0);
    for (const char *name : {"Data", "Broken"}) {
        QTreeWidgetItem *ds = find(tree.datasetsFolder(), name);
        ASSERT_EQ(ds->childCount(), 1) << name;
        EXPECT_FALSE(ds->child(0)->flags() & Qt::ItemIsEnabled) << name;
        EXPECT_TRUE(DataTree::itemText(ds->child(0)).isEmpty()) << name;
    }
    // Edits that do not touch the data sets still change the document; the tree may follow them
    // but must not query.
    QString error;
    ASSERT_TRUE(doc_.addBand({}, 0, BandKind::MasterData, 20, &error));
    ASSERT_TRUE(doc_.addObject({0}, ObjectKind::Text, QRectF(0, 0, 20, 5), &error));
    EXPECT_EQ(tree.queriesRun(), 0);

    tree.refresh();
    // One query per data set, and the failing one counts too.
    EXPECT_EQ(tree.queriesRun(), 2);
    EXPECT_TRUE(names(find(tree.datasetsFolder(), "Data")).contains("FIELD1"));

    // A changed data set is not run until the next refresh; the unchanged
    // one keeps the fields read before.
    ASSERT_TRUE(doc_.setDatasets({dataset("Data", kDataSql), dataset("Broken", "SELECT ID, FIELD2 FROM CALIBRATION_DATA WHERE ID = :X")}, &error));
    EXPECT_EQ(tree.queriesRun(), 2);
    EXPECT_TRUE(names(find(tree.datasetsFolder(), "Data")).contains("FIELD1"));
    // A single child shows that the changed data set is back to one placeholder entry, so no
    // fields are shown for a query that has not been run.
    EXPECT_EQ(find(tree.datasetsFolder(), "Broken")->childCount(), 1);
    EXPECT_NE(names(find(tree.datasetsFolder(), "Broken")), (QStringList{"ID", "FIELD2"}));
    tree.refresh();
    // A refresh runs both data sets again, the unchanged one included: 2 + 2 = 4.
    EXPECT_EQ(tree.queriesRun(), 4);
    EXPECT_EQ(names(find(tree.datasetsFolder(), "Broken")), (QStringList{"ID", "FIELD2"}));
}

TEST_F(DataTreePanelTest, DoubleClickOnADataSetAsksForTheEditor)
{
    DataTree tree(&doc_, &data_);
    QStringList asked;
    QObject::connect(&tree, &DataTree::editDatasetRequested, [&asked](const QString &n) { asked << n; });
    QTreeWidgetItem *data = find(tree.datasetsFolder(), "Data");
    // Sent directly, as no window is needed to test the reaction. Data set items exist before any
    // refresh, so none is made here.
    emit tree.itemDoubleClicked(data, 0);
    emit tree.itemDoubleClicked(find(tree.variablesFolder(), "Extra"), 0);
    // The double click on the variable must ask for nothing, which leaves the single request for
    // Data.
    EXPECT_EQ(asked, QStringList{"Data"});
}

// ------------------------------------------------------------ data set editor

class DataSetPanelTest : public ::testing::Test {
protected:
    // The band uses Data while Header is free. The test of refused lists depends on this: removing
    // Data must fail because of the band.
    void SetUp() override
    {
        ASSERT_GT(reporttest::demoHistoryId(), 0);
        doc_.newReport();
        QString error;
        ASSERT_TRUE(doc_.setDatasets({dataset("Header", "SELECT ID FROM CALIBRATION_HISTORY WHERE ID = :CalHistoryID"),
                                      dataset("Data", kDataSql)},
                                     &error));
        ASSERT_TRUE(doc_.addBand({}, 0, BandKind::MasterData, 20, &error));
        ASSERT_TRUE(doc_.setBandValue({0}, QStringLiteral("dataset"), QStringLiteral("Data"), &error));
        doc_.undoStack()->clear();
    }
    // Supplies the value for :CalHistoryID, which both queries of the fixture use.
    ReportVariables values() const { return {{QStringLiteral("CalHistoryID"), reporttest::demoHistoryId()}}; }

    vn::RecordingPresenter messages_;
    vn::ScopedPresenter presenterGuard_{&messages_};
    DataAccessSource data_{0};
    TemplateDocument doc_;
};

TEST_F(DataSetPanelTest, TestRunShowsTheFirstRows)
{
    // The last argument selects the data set the dialog opens on; the check of the name field
    // confirms it before the run.
    DataSetEditor dlg(&doc_, &data_, values(), nullptr, QStringLiteral("Data"));
    EXPECT_EQ(vntest::child<QLineEdit>(&dlg, "edtDataSetName")->text(), QStringLiteral("Data"));
    vntest::click(&dlg, "btnTest");
    auto *rows = vntest::child<QTableWidget>(&dlg, "tblTestRows");
    // The dialog shows at most 50 rows: a history of 12 gives 12, one of 80 gives 50.
    EXPECT_EQ(rows->rowCount(), std::min(50, rowsOfDemoHistory()));
    QStringList headers;
    for (int c = 0; c < rows->columnCount(); ++c)
        headers << rows->horizontalHeaderItem(c)->text();
    EXPECT_TRUE(headers.contains("FIELD1"));
    // isHidden is asked, not isVisible, because the dialog itself is never shown and isVisible
    // would be false for each of its children.
    EXPECT_TRUE(vntest::child<QLabel>(&dlg, "lblTestError")->isHidden());
}

TEST_F(DataSetPanelTest, BrokenSqlShowsTheDatabaseMessageAndKeepsTheText)
{
    DataSetEditor dlg(&doc_, &data_, values(), nullptr, QStringLiteral("Data"));
    auto *sql = vntest::child<QPlainTextEdit>(&dlg, "edtSql");
    sql->setPlainText(kBrokenSql);
    // Calls the run directly to get its result; the button in the test above covers the path
    // through the click.
    EXPECT_FALSE(dlg.testRun());
    auto *error = vntest::child<QLabel>(&dlg, "lblTestError");
    EXPECT_FALSE(error->isHidden());
    EXPECT_TRUE(error->text().contains("NO_SUCH_COLUMN", Qt::CaseInsensitive)) << error->text().toStdString();
    EXPECT_EQ(sql->toPlainText(), kBrokenSql);
    // A failed run must leave no rows, as old ones beside the message would look like its result.
    EXPECT_EQ(vntest::child<QTableWidget>(&dlg, "tblTestRows")->rowCount(), 0);
    // Another data set and back: the edited text is still there.
    vntest::child<QListWidget>(&dlg, "lstDataSets")->setCurrentRow(0);
    // Row 0 is Header and row 1 is Data, in the order SetUp stored them. Changing rows reloads the
    // fields, so the unsaved text has to be kept per data set.
    vntest::child<QListWidget>(&dlg, "lstDataSets")->setCurrentRow(1);
    EXPECT_EQ(sql->toPlainText(), kBrokenSql);
    // A good text again clears the message.
    sql->setPlainText(kDataSql);
    EXPECT_TRUE(dlg.testRun());
    EXPECT_TRUE(error->isHidden());
}

TEST_F(DataSetPanelTest, OkWritesTheListAsOneUndoStep)
{
    // The saved form is compared at the end, which covers every stored setting and not just the
    // ones checked by name.
    QByteArray before = doc_.saveData();
    vntest::onNextModal([](QWidget *w) {
        vntest::click(w, "btnAddDataSet");
        vntest::setText(w, "edtDataSetName", "Steps");
        // QLineEdit sends textEdited for typing and not for setText, so it is sent here; the name
        // in the list is checked further down.
        emit vntest::child<QLineEdit>(w, "edtDataSetName")->textEdited("Steps");
        vntest::child<QPlainTextEdit>(w, "edtSql")->setPlainText("SELECT * FROM CALIBRATION_STEP WHERE CALIBRATION_ID = :CalID AND ID > :MinId");
        // Fills the table from the :names in the query. CalID matches a known variable and gets
        // the expression <CalID>; :MinId matches none and is listed in upper case as MINID.
        vntest::click(w, "btnDetectParams");
        auto *params = vntest::child<QTableWidget>(w, "tblParams");
        ASSERT_EQ(params->rowCount(), 2);
        EXPECT_EQ(params->item(0, 0)->text(), QStringLiteral("CalID"));
        EXPECT_EQ(params->item(0, 1)->text(), QStringLiteral("<CalID>"));
        EXPECT_EQ(params->item(1, 0)->text(), QStringLiteral("MINID"));
        // Gives the unmatched parameter a constant; it must come back as the expression "0" in the
        // stored data set.
        params->item(1, 1)->setText("0");
        auto *master = vntest::child<QComboBox>(w, "cmbMaster");
        // The entry is found by its item data, so the test does not rely on how the list labels
        // it.
        master->setCurrentIndex(master->findData("Header"));
        EXPECT_EQ(vntest::child<QListWidget>(w, "lstDataSets")->item(2)->text(), QStringLiteral("Steps"));
        vntest::click(w, "btnOK");
    });
    DataSetEditor dlg(&doc_, &data_, values());
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    ASSERT_EQ(doc_.report().datasets.size(), 3u);
    const DataSetDef &steps = doc_.report().datasets[2];
    EXPECT_EQ(steps.name, QStringLiteral("Steps"));
    EXPECT_EQ(steps.master, QStringLiteral("Header"));
    ASSERT_EQ(steps.params.size(), 2u);
    EXPECT_EQ(steps.params[1].expression, QStringLiteral("0"));
    // Name, query, parameters and master were edited one by one but are stored together when OK is
    // accepted, so a single undo removes the data set.
    EXPECT_EQ(doc_.undoStack()->count(), 1);
    doc_.undoStack()->undo();
    EXPECT_EQ(doc_.saveData(), before);
}

TEST_F(DataSetPanelTest, ARefusedListKeepsTheDialogOpen)
{
    // Each edit leaves the list in a state the document refuses: Data renamed to the existing
    // Header, or Data removed while the band still refers to it. The fragment shows that the
    // message gives that reason.
    struct Case {
        const char *what;
        std::function<void(QWidget *)> edit;
        const char *inMessage;
    } cases[] = {
        {"a name twice",
         [](QWidget *w) {
             vntest::child<QListWidget>(w, "lstDataSets")->setCurrentRow(1);
             vntest::setText(w, "edtDataSetName", "Header");
         },
         "twice"},
        {"a data set still used by a band",
         [](QWidget *w) {
             vntest::child<QListWidget>(w, "lstDataSets")->setCurrentRow(1);
             vntest::click(w, "btnRemoveDataSet");
         },
         "Data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        const QByteArray before = doc_.saveData();
        // Written from inside the handler while exec() is still running, so the reference it
        // captures is valid.
        bool stillOpen = false;
        vntest::onNextModal([&](QWidget *w) {
            c.edit(w);
            vntest::click(w, "btnOK");
            // Read right after OK: the refusal must leave the dialog on screen so the user can
            // correct the list without losing the input.
            stillOpen = w->isVisible();
            EXPECT_EQ(vntest::child<QPlainTextEdit>(w, "edtSql")->toPlainText().isEmpty(), false);
            // Ends the modal loop; as OK was refused, exec() would not return otherwise.
            static_cast<QDialog *>(w)->reject();
        });
        DataSetEditor dlg(&doc_, &data_, values());
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(messages_.entries().size(), 1u);
        EXPECT_EQ(messages_.entries()[0].kind, vn::mkError);
        EXPECT_TRUE(messages_.entries()[0].text.contains(QLatin1String(c.inMessage))) << messages_.entries()[0].text.toStdString();
        EXPECT_EQ(doc_.saveData(), before);
        // The stack was cleared in SetUp and neither case may push, so the count stays zero across
        // both.
        EXPECT_EQ(doc_.undoStack()->count(), 0);
    }
}

// ------------------------------------------------------------ script page

class ScriptPanelTest : public ::testing::Test {
protected:
    void SetUp() override { doc_.newReport(); }
    // Types a text and waits for the check after the pause.
    void typeAndWait(const QString &text)
    {
        // Setting the text must start the pause at once, which the next assertion checks; without
        // it the wait would succeed immediately on the result of an earlier check.
        page_.editor()->setText(text);
        ASSERT_TRUE(page_.checkPending());
        // The limit is generous because it covers the pause and the compilation; the wait ends as
        // soon as the check is done.
        ASSERT_TRUE(vntest::waitUntil([this] { return !page_.checkPending(); }, 10000));
    }
    QString status() { return vntest::child<QLabel>(&page_, "lblScriptCheck")->text(); }
    // markersAtLine returns a bit mask, so any value other than zero means at least one marker.
    // Lines count from 0 here, unlike in the messages.
    bool markerOn(int line0) { return page_.editor()->markersAtLine(line0) != 0; }

    vn::RecordingPresenter messages_;
    vn::ScopedPresenter presenterGuard_{&messages_};
    TemplateDocument doc_;
    ScriptPage page_{&doc_};
};

TEST_F(ScriptPanelTest, AfterAPauseErrorsShowWithTheirLine)
{
    struct Case {
        const char *script;
        QString status;
        int markedLine;   // 0-based, -1 none
    } cases[] = {
        {"procedure P;\nbegin\n  Nothing := 1;\nend;\n", QStringLiteral("Line 3: "), 2},
        {"function F: Integer;\nbegin\n  Result := 2;\nend;\n", QStringLiteral("Script OK"), -1},
        {"procedure P;\nbegin\nend;\n\nprocedure Q;\nbegin\n  P(;\nend;\n", QStringLiteral("Line 7: "), 6},
        {"", QStringLiteral("Script OK"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        typeAndWait(QString::fromUtf8(c.script));
        EXPECT_TRUE(status().startsWith(c.status)) << status().toStdString();
        // Goes through all lines, so a marker left over from the previous case fails as surely as
        // a missing one.
        for (int l = 0; l < page_.editor()->lines(); ++l)
            EXPECT_EQ(markerOn(l), l == c.markedLine) << l;
        // The check at once says the same.
        const ScriptCheck now = page_.checkNow();
        EXPECT_EQ(now.ok, c.markedLine < 0);
        EXPECT_EQ(now.line, c.markedLine + 1);
    }
    EXPECT_TRUE(doc_.report().script.isEmpty());   // checking changes nothing
}

TEST_F(ScriptPanelTest, LeavingTheEditorCommits)
{
    // Keyboard focus is given only to widgets in an active window, so this test needs a real,
    // shown window and a second widget to move the focus to.
    QWidget window;
    auto *page = new ScriptPage(&doc_, &window);
    auto *other = new QLineEdit(&window);
    auto *l = new QVBoxLayout(&window);
    l->addWidget(page);
    l->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(vntest::waitUntil([&window] { return window.isActiveWindow(); }));
    page->editor()->setFocus();
    ASSERT_TRUE(vntest::waitUntil([page] { return page->editor()->hasFocus(); }));
    page->editor()->setText(QStringLiteral("procedure P;\nbegin\nend;\n"));
    // Typing alone must not reach the document; the script is stored when the focus leaves.
    EXPECT_TRUE(doc_.report().script.isEmpty());
    other->setFocus();
    // Waits for the focus to arrive, because it has left the editor by then and the commit can be
    // checked.
    ASSERT_TRUE(vntest::waitUntil([other] { return other->hasFocus(); }));
    EXPECT_EQ(doc_.report().script, QStringLiteral("procedure P;\nbegin\nend;\n"));
    EXPECT_EQ(doc_.undoStack()->count(), 1);
    // The other page on the same document shows the committed text.
    EXPECT_EQ(page_.editor()->text(), doc_.report().script);
}

TEST_F(ScriptPanelTest, CommitPushesAnUndoableChange)
{
    const QString script = QStringLiteral("function F: Integer;\nbegin\n  Result := 2;\nend;\n");
    page_.editor()->setText(script);
    EXPECT_EQ(doc_.undoStack()->count(), 0);
    EXPECT_TRUE(page_.commit());
    EXPECT_EQ(doc_.report().script, script);
    EXPECT_EQ(doc_.undoStack()->count(), 1);
    // Success here means that the document agrees with the editor, not that something was written,
    // so callers can commit at any time without adding empty steps.
    EXPECT_TRUE(page_.commit());   // unchanged: no second step
    EXPECT_EQ(doc_.undoStack()->count(), 1);

    // Another change of the template leaves edited, uncommitted text alone.
    const QString edited = script + QStringLiteral("// more\n");
    // From here the editor holds text the document does not know, and reloading on a change of the
    // document would destroy it.
    page_.editor()->setText(edited);
    QString error;
    ASSERT_TRUE(doc_.addBand({}, 0, BandKind::Summary, 10, &error));
    EXPECT_EQ(page_.editor()->text(), edited);
    // Undoes the added band, which leaves the script change as the next step to undo.
    doc_.undoStack()->undo();
    EXPECT_EQ(page_.editor()->text(), edited);

    // Undo of the script change brings the old text back into the editor.
    page_.editor()->setText(script);
    doc_.undoStack()->undo();
    EXPECT_TRUE(doc_.report().script.isEmpty());
    EXPECT_TRUE(page_.editor()->text().isEmpty());
    doc_.undoStack()->redo();
    // Redo has to refresh the editor as undo does, or the next commit would write the old text
    // over the restored script.
    EXPECT_EQ(page_.editor()->text(), script);

    // A template opened anew shows its own script.
    ASSERT_TRUE(doc_.openData("<report version=\"1\"><script><![CDATA[procedure Init;\nbegin\nend;\n]]></script></report>",
                              QString(), &error))
        << error.toStdString();
    EXPECT_EQ(page_.editor()->text(), QStringLiteral("procedure Init;\nbegin\nend;\n"));
    EXPECT_TRUE(messages_.entries().empty());
}

} // namespace
