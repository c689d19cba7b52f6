// Runs every script in tests/script/cases and compares what it does with the
// expectations written inside the file as comments:
//   expect: TEXT                         one line printed by ShowMessage (in order)
//   expect compile error: [UNIT:]L:C: MESSAGE
//   expect runtime error: L:C: MESSAGE
//   expect lines: L:C L:C ...            the run-line events, in order
// The dialect comes from the extension (.vqp, .vqc, .vqb).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "vnscript/engine.h"

namespace fs = std::filesystem;

namespace {

// Turns a directory of script files into one parameterised test per file. caseFiles lists the
// scripts, parseExpectations collects what the comments in a script promise, and RecordingUi
// gathers the messages while the engine runs. The test compiles first and ends there when a
// compile error is expected; otherwise it runs the script and compares the status, then the
// output, then the line events.
struct Expectations {
    std::vector<std::string> output;
    std::string compileError;
    std::string runtimeError;
    std::string lines;
    // Kept apart from the text, so that a lines comment with nothing after it can demand that no
    // event comes at all.
    bool hasLines = false;
};

std::string readFile(const fs::path& p) {
    // Binary, so that the line breaks of the script reach the compiler as they are stored.
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

Expectations parseExpectations(const std::string& text) {
    Expectations e;
    std::istringstream in(text);
    std::string line;
    // Both comment leads are accepted, // and the Basic quote, and the match may start after code
    // on the same line. The space after the colon is optional, so an empty output line can be
    // written as a bare expect: comment.
    static const std::regex out(R"((?://|') expect: ?(.*)$)");
    static const std::regex ce(R"((?://|') expect compile error: (.*)$)");
    static const std::regex re(R"((?://|') expect runtime error: (.*)$)");
    static const std::regex ln(R"((?://|') expect lines: (.*)$)");
    std::smatch m;
    while (std::getline(in, line)) {
        // getline cuts at the line feed only; the carriage return of a CR LF file would otherwise
        // stay on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A second error or lines comment replaces the first, while output lines add up. The
        // output pattern needs the colon right after expect, so it cannot match the other three
        // kinds.
        if (std::regex_search(line, m, ce)) e.compileError = m[1];
        else if (std::regex_search(line, m, re)) e.runtimeError = m[1];
        else if (std::regex_search(line, m, ln)) { e.lines = m[1]; e.hasLines = true; }
        else if (std::regex_search(line, m, out)) e.output.push_back(m[1]);
    }
    return e;
}

class RecordingUi : public vnscript::HeadlessUi {
public:
    std::vector<std::string> shown;
    void showMessage(const std::string& text) override {
        // A message with line breaks prints as several lines.
        std::string cur;
        for (char c : text) {
            if (c == '\r') continue;
            if (c == '\n') { shown.push_back(cur); cur.clear(); continue; }
            cur += c;
        }
        // The rest is added even when empty: an empty message counts as one empty line, and a
        // message ending in a line feed gives an extra empty one.
        shown.push_back(cur);
    }
};

std::vector<fs::path> caseFiles() {
    std::vector<fs::path> files;
    for (auto& entry : fs::directory_iterator(VN_SCRIPT_CASES)) {
        auto ext = entry.path().extension().string();
        if (ext == ".vqp" || ext == ".vqc" || ext == ".vqb") files.push_back(entry.path());
    }
    // A directory is listed in no fixed order; sorting keeps the order of the tests steady.
    std::sort(files.begin(), files.end());
    return files;
}

class ScriptCase : public ::testing::TestWithParam<fs::path> {};

TEST_P(ScriptCase, BehavesAsWritten) {
    const fs::path& file = GetParam();
    std::string text = readFile(file);
    Expectations ex = parseExpectations(text);
    // A script without a recognised comment fails, so a misspelt expectation does not pass
    // unnoticed.
    ASSERT_TRUE(!ex.output.empty() || !ex.compileError.empty() || !ex.runtimeError.empty() || ex.hasLines)
        << file << " states no expectation";

    vnscript::Engine engine;
    ASSERT_TRUE(engine.setDialect(vnscript::dialectForFileName(file.string())));
    RecordingUi ui;
    engine.setUi(&ui);
    // Units are looked up next to the script that uses them.
    engine.setIncludeDirs({file.parent_path().string()});
    std::string lines;
    if (ex.hasLines)
        engine.setLineHook([&](const std::string&, int l, int c) {
            // Builds the same form as the comment: events at 2:3 and 3:3 give "2:3 3:3".
            if (!lines.empty()) lines += ' ';
            lines += std::to_string(l) + ":" + std::to_string(c);
        });

    auto c = engine.compile(text);
    if (!ex.compileError.empty()) {
        ASSERT_FALSE(c.ok) << file;
        // The unit name is put in front only for an error inside a unit; one in the script itself
        // reads like 2:11: followed by the message.
        std::string got = (c.unit.empty() ? "" : c.unit + ":") + c.position() + ": " + c.message;
        EXPECT_EQ(got, ex.compileError) << file;
        return;
    }
    ASSERT_TRUE(c.ok) << file << ": " << c.position() << ": " << c.message;
    auto r = engine.execute();
    if (!ex.runtimeError.empty()) {
        ASSERT_EQ(r.status, vnscript::RunResult::Error) << file;
        EXPECT_EQ(std::to_string(r.line) + ":" + std::to_string(r.column) + ": " + r.message, ex.runtimeError) << file;
    } else {
        ASSERT_EQ(r.status, vnscript::RunResult::Finished) << file << ": " << r.line << ":" << r.column << ": " << r.message;
    }
    // Output is left unchecked only when a runtime error is expected and no output is stated. A
    // run that should finish must print exactly what is listed, so unexpected messages fail.
    if (!ex.output.empty() || ex.runtimeError.empty()) {
        EXPECT_EQ(ui.shown, ex.output) << file;
    }
    if (ex.hasLines) {
        EXPECT_EQ(lines, ex.lines) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCase, ::testing::ValuesIn(caseFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             // Test names may hold only letters, digits and underscores: a-b.vqp
                             // becomes a_b_vqp. Two files that end up with the same name would
                             // clash.
                             std::string n = info.param.filename().string();
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

}  // namespace
