// The simulated device's heap: every block the system allocates is counted, and a test can make the nth
// allocation fail (Fault::Allocation, set through the storage's fault switches). The device owns one Heap;
// tests of storage alone may make one themselves.
//
// Blocks are zero-filled and 8-byte aligned (enough for every record of the system); each carries an 8-byte
// size header. blockBytes counts what the host heap really spends on a block: the request, the header and
// the heap's own chunk header, rounded to 16 bytes, at least 32 (a 32-byte record takes 48).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace sim {

struct HeapStats {
    std::size_t bytesInUse = 0;
    std::size_t blocksInUse = 0;
    std::size_t peakBytesInUse = 0;
    std::uint64_t allocations = 0;   // made since the heap was created, failed ones not counted
    std::size_t blockBytesInUse = 0; // what the host heap spends on the blocks in use (see above)
    std::size_t peakBlockBytesInUse = 0;
};

class Heap {
  public:
    Heap() = default;
    ~Heap();
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // The heap that the allocation services of this process count in; null: blocks are not counted.
    static Heap* current();
    static void setCurrent(Heap* heap);

    HeapStats stats() const;
    // The nth allocation from now on fails (1 = the next one); 0 clears.
    void failNth(std::uint64_t nth);
    // How many allocations have been asked for, failed ones too.
    std::uint64_t attempts() const;

    // A block from the heap (null when it is the one a test made fail), and its release. heap may be null.
    static void* allocate(Heap* heap, std::size_t bytes);
    static void release(Heap* heap, void* block);

  private:
    mutable std::mutex lock_; // the hottest path: a lock of its own
    HeapStats stats_;
    std::uint64_t attempts_ = 0;
    std::uint64_t failAt_ = 0;
};

} // namespace sim
