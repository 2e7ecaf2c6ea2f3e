// Tests of the Win32 port's services under Wine: the phone shell's keys in the modal loop and the main
// loop (recorded message flows compared with expected tables), the spinner list, the hook entries, key
// injection, the phone paths, files, registry, shortcuts, texts and the program's own resources. Each
// source port_<subsystem>_tests.cpp registers its cases.
//   port_tests <case>          runs one case; prints "1 passed, 0 failed" or "0 passed, 1 failed"
//   port_tests                 runs every case
//   port_tests --press <key>   presses and releases the key: another process's key, for the hook's cases
#include "tests/e2e/port_tests.h"

#include <cstdlib>
#include <cstring>

#include <objbase.h>

namespace port_tests {

namespace {

struct Case {
    const char* name;
    void (*run)();
};

// Filled before main, as each source's cases register; a function's own so that it exists by then.
std::vector<Case>& registeredCases() {
    static std::vector<Case> cases;
    return cases;
}

int pressKey(WORD keyCode) {
    INPUT inputs[2] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = keyCode;
        input.ki.dwExtraInfo = typedMark;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2 ? 0 : 1;
}

} // namespace

bool registerCase(const char* name, void (*run)()) {
    registeredCases().push_back({name, run});
    return true;
}

} // namespace port_tests

int main(int argc, char** argv) {
    using namespace port_tests;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    watchFetchedMessages();
    int passed = 0;
    int failed = 0;
    // A helper run: another process that presses and releases one key.
    if (argc > 2 && std::strcmp(argv[1], "--press") == 0) {
        return pressKey(static_cast<WORD>(std::atoi(argv[2])));
    }
    for (const Case& c : registeredCases()) {
        if (argc > 1 && std::strcmp(argv[1], c.name) != 0) {
            continue;
        }
        failures = 0;
        c.run();
        std::printf("%s %s\n", failures == 0 ? "ok" : "FAILED", c.name);
        (failures == 0 ? passed : failed)++;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    CoUninitialize();
    return failed == 0 && passed > 0 ? 0 : 1;
}
