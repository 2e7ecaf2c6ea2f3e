// The heap: blocks with a size header, counted in the heap that is current.
#include "ports/sim/heap.h"

#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

Heap* gHeap = nullptr;

constexpr std::size_t headerBytes = 8;

// What the host heap spends on a block of this many bytes with its header: its own 8-byte chunk header
// too, rounded up to 16, at least 32.
std::size_t blockBytes(std::size_t bytes) {
    std::size_t chunk = (bytes + headerBytes + 8 + 15) & ~static_cast<std::size_t>(15);
    return chunk < 32 ? 32 : chunk;
}

void* newBlock(std::size_t bytes) {
    auto* raw = static_cast<unsigned char*>(std::calloc(1, bytes + headerBytes));
    if (raw == nullptr) {
        return nullptr;
    }
    std::uint64_t size = bytes;
    std::memcpy(raw, &size, sizeof size);
    return raw + headerBytes;
}

} // namespace

Heap::~Heap() {
    if (gHeap == this) {
        gHeap = nullptr;
    }
}

Heap* Heap::current() {
    return gHeap;
}

void Heap::setCurrent(Heap* heap) {
    gHeap = heap;
}

HeapStats Heap::stats() const {
    std::lock_guard guard(lock_);
    return stats_;
}

void Heap::failNth(std::uint64_t nth) {
    std::lock_guard guard(lock_);
    failAt_ = nth == 0 ? 0 : attempts_ + nth;
}

std::uint64_t Heap::attempts() const {
    std::lock_guard guard(lock_);
    return attempts_;
}

void* Heap::allocate(Heap* heap, std::size_t bytes) {
    if (bytes > SIZE_MAX / 2) {
        return nullptr;
    }
    if (heap == nullptr) {
        return newBlock(bytes);
    }
    std::lock_guard guard(heap->lock_);
    if (++heap->attempts_ == heap->failAt_) {
        heap->failAt_ = 0;
        return nullptr;
    }
    void* block = newBlock(bytes);
    if (block == nullptr) {
        return nullptr;
    }
    HeapStats& stats = heap->stats_;
    stats.bytesInUse += bytes;
    stats.blocksInUse += 1;
    stats.blockBytesInUse += blockBytes(bytes);
    stats.allocations += 1;
    if (stats.bytesInUse > stats.peakBytesInUse) {
        stats.peakBytesInUse = stats.bytesInUse;
    }
    if (stats.blockBytesInUse > stats.peakBlockBytesInUse) {
        stats.peakBlockBytesInUse = stats.blockBytesInUse;
    }
    return block;
}

void Heap::release(Heap* heap, void* block) {
    if (block == nullptr) {
        return;
    }
    unsigned char* raw = static_cast<unsigned char*>(block) - headerBytes;
    std::uint64_t size = 0;
    std::memcpy(&size, raw, sizeof size);
    if (heap != nullptr) {
        std::lock_guard guard(heap->lock_);
        HeapStats& stats = heap->stats_;
        // A block from before this heap became current is not in its counts.
        if (stats.blocksInUse > 0 && stats.bytesInUse >= size) {
            stats.bytesInUse -= static_cast<std::size_t>(size);
            stats.blocksInUse -= 1;
            stats.blockBytesInUse -= blockBytes(static_cast<std::size_t>(size));
        }
    }
    std::free(raw);
}

} // namespace sim
