// Every allocation of the system, from the process heap, zero-filled.
#include "platform/services.h"
#include "ports/win32/port.h"

namespace platform {

void* allocate(std::size_t bytes) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}

void release(void* block) {
    if (block != nullptr) {
        HeapFree(GetProcessHeap(), 0, block);
    }
}

} // namespace platform
