// The device: it makes its root folder, heap and storage, composes the rooms, giving each what it needs of
// the others, and, at its end, ends every program and removes a temporary root.
#include "ports/sim/phone/kernel.h"

#include <stdexcept>
#include <system_error>

namespace sim {

namespace {
// Set in the Kernel constructor's body and cleared in the last step of the destructor. kernel()
// dereferences it unchecked, so no platform call may come outside that span.
Kernel* gKernel = nullptr;

std::filesystem::path makeTemporaryRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "keystrand-sim-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp reads a C string and writes over the six X's in place, so it needs a writable copy
    // with its own terminating zero.
    buffer.push_back(0);
    char* made = mkdtemp(buffer.data());
    if (made == nullptr) {
        throw std::runtime_error("cannot make the device's temporary root folder");
    }
    return std::filesystem::path(made);
}

RootFolder makeRoot(const DeviceOptions& options) {
    RootFolder root;
    if (options.root.empty()) {
        root.path = makeTemporaryRoot();
        root.temporary = true;
    } else {
        root.path = options.root;
    }
    std::error_code error;
    // Must be read before create_directories, which would make every root exist. An empty folder
    // counts as new: a fresh temporary root gives false, a folder kept from an earlier run with
    // files in it gives true.
    root.existed = std::filesystem::exists(root.path, error) && !std::filesystem::is_empty(root.path, error);
    std::filesystem::create_directories(root.path, error);
    return root;
}
} // namespace

Kernel& kernel() {
    gKernel->scheduler.callerHasTheTurn("a platform call");
    return *gKernel;
}

// ---------------------------------------------------------------------------------------------------------
// Kernel: the composition and the end of the device

Kernel::Kernel(DeviceOptions o)
    : options(std::move(o)), root(makeRoot(options)), storage(std::make_unique<Storage>(root.path)),
      scheduler(options, Scheduler::Needs{
                             .messageWaits =
                                 [this](Program& p) {
                                     // This callback and those below use rooms constructed after
                                     // the scheduler, so none may be called before the member
                                     // initializers are done.
                                     return windowManager.nextMessage(p, p.quitAllowed).from !=
                                            QueuedMessage::From::Nothing;
                                 },
                             .hookCallWaits = [this](Program& p) { return keyboard.hookWaitsFor(p); },
                             .starts = [this](Program&) { shell.makeUserPlaces(); },
                             .ended =
                                 [this](Program& p) {
                                     windowManager.endProgramWindows(p);
                                     // Also drops the program's hot keys, including those whose
                                     // window no longer resolves, and strikes its hooks from keys
                                     // still queued.
                                     keyboard.removeHooksOf(p);
                                 },
                             .timeMoved = [this] { keyboard.endDeferral(); },
                             .trace = [this](const std::string& event) { trace(event); },
                         }),
      windowManager(options, scheduler,
                    WindowManager::Needs{
                        .hookCallWaits = [this](Program& p) { return keyboard.hookWaitsFor(p); },
                        .callHooks = [this] { keyboard.pumpKeys(HookPoint::Fetch); },
                        .shiftDown = [this] { return keyboard.shiftDown; },
                        .windowGone =
                            [this](const Win* w) {
                                drawing.forgetWindow(w);
                                builtins.forgetWindow(w);
                            },
                        .trace = [this](const std::string& event) { trace(event); },
                    }),
      dialogManager(options, scheduler, windowManager, [this](const std::string& event) { trace(event); }),
      keyboard(options, scheduler, windowManager,
               Keyboard::Needs{
                   .trace = [this](const std::string& event) { trace(event); },
                   .traceLength = [this] { return traceLines.size(); },
               }),
      drawing([this](const std::string& event) { trace(event); }),
      builtins(programs::Builtins::Needs{
          .now = [this] { return scheduler.clock; },
          .shiftDown = [this] { return keyboard.shiftDown; },
      }),
      shell(options, *storage, scheduler, windowManager, builtins,
            [this](const std::string& event) { trace(event); }) {
    gKernel = this;
    registerControls(windowManager);
    Heap::setCurrent(&heap);
    Storage::setCurrent(storage.get());
    // Connected before the default content goes in, so whatever the storage reports while
    // installing it lands in the trace.
    storage->traceSink = [this](const std::string& event) { trace(event); };
    if (options.installDefaultContent && !root.existed) {
        storage->installDefaultContent();
    }
}

// Programs end first, while every room, the heap and the storage still exist for their closing
// code. gKernel goes last, so kernel() still answers during the unwinding.
Kernel::~Kernel() {
    endAll();
    storage->traceSink = nullptr;
    if (Storage::current() == storage.get()) {
        Storage::setCurrent(nullptr);
    }
    // Left to member destruction, the storage would outlive this body and so the removal of its
    // folder below.
    storage.reset();
    if (Heap::current() == &heap) {
        Heap::setCurrent(nullptr);
    }
    if (root.temporary) {
        // With an error code, remove_all reports a failure without throwing out of the destructor;
        // the folder is then simply left behind.
        std::error_code error;
        std::filesystem::remove_all(root.path, error);
    }
    gKernel = nullptr;
}

bool Kernel::closeProgram(Program& p) {
    // The null test must precede the lookup, which reads the handle through the pointer.
    if (p.finished || p.firstTopLevel == nullptr ||
        windowManager.windows.count(p.firstTopLevel->handle) == 0) {
        return false;
    }
    return windowManager.post(p.firstTopLevel, msg::Close, 0, 0);
}

void Kernel::endAll() {
    // Gracefully first: what a user would do, close the program's window; then by unwinding whatever still
    // waits. A run that broke the phone's rules has failed already: its end goes on all the same.
    scheduler.ending = true;
    for (auto& p : scheduler.programs) {
        closeProgram(*p);
    }
    // Has to come between posting and unwinding: the close messages are only queued so far, and
    // programs without a window got none and are left to unwindAll.
    scheduler.settle();
    scheduler.unwindAll();
}

// Puts the device clock before the event: at clock 1500, "home" becomes "1500 home". Lines are
// only appended, since the keyboard's hook call records keep the trace length as a position.
void Kernel::trace(const std::string& event) {
    traceLines.push_back(std::to_string(scheduler.clock) + " " + event);
}

} // namespace sim
