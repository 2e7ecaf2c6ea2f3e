// The trace file: a ring of lines that any thread fills without a wait, and a writer thread that empties
// it into the file.
#include "ports/win32/trace_file.h"

#include "ports/win32/port.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {

using namespace win32port;

// A line's room; a longer event is cut.
constexpr std::size_t lineCapacity = 120;
// Enough for many seconds of the fastest playback and typing together while the writer is starved.
constexpr std::size_t slotCount = std::size_t{1} << 14;
// How often the writer looks at the ring: a run's reader finds a line in the file this soon after it.
constexpr DWORD writerPeriodMs = 20;

struct Slot {
    // The line's number plus one once it is complete: the writer takes only complete lines, in order.
    std::atomic<std::uint64_t> filled;
    std::uint64_t micros;
    char text[lineCapacity];
};

Slot* slots = nullptr;
std::atomic<std::uint64_t> claimedLines{0};
std::atomic<std::uint64_t> writtenLines{0};
std::atomic<std::uint32_t> linesLost{0};
std::atomic<bool> traceOpen{false};
HANDLE traceFile = nullptr;
HANDLE writerThread = nullptr;
HANDLE stopWriting = nullptr;
std::uint64_t countsPerSecond = 0;

void writeText(const char* text, std::size_t size) {
    DWORD written = 0;
    if (size > 0) {
        WriteFile(traceFile, text, static_cast<DWORD>(size), &written, nullptr);
    }
}

// By the writer alone: the complete lines in order, up to the first that is still being filled.
void writeOutLines() {
    char buffer[8192];
    std::size_t used = 0;
    std::uint64_t next = writtenLines.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots[next % slotCount];
        if (slot.filled.load(std::memory_order_acquire) != next + 1) {
            break;
        }
        if (used + lineCapacity + 32 > sizeof buffer) {
            writeText(buffer, used);
            used = 0;
        }
        used += static_cast<std::size_t>(wsprintfA(buffer + used, "%I64u %s\n", slot.micros, slot.text));
        ++next;
        // The slot is free for the next line once copied.
        writtenLines.store(next, std::memory_order_release);
    }
    writeText(buffer, used);
}

DWORD WINAPI writerMain(void*) {
    while (WaitForSingleObject(stopWriting, writerPeriodMs) == WAIT_TIMEOUT) {
        writeOutLines();
    }
    writeOutLines();
    return 0;
}

// The ring stays: a thread that looked just before the close may still be filling a slot.
void freeTrace() {
    if (traceFile != nullptr) {
        CloseHandle(traceFile);
        traceFile = nullptr;
    }
    if (stopWriting != nullptr) {
        CloseHandle(stopWriting);
        stopWriting = nullptr;
    }
}

} // namespace

namespace win32port {

bool openTraceFile() {
    if (traceOpen.load()) {
        return true;
    }
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"KEYSTRAND_TRACE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    LARGE_INTEGER perSecond{};
    QueryPerformanceFrequency(&perSecond);
    countsPerSecond = static_cast<std::uint64_t>(perSecond.QuadPart);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    traceFile = file == INVALID_HANDLE_VALUE ? nullptr : file;
    if (slots == nullptr) {
        slots = static_cast<Slot*>(
            VirtualAlloc(nullptr, slotCount * sizeof(Slot), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    stopWriting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (traceFile == nullptr || slots == nullptr || stopWriting == nullptr) {
        freeTrace();
        return false;
    }
    for (std::size_t i = 0; i < slotCount; ++i) {
        new (&slots[i]) Slot{};
    }
    claimedLines.store(0);
    writtenLines.store(0);
    linesLost.store(0);
    writerThread = CreateThread(nullptr, 0, writerMain, nullptr, 0, nullptr);
    if (writerThread == nullptr) {
        freeTrace();
        return false;
    }
    traceOpen.store(true);
    return true;
}

void closeTraceFile() {
    if (!traceOpen.exchange(false)) {
        return;
    }
    SetEvent(stopWriting);
    WaitForSingleObject(writerThread, INFINITE);
    CloseHandle(writerThread);
    writerThread = nullptr;
    char line[64];
    int size = wsprintfA(line, "%I64u trace lost %lu lines\n", traceMicros(),
                         static_cast<unsigned long>(linesLost.load()));
    writeText(line, static_cast<std::size_t>(size));
    freeTrace();
}

bool tracing() {
    return traceOpen.load(std::memory_order_relaxed);
}

std::uint64_t traceMicros() {
    if (countsPerSecond == 0) {
        return 0;
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    auto count = static_cast<std::uint64_t>(now.QuadPart);
    // Whole seconds and the rest apart, as the key logger reckons, so that the product cannot overflow.
    return count / countsPerSecond * 1000000 + count % countsPerSecond * 1000000 / countsPerSecond;
}

void traceLine(const char* text) {
    traceLineAt(traceMicros(), text);
}

void traceLineAt(std::uint64_t micros, const char* text) {
    if (!traceOpen.load(std::memory_order_acquire) || text == nullptr) {
        return;
    }
    // A slot is taken only once the writer has copied out the line that held it before: a full ring loses
    // this line rather than wait.
    std::uint64_t claimed = claimedLines.load(std::memory_order_relaxed);
    do {
        if (claimed - writtenLines.load(std::memory_order_acquire) >= slotCount) {
            linesLost.fetch_add(1);
            return;
        }
    } while (!claimedLines.compare_exchange_weak(claimed, claimed + 1, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed));
    Slot& slot = slots[claimed % slotCount];
    slot.micros = micros;
    std::size_t at = 0;
    for (; at + 1 < lineCapacity && text[at] != 0 && text[at] != '\n' && text[at] != '\r'; ++at) {
        slot.text[at] = text[at];
    }
    slot.text[at] = 0;
    slot.filled.store(claimed + 1, std::memory_order_release);
}

} // namespace win32port
