// The allocation pair of the device: adapters over the heap that is current.
#include "platform/services.h"
#include "ports/sim/heap.h"

namespace platform {

void* allocate(std::size_t bytes) {
    return sim::Heap::allocate(sim::Heap::current(), bytes);
}

void release(void* block) {
    sim::Heap::release(sim::Heap::current(), block);
}

} // namespace platform
