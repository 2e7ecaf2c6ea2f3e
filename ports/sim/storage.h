// The simulated device's storage: memory accounting, the file system in a host folder, the registry and
// the special folders. The device owns one Storage; tests of storage alone may make one themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct MemoryStats {
    std::size_t bytesInUse = 0;
    std::size_t blocksInUse = 0;
    std::size_t peakBytesInUse = 0;
    std::uint64_t allocations = 0; // made since the storage was created, failed ones not counted
};

// Kinds of operation that a test can make fail.
enum class Fault {
    Allocation,
    FileCreate,
    FileWrite,
    FileClose,
    FileReplace,
    FileDelete,
    FolderCreate,
    RegistryOpen,
    RegistryQuery,
    RegistrySet,
    ShellExecute,
    ShortcutCreate,
};

class Storage {
  public:
    // root: the host folder that is the device's root folder "\". The registry is kept in a file there.
    explicit Storage(std::filesystem::path root);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // The storage that the platform services of this process use.
    static Storage* current();
    static void setCurrent(Storage* storage);

    const std::filesystem::path& root() const;
    // "\Windows\notes.exe" -> <root>/Windows/notes.exe (case as found on disk when it exists).
    std::filesystem::path hostPath(std::wstring_view devicePath) const;
    // The default device as a user has it after installing Keystrand.
    void installDefaultContent();

    // Every storage event worth a trace line ("file written \Application Data\Keystrand\Demo.mac", ...).
    std::function<void(const std::string&)> traceSink;

    // ---- Memory
    MemoryStats memory() const;
    // ---- Faults: the nth operation of this kind from now on fails (1 = the next one); 0 clears.
    void failNth(Fault kind, std::uint64_t nth);
    // How many operations of this kind have been made (for picking the nth in fault-injection loops).
    std::uint64_t operationCount(Fault kind) const;
    // Every write fails once the files written hold this many bytes in all (a full disk); nullopt: no limit.
    void setDiskSpace(std::optional<std::uint64_t> bytes);

    // ---- Registry, for tests and the device's shell
    bool keyExists(std::wstring_view hiveAndPath) const; // "HKCU\Software\Wendmoor\Keystrand"
    void createKey(std::wstring_view hiveAndPath);
    void removeKey(std::wstring_view hiveAndPath);
    // Raw value bytes and type; nullopt when missing.
    std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> value(std::wstring_view hiveAndPath,
                                                                             std::wstring_view name) const;
    void setValue(std::wstring_view hiveAndPath, std::wstring_view name, std::uint32_t type,
                  std::vector<std::uint8_t> bytes);

    // ---- Files, for tests
    // Extra attribute bits (hidden 2, system 4, ...) beside the directory bit for a device path.
    void setExtraAttributes(std::wstring_view devicePath, std::uint32_t bits);
    std::optional<std::vector<std::uint8_t>> readAll(std::wstring_view devicePath) const;
    void writeAll(std::wstring_view devicePath, const std::vector<std::uint8_t>& bytes);

    struct Impl;

  private:
    Impl* impl_;
};

} // namespace sim
