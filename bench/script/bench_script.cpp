// Script engine benchmark: the same programs in PascalScript (run by our
// engine in this process) and Lua 5.4 (the lua5.4 interpreter, started from
// here), timed side by side. Prints each time ratio (ours / Lua), their
// geometric mean, and the cost of the run-line points: idle (no hook, so one
// flag test per statement) and with an empty hook installed, both against a
// compile without run-line points.
//
// Times are CPU seconds (user + system: this process for ours, the child
// for Lua), so that other load on the machine does not skew the ratios.
//
// The string and array programs have a size n (written @N@ in both texts);
// they also run at n/4, and the growth from n/4 to n is printed (4.0 is
// linear, 16 quadratic).
//
//   bench_script [PROGRAM_DIR] [REPEATS] [NAME,NAME,...]   (default: all programs)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "vnscript/engine.h"

namespace {

double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double childrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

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
    double t0 = processCpu();
    auto c = e.compile(text);
    if (!c.ok) {
        std::cerr << "compile error " << c.position() << ": " << c.message << "\n";
        std::exit(1);
    }
    auto r = e.execute();
    double s = processCpu() - t0;
    if (r.status != vnscript::RunResult::Finished) {
        std::cerr << "run error " << r.line << ":" << r.column << ": " << r.message << "\n";
        std::exit(1);
    }
    out = ui.out;
    return s;
}

double runLua(const std::string& file, std::string& out) {
    double t0 = childrenCpu();
    FILE* p = popen(("lua5.4 " + file).c_str(), "r");
    if (!p) {
        std::cerr << "cannot start lua5.4\n";
        std::exit(1);
    }
    out.clear();
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int rc = pclose(p);
    double s = childrenCpu() - t0;
    if (rc != 0) {
        std::cerr << "lua5.4 failed on " << file << "\n";
        std::exit(1);
    }
    return s;
}

std::string withSize(std::string text, long n) {
    for (size_t p; (p = text.find("@N@")) != std::string::npos;) text.replace(p, 3, std::to_string(n));
    return text;
}

struct Program {
    const char* name;
    long n;  // size for the sized programs, 0 for the fixed ones
};

struct Timing {
    double ours = 1e9, lua = 1e9, hooked = 1e9, bare = 1e9;
};

// Best of `repeats` interleaved runs, so that machine load affects both alike.
Timing timeProgram(const std::string& text, const std::string& luaText, int repeats, bool lineCosts,
                   const char* name) {
    std::string luaFile = "/tmp/vn_bench_" + std::to_string(getpid()) + "_" + name + ".lua";
    {
        std::ofstream f(luaFile, std::ios::binary);
        f << luaText;
    }
    Timing t;
    std::string outOurs, outLua, outOther;
    for (int i = 0; i < repeats; ++i) {
        t.ours = std::min(t.ours, runOurs(text, Lines::Idle, outOurs));
        t.lua = std::min(t.lua, runLua(luaFile, outLua));
        if (lineCosts) {
            t.hooked = std::min(t.hooked, runOurs(text, Lines::Hook, outOther));
            t.bare = std::min(t.bare, runOurs(text, Lines::None, outOther));
        }
    }
    std::remove(luaFile.c_str());
    if (outOurs != outLua) {
        std::cerr << name << ": outputs differ: ours '" << outOurs << "' lua '" << outLua << "'\n";
        std::exit(1);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : VN_BENCH_PROGRAMS;
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const Program programs[] = {{"fib", 0},         {"loop_mod", 0},  {"append", 0},
                                {"array_sum", 0},   {"math", 0},      {"append_copy", 2000000},
                                {"csv", 500000},    {"scan", 1000000}, {"setlength", 1000000}};
    double logSum = 0, idleLogSum = 0, hookLogSum = 0;
    int n = 0;
    struct Growth { const char* name; long n; double ours, lua; };
    std::vector<Growth> growth;
    std::printf("%-12s %10s %10s %8s %12s %12s\n", "program", "ours [s]", "lua [s]", "ratio", "idle points", "empty hook");
    std::string only = argc > 3 ? "," + std::string(argv[3]) + "," : "";
    for (const Program& p : programs) {
        if (!only.empty() && only.find("," + std::string(p.name) + ",") == std::string::npos) continue;
        std::string text = readFile(dir + "/" + p.name + ".vqp");
        std::string luaText = readFile(dir + "/" + p.name + ".lua");
        long size = p.n ? p.n : 1;
        Timing t = timeProgram(withSize(text, size), withSize(luaText, size), repeats, true, p.name);
        if (p.n) {
            Timing q = timeProgram(withSize(text, p.n / 4), withSize(luaText, p.n / 4), repeats, false, p.name);
            growth.push_back({p.name, p.n, t.ours / q.ours, t.lua / q.lua});
        }
        double ratio = t.ours / t.lua;
        logSum += std::log(ratio);
        idleLogSum += std::log(t.ours / t.bare);
        hookLogSum += std::log(t.hooked / t.bare);
        ++n;
        std::printf("%-12s %10.3f %10.3f %8.2f %+11.1f%% %+11.1f%%\n", p.name, t.ours, t.lua, ratio,
                    (t.ours / t.bare - 1) * 100, (t.hooked / t.bare - 1) * 100);
    }
    std::printf("geometric mean ratio (ours / Lua 5.4), %d programs: %.2f   (goal <= 1.0)\n", n, std::exp(logSum / n));
    std::printf("idle run-line points, no hook (geometric mean): %+.1f%%   (goal < 10%%)\n",
                (std::exp(idleLogSum / n) - 1.0) * 100);
    std::printf("empty hook installed (geometric mean): %+.1f%%\n", (std::exp(hookLogSum / n) - 1.0) * 100);
    std::printf("\ngrowth of the time from n/4 to n (4.0 is linear, 16 quadratic)\n");
    std::printf("%-12s %10s %8s %8s\n", "program", "n", "ours", "lua");
    for (const Growth& g : growth) std::printf("%-12s %10ld %8.2f %8.2f\n", g.name, g.n, g.ours, g.lua);
    return 0;
}
