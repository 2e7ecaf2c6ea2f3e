// A Keystrand program on the phone: its host thread, where it waits, and its queues.
#pragma once

#include "platform/services.h"
#include "platform/types.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace sim {

struct Win;

// Thrown at a program's wait point when the device ends it by force.
struct ProgramEnded {};

enum class WaitKind { None, Starting, Fetch, Sleep, Reply, Finished };

struct IncomingSend {
    platform::Window window;
    std::uint32_t message;
    platform::WParam first;
    platform::LParam second;
    platform::Result result = 0;
    bool done = false;
};

struct Program {
    int id = 0;
    std::string name;
    std::wstring commandLine;
    platform::Module module = nullptr;
    std::thread thread;
    WaitKind wait = WaitKind::Starting;
    std::uint64_t sleepUntil = 0;
    bool sleepOver = false; // the end of its sleep has come
    IncomingSend* awaitedReply = nullptr;
    std::deque<IncomingSend*> incoming;
    std::deque<platform::Message> posted;
    std::deque<platform::Message> input;
    std::deque<std::function<void()>> actions;
    bool quit = false;
    int quitCode = 0;
    bool quitAllowed = true;     // the fetch that waits takes quit
    std::function<bool()> leave; // the nested loop that waits ends when this holds
    bool kill = false;
    bool finished = false;
    std::optional<int> exitCode;
    std::map<std::wstring, platform::WindowClass> classes;
    Win* firstTopLevel = nullptr;
};

} // namespace sim
