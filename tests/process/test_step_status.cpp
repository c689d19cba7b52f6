// The step status computation: the index order, the field captions, the
// counts and statuses of LoadSteps, and the set-based reading against the
// per-step rules on a generated history with mixed results.
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "engine_env.h"
#include "run_fixture.h"
#include "status/field_captions.h"
#include "status/index_sort.h"
#include "status/step_status.h"

using namespace enginetest;
using namespace vn::process;

namespace {

// Wraps each caption in a StepStatusRow, because sortByIndex works on rows, and hands back just
// the captions in their sorted order. The step IDs are plain positions (0, 1, 2, ...) and are not
// returned, so a caller sees the order of the captions but not which of two identical captions
// came first.
QStringList sortedIndexes(const QStringList &captions)
{
    std::vector<StepStatusRow> rows;
    for (const QString &c : captions) {
        StepStatusRow row;
        row.stepId = int(rows.size());
        row.indexNo = c;
        rows.push_back(row);
    }
    sortByIndex(rows);
    QStringList out;
    for (const StepStatusRow &r : rows)
        out << r.indexNo;
    return out;
}

// In the last case the leading blank of " 2" would sort first as text, so expecting "1 " before "
// 2" shows that blanks do not stop a caption from reading as a number. "3.2.1" is no number, and
// as text '1' < '2' puts "3.10.1" first.
TEST(IndexOrder, NumbersWhenBothReadAsNumbersElseText)
{
    const struct {
        QStringList given, expected;
    } cases[] = {
        {{"10", "2", "1"}, {"1", "2", "10"}},
        {{"3.2", "3.10"}, {"3.10", "3.2"}},            // 3.1 < 3.2 as numbers
        {{"3.2.1", "3.10.1"}, {"3.10.1", "3.2.1"}},    // text
        {{"b", "A", "a"}, {"A", "a", "b"}},            // case-insensitive, stable
        {{" 2", "1 "}, {"1 ", " 2"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sortedIndexes(c.given), c.expected) << c.given.join(',').toStdString();
}

TEST(IndexOrder, CaptionsThatCompareInACircleKeepEveryRow)
{
    // "2" < "10" (numbers) < "1a" (text) < "2" (text): no order exists; the
    // sort must stay in bounds and lose nothing.
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QStringList{"2", "10", "1a"}[i % 3];
    const QStringList out = sortedIndexes(many);
    // No order is asserted, since none is right. The 300 captions taken in turn give 100 of each,
    // so a lost row changes the size, and a lost "1a" also changes its count.
    EXPECT_EQ(out.size(), many.size());
    EXPECT_EQ(out.count("1a"), 100);
}

// Blanks separate captions just as commas do unless quotes hold them together, and a doubled quote
// inside quotes stands for one. Two commas in a row or a comma at the end give an empty caption,
// but a final line break does not. Blank text gives no captions at all, and an unclosed quote runs
// to the end of the text.
TEST(FieldCaptions, SplitLikeADelimitedList)
{
    const struct {
        QString text;
        QStringList captions;
    } cases[] = {
        {"Frequency\nLevel", {"Frequency", "Level"}},
        {"Frequency\r\nLevel\r\n", {"Frequency", "Level"}},
        {"Output Level,Gain", {"Output", "Level", "Gain"}},
        {"\"Output Level\",Gain", {"Output Level", "Gain"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"a, b ,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"  ", {}},
        {"", {}},
        {"\"open", {"open"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitFieldCaptions(c.text), c.captions) << c.text.toStdString();
}

// Holds no state: the tests that need data create their own procedure and history through the
// helpers.
class StepStatus : public ::testing::Test {};

TEST_F(StepStatus, CountsStatusesAndTestSetupNames)
{
    const int setup = insertRow(QStringLiteral("TEST_SETUP"), {QStringLiteral("NAME")}, {QStringLiteral("Bench A")});
    const Procedure p = makeProcedure({
        {"1", "/x/one.vqp", QString::number(setup)},
        {"2", "/x/two.vqp"},                       // passed earlier, failed latest
        {"3", ""},                                 // no script, no results: Invalid
        {"4", "/x/four.vqp", "987654"},            // setup row missing
        {"5", "/x/five.vqp"},                      // not run
    });
    // Lines that share an execution ID belong to one execution. Step 1 therefore has one execution
    // of two lines, while step 2 has an earlier one that passed and a later one (46000.3) in which
    // a single failing line outweighs the passing line beside it.
    saveLine(p.historyId, p.stepIds[0], 46000.1, "1");
    saveLine(p.historyId, p.stepIds[0], 46000.1, "1");
    saveLine(p.historyId, p.stepIds[1], 46000.2, "1");
    saveLine(p.historyId, p.stepIds[1], 46000.3, "1");
    saveLine(p.historyId, p.stepIds[1], 46000.3, "0");
    // A line of another history does not count.
    const Procedure other = makeProcedure({{"1", "/x/y.vqp"}});
    saveLine(other.historyId, p.stepIds[4], 46000.4, "0");

    // Both readings must meet the same expectations, so a change to one that is not made in the
    // other shows up here.
    for (const auto &load : {&loadStepStatus, &loadStepStatusPerStep}) {
        const StepStatusList list = load(p.calibrationId, p.historyId);
        EXPECT_EQ(list.total, 5);
        // A failed step counts as completed too: steps 1 and 2 have ended executions, which leaves
        // 5 - 2 = 3 remaining.
        EXPECT_EQ(list.completed, 2);
        EXPECT_EQ(list.remaining(), 3);
        ASSERT_EQ(list.rows.size(), 5u);
        const QStringList statuses = {"Passed", "Failed", "Invalid", "", ""};
        const QStringList setups = {"Bench A", "", "", "", ""};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(list.rows[i].stepId, p.stepIds[i]);
            EXPECT_EQ(list.rows[i].status, statuses[i]) << i;
            EXPECT_EQ(list.rows[i].testSetupName, setups[i]) << i;
            EXPECT_EQ(list.rows[i].executed, i < 2) << i;
        }
    }
    EXPECT_FALSE(latestExecutionFailed(p.historyId, p.stepIds[0]));
    EXPECT_TRUE(latestExecutionFailed(p.historyId, p.stepIds[1]));
    // Step 5 has a failing line, but under the other history, so for this history nothing has been
    // executed and nothing has failed.
    EXPECT_FALSE(latestExecutionFailed(p.historyId, p.stepIds[4]));
}

// The latest execution decides, stored or not: one that failed to save,
// stopped on an error, was interrupted or never recorded its end is no
// Pass and no completed step, whatever earlier executions saved.
TEST_F(StepStatus, TheLatestExecutionRecordDecidesTheStatus)
{
    struct Execution {
        double id;
        QString endState;   // "-": no record
        // One saved line per entry, "1" for pass and "0" for fail; an empty list is an execution
        // that stored nothing.
        QStringList results;
    };
    // Status and completion are separate answers: a failing line in an execution that ended
    // normally is Failed and completed, while a failed save is Failed and not completed. A normal
    // end without any lines leaves the verdict to the earlier lines, and a record still at RUNNING
    // reads as Interrupted.
    const struct {
        const char *name;
        std::vector<Execution> executions;
        QString status;
        bool completed;
    } cases[] = {
        {"saves all failed after an earlier pass", {{46001.1, "ENDED", {"1"}}, {46001.2, "SAVE_FAILED", {}}}, "Failed", false},
        {"run-time error after a save", {{46001.1, "ERROR", {"1"}}}, "Error", false},
        {"interrupted after a save", {{46001.1, "INTERRUPTED", {"1", "1"}}}, "Interrupted", false},
        {"program gone while running", {{46001.1, "ENDED", {"1"}}, {46001.2, "RUNNING", {}}}, "Interrupted", false},
        {"cancelled before any save", {{46001.1, "ENDED", {"1"}}, {46001.2, "ENDED", {}}}, "Passed", true},
        {"a clean rerun after an error", {{46001.1, "ERROR", {"1"}}, {46001.2, "ENDED", {"1"}}}, "Passed", true},
        {"failing line, ended normally", {{46001.1, "ENDED", {"1", "0"}}}, "Failed", true},
        {"record from before end states", {{46001.1, "", {"1"}}}, "Passed", true},
        {"lines without any record", {{46001.1, "-", {"1"}}}, "Passed", true},
        {"a save failure that stored nothing ever", {{46001.1, "SAVE_FAILED", {}}}, "Failed", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new procedure for each case keeps the executions of one case from deciding the status
        // of the next.
        const Procedure p = makeProcedure({{"1", "/x/one.vqp"}});
        for (const Execution &e : c.executions) {
            if (e.endState != "-")
                recordExecution(p.historyId, p.stepIds[0], e.id, e.endState);
            for (const QString &r : e.results)
                saveLine(p.historyId, p.stepIds[0], e.id, r);
        }
        for (const auto &load : {&loadStepStatus, &loadStepStatusPerStep}) {
            const StepStatusList list = load(p.calibrationId, p.historyId);
            ASSERT_EQ(list.rows.size(), 1u);
            EXPECT_EQ(list.rows[0].status, c.status);
            // Holds even for the case that never stored a line: the execution record alone marks
            // the step as executed.
            EXPECT_TRUE(list.rows[0].executed);
            EXPECT_EQ(list.rows[0].completed, c.completed);
            EXPECT_EQ(list.completed, c.completed ? 1 : 0);
        }
        EXPECT_EQ(readStepState(p.historyId, p.stepIds[0]).status, c.status);
    }
}

TEST_F(StepStatus, SetBasedReadingGivesThePerStepResultsOnAMixedHistory)
{
    // 60 steps with index numbers of every kind, 0-4 executions of 1-3
    // lines each, failures anywhere; some steps without script.
    QRandomGenerator random(20261216);
    std::vector<StepSpec> specs;
    // Captions may repeat: steps 0 and 55 both use the first shape and both give 0 modulo 11,
    // hence "0" twice. The two readings must therefore put equal captions in the same order, or
    // the row by row comparison fails.
    const QStringList shapes = {"%1", "%1.%2", "%1.%2.%3", "A%1", "%1.%20"};
    for (int i = 0; i < 60; ++i)
        specs.push_back({shapes[i % shapes.size()].arg(i % 11).arg(i % 13).arg(i % 3),
                         random.bounded(6) == 0 ? QString() : QStringLiteral("/s/%1.vqp").arg(i)});
    const Procedure p = makeProcedure(specs);
    int failedLatest = 0;
    for (int step : p.stepIds) {
        const int executions = random.bounded(5);
        for (int e = 0; e < executions; ++e) {
            // The random part stays below 0.0001 and the executions are 0.01 apart, so a later e
            // always has the larger ID and the last pass of the loop is the latest execution.
            const double moment = 46000.0 + e * 0.01 + random.bounded(100) * 1e-6;
            const int lines = 1 + random.bounded(3);
            bool failed = false;
            for (int l = 0; l < lines; ++l) {
                const bool pass = random.bounded(4) != 0;
                failed = failed || !pass;
                saveLine(p.historyId, step, moment, pass ? "1" : "0");
            }
            // An independent count of the expected failures: earlier executions are ignored, and
            // one failing line is enough to fail the last one.
            if (e == executions - 1 && failed)
                ++failedLatest;
        }
    }
    const StepStatusList set = loadStepStatus(p.calibrationId, p.historyId);
    const StepStatusList perStep = loadStepStatusPerStep(p.calibrationId, p.historyId);
    ASSERT_EQ(set.rows.size(), perStep.rows.size());
    EXPECT_EQ(set.total, 60);
    EXPECT_EQ(set.completed, perStep.completed);
    int failed = 0;
    for (size_t i = 0; i < set.rows.size(); ++i) {
        const StepStatusRow &a = set.rows[i], &b = perStep.rows[i];
        EXPECT_EQ(a.stepId, b.stepId) << i;
        EXPECT_EQ(a.indexNo, b.indexNo) << i;
        EXPECT_EQ(a.executed, b.executed) << i;
        EXPECT_EQ(a.status, b.status) << a.indexNo.toStdString();
        failed += a.status == QStringLiteral("Failed");
    }
    EXPECT_EQ(failed, failedLatest);
    // These two keep the comparison from passing on trivial data: the history must hold at least
    // one failed step and at least one completed step that did not fail.
    EXPECT_GT(failed, 0);
    EXPECT_GT(set.completed, failed);
}

TEST_F(StepStatus, AProcedureWithoutStepsOrAnUnknownOneIsEmpty)
{
    const StepStatusList list = loadStepStatus(-1, -1);
    EXPECT_EQ(list.total, 0);
    EXPECT_TRUE(list.rows.empty());
}

} // namespace
