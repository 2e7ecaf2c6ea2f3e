// The allocation pair of the device: every block is counted, and a test can make the nth one fail.
#include "platform/services.h"
#include "ports/sim/phone/storage_impl.h"

#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

constexpr std::size_t headerBytes = 8;

// What the host heap spends on a block of this many bytes with its header: its own 8-byte chunk header
// too, rounded up to 16, at least 32.
std::size_t blockBytes(std::size_t bytes) {
    std::size_t chunk = (bytes + headerBytes + 8 + 15) & ~static_cast<std::size_t>(15);
    return chunk < 32 ? 32 : chunk;
}

} // namespace

MemoryStats Storage::memory() const {
    std::lock_guard guard(impl_->memoryLock);
    return impl_->memory;
}

} // namespace sim

namespace platform {

void* allocate(std::size_t bytes) {
    sim::Storage* storage = sim::Storage::current();
    sim::Storage::Impl* impl = storage != nullptr ? storage->impl() : nullptr;
    if (bytes > SIZE_MAX / 2) {
        return nullptr;
    }
    if (impl == nullptr) {
        auto* raw = static_cast<unsigned char*>(std::calloc(1, bytes + sim::headerBytes));
        if (raw == nullptr) {
            return nullptr;
        }
        std::uint64_t size = bytes;
        std::memcpy(raw, &size, sizeof size);
        return raw + sim::headerBytes;
    }
    std::lock_guard guard(impl->memoryLock);
    if (impl->injectFault(sim::Fault::Allocation)) {
        return nullptr;
    }
    auto* raw = static_cast<unsigned char*>(std::calloc(1, bytes + sim::headerBytes));
    if (raw == nullptr) {
        return nullptr;
    }
    std::uint64_t size = bytes;
    std::memcpy(raw, &size, sizeof size);
    sim::MemoryStats& stats = impl->memory;
    stats.bytesInUse += bytes;
    stats.blocksInUse += 1;
    stats.blockBytesInUse += sim::blockBytes(bytes);
    stats.allocations += 1;
    if (stats.bytesInUse > stats.peakBytesInUse) {
        stats.peakBytesInUse = stats.bytesInUse;
    }
    if (stats.blockBytesInUse > stats.peakBlockBytesInUse) {
        stats.peakBlockBytesInUse = stats.blockBytesInUse;
    }
    return raw + sim::headerBytes;
}

void release(void* block) {
    if (block == nullptr) {
        return;
    }
    unsigned char* raw = static_cast<unsigned char*>(block) - sim::headerBytes;
    std::uint64_t size = 0;
    std::memcpy(&size, raw, sizeof size);
    sim::Storage* storage = sim::Storage::current();
    sim::Storage::Impl* impl = storage != nullptr ? storage->impl() : nullptr;
    if (impl != nullptr) {
        std::lock_guard guard(impl->memoryLock);
        sim::MemoryStats& stats = impl->memory;
        // A block from before this storage became current is not in its counts.
        if (stats.blocksInUse > 0 && stats.bytesInUse >= size) {
            stats.bytesInUse -= static_cast<std::size_t>(size);
            stats.blocksInUse -= 1;
            stats.blockBytesInUse -= sim::blockBytes(static_cast<std::size_t>(size));
        }
    }
    std::free(raw);
}

} // namespace platform
