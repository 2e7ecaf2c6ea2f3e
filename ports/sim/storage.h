// The simulated device's storage: the file system in a host folder, the registry and the special folders,
// and the fault switches of every kind of operation (allocations are the heap's, see heap.h). The device owns
// one Storage; tests of storage alone may make one themselves.
//
// Device paths begin with "\" (the root) and name their components with "\"; they map onto the host
// folder case-insensitively (a device name matches a host entry whatever its case; a new entry keeps the
// case it was given). A path that cannot name anything fails with an error code and creates nothing: a
// relative path, an empty, "." or ".." component, a component holding one of < > : " / | ? * or a control
// character, or ending in a dot or blank, a component over 255 characters or a path over 259.
// Error codes (platform::lastError): 2 no such file, 3 no such folder, 5 access denied (a folder opened as a
// file, missing access), 6 bad handle, 18 no more entries, 29 write fault (injected), 32 in use (sharing),
// 80 file exists, 87 bad parameter, 112 disk full, 123 bad name, 183 already exists, 206 path too long.
//
// Registry strings: for the string types (1, 2 and 7) the services take and give the host's wide text
// (bytes = units x sizeof(wchar_t): 2 on the phone, 4 here) and the store keeps UTF-16LE, so a value of n
// characters and its terminator is stored as (n + 1) x 2 bytes on both ports. A stored string of odd size
// gives its last byte as the low byte of a final character. Other types pass through as raw bytes.
// The registry and the extra attribute bits live in memory and are kept in the root folder's file
// ".registry" (UTF-8 text, rewritten after every change through a temporary file that replaces it only when
// written whole), which the device's paths never reach. A value that cannot be kept there is not set.
//
// Shortcuts (createShortcut, readShortcut): the device's text shortcut, UTF-16LE without byte-order mark or
// terminator: the target's length in UTF-16 units as decimal digits, "#", then the target.
//
// Trace lines (traceSink): "file written <path> <n> bytes" (when a handle opened for writing is closed),
// "file deleted <path>", "file replaced <path>", "folder created <path>", "shortcut created <path>",
// "registry value set <hive>\<key> <name>" (paths as the caller gave them).
#pragma once

#include "ports/sim/heap.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Kinds of operation that a test can make fail.
enum class Fault {
    Allocation, // the current heap's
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
    RegistryWrite, // the registry's file cannot be written (as on a full disk): the value set fails
    SpecialFolder, // the shell cannot give a special folder's path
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

    // ---- Faults: the nth operation of this kind from now on fails (1 = the next one); 0 clears.
    void failNth(Fault kind, std::uint64_t nth);
    // How many operations of this kind have been made (for picking the nth in fault-injection loops).
    std::uint64_t operationCount(Fault kind) const;
    // A full disk: the device's files (the registry's file not counted) may hold this many bytes in all; a
    // write that would go past it writes the part that fits and fails with error 112. nullopt: no limit.
    void setDiskSpace(std::optional<std::uint64_t> bytes);

    // ---- Registry, for tests and the device's shell. A change that cannot be kept in the registry's file
    // is not made and gives false.
    bool keyExists(std::wstring_view hiveAndPath) const; // "HKCU\Software\Wendmoor\Keystrand"
    bool createKey(std::wstring_view hiveAndPath);
    bool removeKey(std::wstring_view hiveAndPath);
    // Raw value bytes and type; nullopt when missing.
    std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> value(std::wstring_view hiveAndPath,
                                                                             std::wstring_view name) const;
    bool setValue(std::wstring_view hiveAndPath, std::wstring_view name, std::uint32_t type,
                  std::vector<std::uint8_t> bytes);
    // Registers a file type with a program, as an installer does: opening a file whose name ends in
    // extension (".ksx") starts the program with the file's path on its command line.
    bool associate(std::wstring_view extension, std::wstring_view programPath);

    // ---- Files, for tests
    // Extra attribute bits (hidden 2, system 4, ...) for a device path. File search gives a folder 16 with
    // them, a file its extra bits alone or 0x80 when it has none. Kept with the registry (false: not kept).
    bool setExtraAttributes(std::wstring_view devicePath, std::uint32_t bits);
    std::optional<std::vector<std::uint8_t>> readAll(std::wstring_view devicePath) const;
    // Creates missing parent folders; replaces a file that exists.
    void writeAll(std::wstring_view devicePath, const std::vector<std::uint8_t>& bytes);
    bool exists(std::wstring_view devicePath) const;
    bool isFolder(std::wstring_view devicePath) const;
    // The attribute word that file search gives for the entry; nullopt when missing.
    std::optional<std::uint32_t> attributes(std::wstring_view devicePath) const;
    // The target of a shortcut file written by createShortcut; nullopt when missing or not a shortcut.
    std::optional<std::wstring> readShortcut(std::wstring_view devicePath) const;
    // Device text as its UTF-16LE bytes, the form of macro files and registry strings.
    static std::vector<std::uint8_t> utf16Bytes(std::wstring_view text);

    struct Impl;
    // For the storage's own sources.
    Impl* impl() const { return impl_; }

  private:
    Impl* impl_;
};

} // namespace sim
