// Prints: the time to open a 20,000-line script in the script editor until
// it is shown and highlighted, and the check-while-typing compile of that
// text against the engine's own compile of it (the anchor). Fails nothing.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "executor/script_executor.h"
#include "script/TfrmScriptEditor.h"
#include "script/script_text.h"
#include "vn/chooser.h"
#include "vn/messages.h"
#include "vnscript/engine.h"

namespace {

// Lays down one var line, then whole 45-line functions (3 opening lines, 40 statements, 2 closing
// lines) until n reaches lines - 10, so the result can overshoot. For 20,000 that gives 445
// functions, n = 1 + 445 * 45 = 20,026, and the four closing lines make 20,030. The main block
// calls Step0, so lines must be at least 12 for one function to exist.
QByteArray bigScript(int lines)
{
    QByteArray s = "var total: Integer; text: String;\r\n";
    int n = 1;
    for (int f = 0; n < lines - 10; ++f) {
        s += "function Step" + QByteArray::number(f) + "(a: Integer; b: Double): Double;\r\n"
             "var k: Integer;\r\nbegin\r\n";
        n += 3;
        for (int i = 0; i < 40; ++i, ++n)
            s += "  if a > " + QByteArray::number(i) + " then k := k + a * 2 else text := 'value ' + IntToStr(k); // note\r\n";
        s += "  Result := b + k;\r\nend;\r\n";
        n += 2;
    }
    s += "begin\r\n  total := Round(Step0(1, 2.5));\r\n  ShowMessage(IntToStr(total));\r\nend.\r\n";
    return s;
}

// Sorts its own copy, so the caller's samples keep their order. With five samples it picks index
// 2; an even count gives the upper of the two middle values, and an empty vector must not be
// passed.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vn::RecordingPresenter quiet;
    vn::setPresenter(&quiet);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.vqp"));
    const QByteArray bytes = bigScript(20000);
    {
        // The inner block closes the file, so its bytes are flushed before an editor opens it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    vn::QueuedChooser chooser;
    vn::setChooser(&chooser);

    std::vector<double> openMs, checkMs, engineMs, blockMs;
    int lines = 0;
    for (int round = 0; round < 5; ++round) {
        auto *editor = new vn::process::TfrmScriptEditor;
        editor->show();
        // Lets the empty window settle first, so creating and showing it stays out of the open
        // time.
        QCoreApplication::processEvents();
        // Queued before the open action runs, so the action gets its file name from the chooser
        // with no dialog to wait for.
        chooser.queue(path);
        QElapsedTimer t;
        t.start();
        editor->actOpenExecute();
        // Shown and highlighted: the whole text styled and one paint done.
        editor->smoMain->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        editor->smoMain->repaint();
        QCoreApplication::processEvents();
        openMs.push_back(t.nsecsElapsed() / 1e6);
        lines = editor->smoMain->lines();

        t.restart();
        editor->liveCheckNow();
        checkMs.push_back(t.nsecsElapsed() / 1e6);
        // The check after a typing pause: what it takes from the GUI thread.
        editor->smoMain->insert(QStringLiteral(" "));
        // Restarted after the inserted space, so only the hand-over to the background check is
        // timed, not the edit.
        t.restart();
        editor->liveCheckInBackground();
        blockMs.push_back(t.nsecsElapsed() / 1e6);
        QElapsedTimer wait;
        wait.start();
        // A check without errors leaves no mark to wait for, so the loop then runs out its time:
        // 1,000 ms plus three times the foreground check, capped at 5,000 ms. A 200 ms check means
        // waiting about 1,600 ms.
        while (wait.elapsed() < 5000 && !editor->smoMain->hasErrorMark() && round >= 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (wait.elapsed() > 1000 + 3 * checkMs.back())
                break;
        }
        if (editor->smoMain->hasErrorMark())
            std::printf("unexpected check error: %s\n", qPrintable(editor->smoMain->errorMessage()));
        delete editor;

        vnscript::Engine engine;
        // The stubs let the script's host calls resolve. Their empty results don't matter, because
        // the script is compiled and not run.
        for (const std::string &d : vn::process::TdmScriptExecutor::hostDeclarations())
            engine.registerFunction(d, [](const std::string &, std::vector<vnscript::Value> &) { return vnscript::Value(); });
        const std::string text(bytes.constData(), size_t(bytes.size()));
        t.restart();
        const auto c = engine.compile(text);
        engineMs.push_back(t.nsecsElapsed() / 1e6);
        if (!c.ok)
            std::printf("engine compile error: %s\n", c.message.c_str());
    }
    const double open = median(openMs), check = median(checkMs), engine = median(engineMs);
    std::printf("script: %d lines, %lld bytes\n", lines, static_cast<long long>(bytes.size()));
    std::printf("open until shown and highlighted: %8.1f ms (median of %zu; goal 300 ms)\n", open, openMs.size());
    std::printf("live check compile:               %8.1f ms\n", check);
    std::printf("engine compile (anchor):          %8.1f ms\n", engine);
    std::printf("live check / engine compile:      %8.2f\n", check / engine);
    std::printf("live check on the GUI thread after a %d ms typing pause: %.3f ms (the compile runs on a worker thread)\n",
                vn::process::TfrmScriptEditor::kLiveCheckPauseMs, median(blockMs));
    // Chooser and presenter are locals of main, so the global pointers are cleared before these
    // objects go out of scope.
    vn::setChooser(nullptr);
    vn::setPresenter(nullptr);
    return 0;
}
