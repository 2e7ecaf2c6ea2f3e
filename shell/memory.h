// Typed helpers over the platform's allocation pair: records are allocated one at a time, zero-filled.
#pragma once

#include "platform/services.h"

#include <cstddef>
#include <new>
#include <type_traits>

template <class Record> Record* newRecord() {
    static_assert(std::is_trivially_destructible_v<Record>);
    void* block = platform::allocate(sizeof(Record));
    return block ? new (block) Record{} : nullptr;
}

inline wchar_t* newText(std::size_t units) {
    return static_cast<wchar_t*>(platform::allocate(units * sizeof(wchar_t)));
}
