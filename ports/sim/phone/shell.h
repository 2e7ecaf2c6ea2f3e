// The shell: opening a program, a shortcut or a file through its association, and starting the phone's own
// programs.
#pragma once

#include "ports/sim/device_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

class Storage;
struct Program;
struct Scheduler;
struct WindowManager;
namespace programs {
struct Builtins;
}

// The phone's shell follows at most this many shortcuts in a row; a longer chain, or a loop of shortcuts,
// does not open.
inline constexpr int shortcutHopLimit = 8;
// The program that a file holding "sim-program:keystrand" starts.
inline constexpr std::wstring_view keystrandProgram = L"keystrand";

// A program that an open started, as the execute record's process field names it: a Keystrand program, or one
// of the phone's own programs by its one window.
struct StartedProgram {
    Program* keystrand = nullptr;
    std::uintptr_t window = 0;
    bool elevated = false; // it runs with more rights than Keystrand (DeviceOptions::elevatedPrograms)
};

struct Shell {
    Shell(const DeviceOptions& options, Storage& storage, Scheduler& scheduler, WindowManager& windows,
          programs::Builtins& builtins, std::function<void(const std::string&)> trace);

    const DeviceOptions& options;
    Storage& storage;
    Scheduler& scheduler;
    WindowManager& windows;
    programs::Builtins& builtins;
    std::function<void(const std::string&)> trace;
    std::vector<StartedProgram> started; // the process field names entry n as processBase + 4n
    bool runsElevated(const std::string& name) const;

    // Opens a program, a shortcut or a file; process (when given) receives what it started, or null when
    // nothing new started (a program that runs already was brought forward). False, with the last error,
    // when it cannot open.
    bool shellExecute(std::wstring_view file, std::wstring_view parameters, void** process = nullptr);
    // Starts one of the phone's own programs, or brings it to the front when it runs.
    bool startBuiltin(const std::string& name, void** process = nullptr);
    // The program, folded, that opening the file itself starts: a ".exe" that names one; nullopt for any
    // other file, a folder or a missing file. A shortcut is not followed.
    std::optional<std::wstring> programOf(std::wstring_view path) const;
    // The program file, unquoted, that the association of the file's type opens it with; nullopt for a
    // program or a shortcut (they open themselves) and for a type without an association. The file itself
    // need not exist.
    std::optional<std::wstring> associatedProgram(std::wstring_view path) const;
    const StartedProgram* startedBy(const void* process) const; // null when process names none
    // What a start of Keystrand's program does before the system runs, as keystrand.exe does on a PC:
    // makes the user's settings key when it is missing (a phone restored from a backup, a cleaned registry).
    void makeUserPlaces();

  private:
    struct Hops {
        int shortcuts = 0;
        int associations = 0;
    };
    bool open(const std::wstring& path, std::wstring_view parameters, void** process, Hops hops);
    void* remember(StartedProgram program);
};

} // namespace sim
