// The registry calls: adapters over the storage's registry.
#include "platform/services.h"
#include "ports/sim/phone/storage_impl.h"

#include <mutex>
#include <optional>
#include <string>

namespace sim::stor {
namespace {

Storage::Impl* currentImpl() {
    Storage* storage = Storage::current();
    return storage != nullptr ? storage->impl() : nullptr;
}

} // namespace
} // namespace sim::stor

namespace platform {

bool openRegistryKey(std::uint32_t hive, const wchar_t* path, RegistryKey* key) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (key != nullptr) {
        *key = nullptr;
    }
    if (impl == nullptr || key == nullptr || !sim::stor::isHiveHandle(hive)) {
        return false;
    }
    std::lock_guard guard(impl->lock);
    if (impl->injectFault(sim::Fault::RegistryOpen)) {
        return false;
    }
    std::optional<std::wstring> opened = impl->openKey(hive, path);
    if (!opened) {
        return false;
    }
    *key = reinterpret_cast<RegistryKey>(new sim::stor::OpenKey{*opened});
    return true;
}

bool queryRegistryValue(RegistryKey key, const wchar_t* name, std::uint32_t* type, void* data,
                        std::uint32_t* bytes) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || bytes == nullptr) {
        return false;
    }
    std::lock_guard guard(impl->lock);
    if (impl->injectFault(sim::Fault::RegistryQuery) || key == nullptr) {
        return false;
    }
    return impl->queryValue(reinterpret_cast<sim::stor::OpenKey*>(key)->key, name, type, data, bytes);
}

bool setRegistryValue(RegistryKey key, const wchar_t* name, std::uint32_t type, const void* data,
                      std::uint32_t bytes) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || (data == nullptr && bytes != 0)) {
        return false;
    }
    std::lock_guard guard(impl->lock);
    if (impl->injectFault(sim::Fault::RegistrySet) || key == nullptr) {
        return false;
    }
    return impl->setValueFromCaller(reinterpret_cast<sim::stor::OpenKey*>(key)->key, name, type, data, bytes);
}

void closeRegistryKey(RegistryKey key) {
    delete reinterpret_cast<sim::stor::OpenKey*>(key);
}

} // namespace platform
