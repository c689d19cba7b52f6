#pragma once
// Test-only module libraries note their loading and unloading in the file
// named by VNBT_LOG (one line each), so a test can see the order in which the
// dynamic loader ran them.
#include <cstdio>
#include <cstdlib>

struct TestLibraryLog {
    const char *name;
    explicit TestLibraryLog(const char *n) : name(n) { note("load"); }
    ~TestLibraryLog() { note("unload"); }
    void note(const char *what) const
    {
        if (const char *path = std::getenv("VNBT_LOG"))
            if (FILE *f = std::fopen(path, "a")) {
                std::fprintf(f, "%s %s\n", what, name);
                std::fclose(f);
            }
    }
};
