// What the storage sources share: the state behind sim::Storage and the path helpers.
#pragma once

#include "platform/types.h"
#include "ports/sim/storage.h"
#include "ports/sim/text.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {
namespace stor {

namespace error {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t FileNotFound = 2;
inline constexpr std::uint32_t PathNotFound = 3;
inline constexpr std::uint32_t AccessDenied = 5;
inline constexpr std::uint32_t InvalidHandle = 6;
inline constexpr std::uint32_t BadFormat = 11;
inline constexpr std::uint32_t NoMoreFiles = 18;
inline constexpr std::uint32_t WriteFault = 29;
inline constexpr std::uint32_t SharingViolation = 32;
inline constexpr std::uint32_t FileExists = 80;
inline constexpr std::uint32_t InvalidParameter = 87;
inline constexpr std::uint32_t DiskFull = 112;
inline constexpr std::uint32_t InvalidName = 123;
inline constexpr std::uint32_t AlreadyExists = 183;
inline constexpr std::uint32_t BadExeFormat = 193;
inline constexpr std::uint32_t PathTooLong = 206;
inline constexpr std::uint32_t NoAssociation = 1155;
inline constexpr std::uint32_t CantResolveFilename = 1921; // a loop of links, or a chain too long to follow
} // namespace error

inline constexpr std::size_t faultKinds = static_cast<std::size_t>(Fault::SpecialFolder) + 1;
// The host file in the root folder that keeps the registry; no device path reaches it, nor the temporary
// files beside it whose names begin the same way.
inline constexpr const char* stateFileName = ".registry";
inline constexpr const char* stateFileTemporary = ".registry.new";
inline constexpr const char* shortcutTemporary = ".registry.shortcut.new";

// One open file: what a platform::File points to.
struct OpenFile {
    int descriptor = -1;
    std::wstring devicePath;
    std::filesystem::path host;
    std::uint32_t access = 0;
    std::uint32_t share = 0;
};

// A file search's entries, found whole when it begins: what a platform::FileSearch points to.
struct Search {
    std::vector<platform::FindData> entries;
    std::size_t next = 0;
};

struct OpenKey {
    std::wstring key; // folded "HKCU\Software\..."
};

} // namespace stor

struct Storage::Impl {
    explicit Impl(std::filesystem::path rootFolder) : root(std::move(rootFolder)) {}

    std::filesystem::path root;
    mutable std::recursive_mutex lock;
    std::function<void(const std::string&)>* traceSink = nullptr;

    std::array<std::uint64_t, stor::faultKinds> operations{};
    std::array<std::uint64_t, stor::faultKinds> failAt{};
    std::optional<std::uint64_t> diskSpace;

    struct Value {
        std::wstring name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> bytes; // as stored: strings are UTF-16LE
    };
    struct Key {
        std::wstring name;                    // as created: "HKCU\Software\Wendmoor\Keystrand"
        std::map<std::wstring, Value> values; // by folded name
    };
    std::map<std::wstring, Key> keys;                      // by folded path
    std::map<std::wstring, std::uint32_t> extraAttributes; // by folded device path
    std::set<stor::OpenFile*> openFiles;

    // Counts one operation of this kind and tells whether it is the one a test made fail.
    bool injectFault(Fault kind);
    void trace(const std::string& line) const;
    void loadState();
    // The registry as the platform's calls reach it, by the folded path of an open key.
    std::optional<std::wstring> openKey(std::uint32_t hive, const wchar_t* path); // nullopt: no such key
    bool queryValue(const std::wstring& key, const wchar_t* name, std::uint32_t* type, void* data,
                    std::uint32_t* bytes);
    bool setValueFromCaller(const std::wstring& key, const wchar_t* name, std::uint32_t type,
                            const void* data, std::uint32_t bytes);
    // The files as the platform's calls reach them, once the caller's arguments are checked and the fault
    // of the operation is counted. Each sets the last error; a refusal gives false (or no file, no search).
    stor::OpenFile* fileOf(platform::File file) const; // nullptr: not an open file of this storage
    stor::OpenFile* openFile(const wchar_t* path, std::uint32_t access, std::uint32_t share,
                             std::uint32_t disposition);
    bool writeFile(stor::OpenFile& open, const void* data, std::uint32_t bytes, std::uint32_t* bytesWritten);
    // Lets the handle go (a write handle's trace line first).
    void closeFile(stor::OpenFile* open);
    bool createFolder(const wchar_t* path);
    bool deleteFile(const wchar_t* path);
    bool replaceFile(const wchar_t* replaced, const wchar_t* replacement);
    stor::Search* findFirstFile(const wchar_t* pattern, platform::FindData* found);
    // Rewrites the registry's file; false (the old file kept) when it cannot be written whole.
    bool saveState();
    // Makes a change to the registry or the attribute bits and keeps it; when the file cannot be written the
    // change is undone and the result is false.
    template <class Change> bool changeAndSave(Change change) {
        auto keptKeys = keys;
        auto keptAttributes = extraAttributes;
        change();
        if (saveState()) {
            return true;
        }
        keys = std::move(keptKeys);
        extraAttributes = std::move(keptAttributes);
        return false;
    }
};

namespace stor {
// Names compare with the phone's one case folding (text.h).
using sim::foldCase;
using sim::folded;

// A device path resolved against the host folder.
struct Resolved {
    std::uint32_t error = 0;         // nonzero: the path cannot name anything
    std::vector<std::wstring> parts; // its components
    std::filesystem::path host;      // found entries in their host case, the rest as given
    bool exists = false;
    bool isFolder = false;
    bool parentIsFolder = false;     // the folder it would be created in exists
    std::wstring normalized() const; // folded "\a\b", for attribute lookups
};
Resolved resolvePath(const std::filesystem::path& root, std::wstring_view devicePath);

void setLastError(std::uint32_t code);
std::uint32_t lastError();
// Sets the last error and gives false.
bool fail(std::uint32_t code);

inline constexpr std::uint32_t readAccess = 0x80000000u;
inline constexpr std::uint32_t writeAccess = 0x40000000u;

// What an open file's handle does alone, whatever storage it belongs to.
bool setFilePosition(OpenFile& open, std::int64_t distance, std::uint32_t method);
bool fileSize(const OpenFile& open, std::uint64_t* size);
bool readFile(OpenFile& open, void* buffer, std::uint32_t bytes, std::uint32_t* bytesRead);
// The searches under way, of any storage: the next entry of one, and its end.
bool findNextFile(Search* search, platform::FindData* found);
void findClose(Search* search);
// HKCR, HKCU or HKLM.
bool isHiveHandle(std::uint32_t hive);

// Writes bytes to the temporary file, checking every write and the close, and puts it in the place of target
// only then. room: the bytes the disk takes before it is full (nullopt: no limit). On any failure the
// temporary is removed, target is untouched and the result is false.
bool writeThenReplace(const std::filesystem::path& target, const std::filesystem::path& temporary,
                      std::string_view bytes, std::optional<std::uint64_t> room);
// A text shortcut's bytes (see storage.h).
std::vector<std::uint8_t> shortcutBytes(std::wstring_view target);
// What the device's files hold in all, the storage's own files not counted.
std::uint64_t bytesOfFiles(const std::filesystem::path& root);

} // namespace stor
} // namespace sim
