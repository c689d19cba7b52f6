// libFuzzer target: any bytes as a script of one dialect must compile or give
// a compile error with a position; a script that compiles runs under a line
// budget so endless loops end.
#include <cstdint>
#include <string>

#include "vnscript/engine.h"

namespace {

class QuietUi : public vnscript::HeadlessUi {
public:
    void showMessage(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dialect = VN_FUZZ_DIALECT;
    static vnscript::Engine engine;
    static QuietUi ui;
    engine.setDialect(dialect == "pascal" ? "PascalScript" : dialect == "cpp" ? "C++Script" : "BasicScript");
    engine.setUi(&ui);
    std::string text(reinterpret_cast<const char*>(data), size);
    auto c = engine.compile(text);
    if (!c.ok) {
        if (c.line < 1 || c.column < 1 || c.message.empty()) __builtin_trap();
        return 0;
    }
    static int budget;
    budget = 2000;
    engine.setLineHook([&](const std::string&, int, int) {
        if (--budget <= 0) engine.terminate();
    });
    engine.execute();
    return 0;
}
