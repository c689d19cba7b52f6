// vnscript: runs a script file from the command line.
//
//   vnscript [--dialect NAME] [--trace-lines] FILE [--include-dir DIR]
//
// The dialect comes from the extension (.vqp Pascal, .vqc C++, .vqb Basic)
// unless --dialect names it. ShowMessage prints to standard output; dialogs
// answer with their defaults. Exit codes: 0 success, 1 usage or file error,
// 2 compile error, 3 run-time error.
#include <iostream>
#include <string>
#include <vector>

#include "vnscript/engine.h"

namespace {

int usage() {
    std::cerr << "usage: vnscript [--dialect NAME] [--trace-lines] FILE [--include-dir DIR]\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file, dialect;
    std::vector<std::string> includeDirs;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dialect" && i + 1 < argc) dialect = argv[++i];
        else if (a == "--trace-lines") trace = true;
        else if (a == "--include-dir" && i + 1 < argc) includeDirs.push_back(argv[++i]);
        else if (!a.empty() && a[0] == '-' && a != "-") return usage();
        else if (file.empty()) file = a;
        else return usage();
    }
    if (file.empty()) return usage();

    std::string text, why;
    if (!vnscript::readScriptFile(file, text, why)) {
        std::cerr << file << ": cannot read the script: " << why << "\n";
        return 1;
    }

    if (dialect.empty()) dialect = vnscript::dialectForFileName(file);
    if (dialect.empty()) dialect = "PascalScript";

    vnscript::Engine engine;
    if (!engine.setDialect(dialect)) {
        std::cerr << "vnscript: unknown dialect '" << dialect << "'\n";
        return 1;
    }
    // Included units are looked up beside the script, then in --include-dir.
    std::string dir = ".";
    if (auto slash = file.find_last_of('/'); slash != std::string::npos) dir = file.substr(0, slash);
    includeDirs.insert(includeDirs.begin(), dir);
    engine.setIncludeDirs(includeDirs);
    if (trace)
        engine.setLineHook([](const std::string&, int line, int col) { std::cerr << line << ':' << col << '\n'; });

    auto c = engine.compile(text);
    if (!c.ok) {
        std::cerr << (c.unit.empty() ? file : c.unit) << ':' << c.line << ':' << c.column << ": " << c.message << '\n';
        return 2;
    }
    auto r = engine.execute();
    std::cout.flush();
    if (r.status == vnscript::RunResult::Error) {
        std::cerr << (r.unit.empty() ? file : r.unit) << ':' << r.line << ':' << r.column << ": runtime error: " << r.message
                  << '\n';
        return 3;
    }
    return 0;
}
