#include "library/settings.h"

#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/app_state.h"
#include "shell/memory.h"
#include "shell/wide_text.h"

#include <cstdint>

// String values cross the boundary as the platform's wide text: a value of n characters and its terminator
// is (n + 1) x sizeof(wchar_t) bytes, which the phone stores as (n + 1) x 2.

void writeSetting(const wchar_t* text, const wchar_t* keyPath, const wchar_t* valueName) {
    std::size_t length = textLength(text);
    if (length + 1 > 0xFFFFFFFFu / sizeof(wchar_t)) {
        return;
    }
    platform::RegistryKey key = nullptr;
    if (!platform::openRegistryKey(registry::CurrentUser, keyPath, &key)) {
        return;
    }
    platform::setRegistryValue(key, valueName, registry::StringType, text,
                               static_cast<std::uint32_t>((length + 1) * sizeof(wchar_t)));
    platform::closeRegistryKey(key);
}

wchar_t* readSetting(const wchar_t* keyPath, const wchar_t* valueName) {
    platform::RegistryKey key = nullptr;
    if (!platform::openRegistryKey(registry::CurrentUser, keyPath, &key)) {
        return nullptr;
    }
    std::uint32_t bytes = 0;
    // An empty value names no macro: it gives nothing, like a missing one.
    if (!platform::queryRegistryValue(key, valueName, nullptr, nullptr, &bytes) || bytes == 0) {
        platform::closeRegistryKey(key);
        return nullptr;
    }
    // Room for the value and one terminator more: a value stored by another program may lack its own, or
    // have an odd size.
    std::size_t units = (static_cast<std::size_t>(bytes) + sizeof(wchar_t) - 1) / sizeof(wchar_t) + 1;
    wchar_t* text = newText(units);
    if (text == nullptr) {
        platform::closeRegistryKey(key);
        return nullptr;
    }
    std::uint32_t room = bytes;
    if (!platform::queryRegistryValue(key, valueName, nullptr, text, &room)) {
        platform::release(text);
        platform::closeRegistryKey(key);
        return nullptr;
    }
    text[units - 1] = 0;
    platform::closeRegistryKey(key);
    return text;
}

bool queueHandedOverPath(const wchar_t* path) {
    HandOverState& queue = appState.handOvers;
    std::size_t length = textLength(path);
    if (queue.count == handOverQueueCapacity || length >= static_cast<std::size_t>(file::PathCapacity)) {
        return false;
    }
    wchar_t* slot = queue.paths[(queue.first + queue.count) % handOverQueueCapacity];
    for (std::size_t i = 0; i <= length; ++i) {
        slot[i] = path[i];
    }
    ++queue.count;
    return true;
}

bool takeHandedOverPath(wchar_t* path) {
    HandOverState& queue = appState.handOvers;
    if (queue.count == 0) {
        return false;
    }
    const wchar_t* slot = queue.paths[queue.first];
    std::size_t i = 0;
    for (; slot[i] != 0; ++i) {
        path[i] = slot[i];
    }
    path[i] = 0;
    queue.first = (queue.first + 1) % handOverQueueCapacity;
    --queue.count;
    return true;
}
