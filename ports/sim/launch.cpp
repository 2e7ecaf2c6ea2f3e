// Launched programs: what an open started, and whether its window is in front. Asked, never waited on.
#include "ports/sim/phone/kernel.h"

#include <new>

namespace platform {

// The watch: the program that the open started (null: the shell handed the open to a program that ran
// already), who asks, and the window that was in front before the launch.
struct LaunchWatchObject {
    void* process;
    sim::Program* asker;
    Window frontBefore;
};

LaunchWatch watchLaunch(const ExecuteRecord* record, Window frontBefore) {
    sim::Kernel& k = sim::kernel();
    if (record == nullptr) {
        return nullptr;
    }
    void* block = sim::Heap::allocate(sim::Heap::current(), sizeof(LaunchWatchObject));
    if (block == nullptr) {
        return nullptr;
    }
    return new (block) LaunchWatchObject{record->process, k.scheduler.self(), frontBefore};
}

LaunchedProgram launchedProgramState(LaunchWatch watch) {
    sim::Kernel& k = sim::kernel();
    sim::WindowManager& wm = k.windowManager;
    sim::Win* front = wm.foreground();
    // A message box stands in front of every window; the home screen is no program's.
    if (watch == nullptr || !k.dialogManager.openBoxes.empty() || front == nullptr) {
        return LaunchedProgram::Starting;
    }
    if (watch->process == nullptr) {
        bool ours = watch->asker != nullptr && front->program == watch->asker;
        return ours || front->h() == watch->frontBefore ? LaunchedProgram::Starting
                                                        : LaunchedProgram::InFront;
    }
    const sim::StartedProgram* started = k.shell.startedBy(watch->process);
    if (started == nullptr) {
        return LaunchedProgram::Starting;
    }
    // Known as soon as it starts, as a PC knows a process's rights from its token.
    if (started->elevated) {
        return LaunchedProgram::OutOfReach;
    }
    bool itsWindow = started->keystrand != nullptr ? front->program == started->keystrand
                                                   : front->handle == started->window;
    return itsWindow ? LaunchedProgram::InFront : LaunchedProgram::Starting;
}

void endLaunchWatch(LaunchWatch watch) {
    if (watch != nullptr) {
        sim::Heap::release(sim::Heap::current(), watch);
    }
}

} // namespace platform
