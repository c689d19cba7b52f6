// Script engine benchmark: the same five programs in PascalScript (run by
// our engine in this process) and Lua 5.4 (the lua5.4 interpreter, started
// from here), timed side by side. Prints each time ratio (ours / Lua), their
// geometric mean, and the cost of the run-line points: idle (no hook, so one
// flag test per statement) and with an empty hook installed, both against a
// compile without run-line points.
//
//   bench_script [PROGRAM_DIR] [REPEATS]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "vnscript/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

class CaptureUi : public vnscript::HeadlessUi {
public:
    std::string out;
    void showMessage(const std::string& t) override { out += t + "\n"; }
};

std::string readFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs a script in-process; returns seconds (compile + run) and its output.
enum class Lines { None, Idle, Hook };

double runOurs(const std::string& text, Lines lines, std::string& out) {
    vnscript::Engine e;
    bool hook = lines == Lines::Hook;
    e.setLineEventsCompiled(lines != Lines::None);
    CaptureUi ui;
    e.setUi(&ui);
    long events = 0;
    if (hook) e.setLineHook([&](const std::string&, int, int) { ++events; });
    auto t0 = Clock::now();
    auto c = e.compile(text);
    if (!c.ok) {
        std::cerr << "compile error " << c.position() << ": " << c.message << "\n";
        std::exit(1);
    }
    auto r = e.execute();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (r.status != vnscript::RunResult::Finished) {
        std::cerr << "run error " << r.line << ":" << r.column << ": " << r.message << "\n";
        std::exit(1);
    }
    out = ui.out;
    return s;
}

double runLua(const std::string& file, std::string& out) {
    auto t0 = Clock::now();
    FILE* p = popen(("lua5.4 " + file).c_str(), "r");
    if (!p) {
        std::cerr << "cannot start lua5.4\n";
        std::exit(1);
    }
    out.clear();
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int rc = pclose(p);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (rc != 0) {
        std::cerr << "lua5.4 failed on " << file << "\n";
        std::exit(1);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : VN_BENCH_PROGRAMS;
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const char* programs[] = {"fib", "loop_mod", "append", "array_sum", "math"};
    double logSum = 0, idleLogSum = 0, hookLogSum = 0;
    int n = 0;
    std::printf("%-10s %10s %10s %8s %12s %12s\n", "program", "ours [s]", "lua [s]", "ratio", "idle points", "empty hook");
    for (const char* name : programs) {
        std::string text = readFile(dir + "/" + name + ".vqp");
        std::string luaFile = dir + "/" + name + ".lua";
        double ours = 1e9, lua = 1e9, hooked = 1e9, bare = 1e9;
        std::string outOurs, outLua, outHooked, outBare;
        // Interleave the runs so that machine load affects both alike; keep the best.
        for (int i = 0; i < repeats; ++i) {
            ours = std::min(ours, runOurs(text, Lines::Idle, outOurs));
            lua = std::min(lua, runLua(luaFile, outLua));
            hooked = std::min(hooked, runOurs(text, Lines::Hook, outHooked));
            bare = std::min(bare, runOurs(text, Lines::None, outBare));
        }
        if (outOurs != outLua) {
            std::cerr << name << ": outputs differ: ours '" << outOurs << "' lua '" << outLua << "'\n";
            return 1;
        }
        double ratio = ours / lua;
        logSum += std::log(ratio);
        idleLogSum += std::log(ours / bare);
        hookLogSum += std::log(hooked / bare);
        ++n;
        std::printf("%-10s %10.3f %10.3f %8.2f %+11.1f%% %+11.1f%%\n", name, ours, lua, ratio, (ours / bare - 1) * 100,
                    (hooked / bare - 1) * 100);
    }
    std::printf("geometric mean ratio (ours / Lua 5.4): %.2f   (goal <= 2.0, aim 1.0)\n", std::exp(logSum / n));
    std::printf("idle run-line points, no hook (geometric mean): %+.1f%%   (goal < 10%%)\n",
                (std::exp(idleLogSum / n) - 1.0) * 100);
    std::printf("empty hook installed (geometric mean): %+.1f%%\n", (std::exp(hookLogSum / n) - 1.0) * 100);
    return 0;
}
