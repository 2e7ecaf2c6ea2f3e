// The simulated phone as tests and keystrand-sim drive and look at it.
#include "ports/sim/device.h"

#include "ports/sim/phone/kernel.h"
#include "ports/sim/screen.h"

namespace sim {

struct Device::Impl {
    Kernel kernel;
    explicit Impl(DeviceOptions options) : kernel(std::move(options)) {}
};

namespace {
Device* gDevice = nullptr;
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Device: the driver's side

Device::Device(DeviceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    gDevice = this;
}

Device::~Device() {
    impl_.reset();
    gDevice = nullptr;
}

Device* Device::current() {
    return gDevice;
}

const DeviceOptions& Device::options() const {
    return impl_->kernel.options;
}

Storage& Device::storage() {
    return *impl_->kernel.storage;
}

Heap& Device::heap() {
    return impl_->kernel.heap;
}

int Device::startKeystrand(std::wstring_view commandLine) {
    if (!impl_->kernel.scheduler.driverActs("a start of Keystrand")) {
        return -1;
    }
    Kernel& k = impl_->kernel;
    Program& p = k.scheduler.startProgram(commandLine);
    k.scheduler.settle();
    return p.id;
}

namespace {
Program* findProgram(Kernel& k, int id) {
    if (id < 1 || id > static_cast<int>(k.scheduler.programs.size())) {
        return nullptr;
    }
    return k.scheduler.programs[static_cast<std::size_t>(id - 1)].get();
}
} // namespace

bool Device::isRunning(int program) const {
    Program* p = findProgram(impl_->kernel, program);
    return p != nullptr && !p->finished;
}

std::optional<int> Device::exitCode(int program) const {
    Program* p = findProgram(impl_->kernel, program);
    return p != nullptr ? p->exitCode : std::nullopt;
}

bool Device::runOn(int program, std::function<void()> action) {
    if (!impl_->kernel.scheduler.driverActs("an action on a program")) {
        return false;
    }
    Kernel& k = impl_->kernel;
    Program* p = findProgram(k, program);
    if (p == nullptr || p->finished) {
        return false;
    }
    auto done = std::make_shared<bool>(false);
    p->actions.push_back([action = std::move(action), done] {
        action();
        *done = true;
    });
    k.scheduler.settle();
    return *done;
}

bool Device::closeProgram(int program) {
    if (!impl_->kernel.scheduler.driverActs("a close of a program")) {
        return false;
    }
    Kernel& k = impl_->kernel;
    Program* p = findProgram(k, program);
    if (p == nullptr || !k.closeProgram(*p)) {
        return false;
    }
    k.scheduler.settle();
    return true;
}

void Device::keyDown(std::uint32_t key) {
    if (!impl_->kernel.scheduler.driverActs("a key press")) {
        return;
    }
    impl_->kernel.keyboard.queueKey(key, true, 0, nullptr);
    impl_->kernel.scheduler.settle();
}

void Device::keyUp(std::uint32_t key) {
    if (!impl_->kernel.scheduler.driverActs("a key release")) {
        return;
    }
    impl_->kernel.keyboard.queueKey(key, false, 0, nullptr);
    impl_->kernel.scheduler.settle();
}

void Device::pressKey(std::uint32_t key) {
    keyDown(key);
    keyUp(key);
}

void Device::typeText(std::wstring_view text) {
    for (wchar_t c : text) {
        if (c >= L'A' && c <= L'Z') {
            keyDown(key::Shift);
            pressKey(static_cast<std::uint32_t>(c));
            keyUp(key::Shift);
        } else if (c >= L'a' && c <= L'z') {
            pressKey(static_cast<std::uint32_t>(c - L'a' + L'A'));
        } else if ((c >= L'0' && c <= L'9') || c == L' ') {
            pressKey(static_cast<std::uint32_t>(c));
        } else if (c == L'*') {
            pressKey(key::Star);
        } else if (c == L'#') {
            pressKey(key::Pound);
        }
    }
}

void Device::wait(std::uint32_t milliseconds) {
    if (!impl_->kernel.scheduler.driverActs("a wait")) {
        return;
    }
    Kernel& k = impl_->kernel;
    k.scheduler.advanceTo(k.scheduler.clock + milliseconds);
}

void Device::frontChangesHands(std::uint32_t milliseconds) {
    if (!impl_->kernel.scheduler.driverActs("a change of the front")) {
        return;
    }
    Kernel& k = impl_->kernel;
    k.windowManager.frontlessUntil = k.scheduler.clock + milliseconds;
    k.windowManager.needs.trace("front changes hands");
}

void Device::settle() {
    if (!impl_->kernel.scheduler.driverActs("a settle")) {
        return;
    }
    impl_->kernel.scheduler.settle();
}

void Device::queueAnswer(int answer) {
    if (!impl_->kernel.scheduler.driverActs("an answer")) {
        return;
    }
    impl_->kernel.dialogManager.answers.push_back(answer);
    impl_->kernel.scheduler.settle();
}

void Device::open(std::wstring_view path) {
    if (!impl_->kernel.scheduler.driverActs("an open")) {
        return;
    }
    Kernel& k = impl_->kernel;
    k.shell.shellExecute(path, L"");
    k.scheduler.settle();
}

std::uint64_t Device::now() const {
    return impl_->kernel.scheduler.clock;
}

std::uint32_t Device::tickCount() const {
    return static_cast<std::uint32_t>(impl_->kernel.options.tickStart + impl_->kernel.scheduler.clock);
}

const std::vector<std::string>& Device::trace() const {
    return impl_->kernel.traceLines;
}

platform::Window Device::foregroundWindow() const {
    Win* w = impl_->kernel.windowManager.foreground();
    return w != nullptr ? w->h() : nullptr;
}

platform::Window Device::focusWindow() const {
    Win* w = impl_->kernel.windowManager.focus();
    return w != nullptr ? w->h() : nullptr;
}

WindowInfo Device::describe(platform::Window window) const {
    WindowInfo info;
    Win* w = impl_->kernel.windowManager.win(window);
    if (w == nullptr) {
        return info;
    }
    info.className = w->className;
    info.text = w->text;
    info.style = w->style;
    info.id = w->id;
    info.rect = w->rect;
    info.parent = w->parent != nullptr ? w->parent->h() : nullptr;
    info.visible = w->visible;
    if (const auto* list = dataOf<ListData>(w)) {
        info.entries = list->entries;
        info.selection = list->selection;
    }
    if (const auto* button = dataOf<ButtonData>(w)) {
        info.checked = button->checked;
    }
    if (const auto* upDown = dataOf<UpDownData>(w); upDown != nullptr && upDown->buddy != nullptr) {
        info.buddy = upDown->buddy->h();
    }
    info.program = w->program != nullptr ? w->program->id : -1;
    return info;
}

std::vector<platform::Window> Device::children(platform::Window parent) const {
    std::vector<platform::Window> out;
    if (Win* w = impl_->kernel.windowManager.win(parent)) {
        for (Win* c : w->children) {
            out.push_back(c->h());
        }
    }
    return out;
}

platform::Window Device::findChild(platform::Window parent, std::uintptr_t id) const {
    if (Win* w = impl_->kernel.windowManager.win(parent)) {
        for (Win* c : w->children) {
            if (c->id == id) {
                return c->h();
            }
        }
    }
    return nullptr;
}

const std::vector<DrawOp>& Device::drawing() const {
    return impl_->kernel.drawing.ops;
}

std::wstring Device::stateTip() const {
    return impl_->kernel.drawing.stateTip;
}

void Device::clearDrawing() {
    impl_->kernel.drawing.ops.clear();
}

const std::vector<MessageBoxRecord>& Device::messageBoxes() const {
    return impl_->kernel.dialogManager.boxes;
}

std::optional<MessageBoxRecord> Device::pendingMessageBox() const {
    const Kernel& k = impl_->kernel;
    if (!k.dialogManager.waitingBox || k.dialogManager.boxes.empty()) {
        return std::nullopt;
    }
    return k.dialogManager.boxes.back();
}

void Device::startMessageLog(platform::Window window) {
    Kernel& k = impl_->kernel;
    k.windowManager.logging = true;
    k.windowManager.messageLog.clear();
    k.windowManager.logProgram = -2;
    if (Win* w = k.windowManager.win(window)) {
        k.windowManager.logProgram = w->program != nullptr ? w->program->id : -1;
    }
}

std::vector<ReceivedMessage> Device::takeMessageLog() {
    Kernel& k = impl_->kernel;
    std::vector<ReceivedMessage> out = std::move(k.windowManager.messageLog);
    k.windowManager.messageLog.clear();
    return out;
}

std::wstring Device::notesText() const {
    return impl_->kernel.builtins.notesText;
}

std::vector<InjectedKey> Device::injections() const {
    std::vector<InjectedKey> keys;
    for (const DeliveredInjection& k : impl_->kernel.keyboard.deliveredInjections) {
        keys.push_back({k.time, k.code, k.down, k.frontProgram});
    }
    return keys;
}

const std::vector<HookCallRecord>& Device::hookCalls() const {
    return impl_->kernel.keyboard.hookCalls;
}

const std::vector<std::string>& Device::notesKeys() const {
    return impl_->kernel.builtins.notesKeys;
}

platform::Window Device::startCooperatingProgram() {
    if (!impl_->kernel.scheduler.driverActs("a start of the cooperating program")) {
        return nullptr;
    }
    Kernel& k = impl_->kernel;
    k.shell.startBuiltin("nimbostat");
    k.scheduler.settle();
    return k.builtins.cooperating != nullptr ? k.builtins.cooperating->h() : nullptr;
}

const std::vector<std::uint32_t>& Device::cooperatingCommands() const {
    return impl_->kernel.builtins.cooperatingCommands;
}

const std::vector<std::uintptr_t>& Device::foregroundSwitches() const {
    return impl_->kernel.windowManager.foregroundSwitches;
}

std::string Device::screen() {
    return screenText(impl_->kernel);
}

const std::vector<std::pair<std::uintptr_t, std::uint32_t>>& Device::timerArmings() const {
    return impl_->kernel.scheduler.armings;
}

std::vector<int> Device::programs() const {
    std::vector<int> out;
    for (auto& p : impl_->kernel.scheduler.programs) {
        out.push_back(p->id);
    }
    return out;
}

} // namespace sim
