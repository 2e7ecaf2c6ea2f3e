// Files and folders of the device, kept in the host folder under the storage's root.
#include "platform/services.h"
#include "ports/sim/phone/storage_impl.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::stor {
namespace {

thread_local std::uint32_t lastErrorCode = 0;

constexpr std::uint32_t readAccess = 0x80000000u;
constexpr std::uint32_t writeAccess = 0x40000000u;
constexpr std::uint32_t shareRead = 1;
constexpr std::uint32_t shareWrite = 2;
constexpr std::uint32_t shareDelete = 4;
constexpr std::uint32_t directoryAttribute = 16;
constexpr std::uint32_t normalAttribute = 0x80;

Storage::Impl* currentImpl() {
    Storage* storage = Storage::current();
    return storage != nullptr ? storage->impl() : nullptr;
}

// Whether an open of this access and share mode can live beside every open of the same file.
bool sharingAllows(const Storage::Impl& impl, const std::filesystem::path& host, std::uint32_t access,
                   std::uint32_t share) {
    for (const OpenFile* other : impl.openFiles) {
        if (other->host != host) {
            continue;
        }
        if (((access & readAccess) && !(other->share & shareRead)) ||
            ((access & writeAccess) && !(other->share & shareWrite)) ||
            ((other->access & readAccess) && !(share & shareRead)) ||
            ((other->access & writeAccess) && !(share & shareWrite))) {
            return false;
        }
    }
    return true;
}

// Whether the file can be deleted or replaced now: every open of it must allow deletion.
bool deletionAllowed(const Storage::Impl& impl, const std::filesystem::path& host) {
    return std::none_of(impl.openFiles.begin(), impl.openFiles.end(), [&](const OpenFile* other) {
        return other->host == host && !(other->share & shareDelete);
    });
}

// How a disposition opens an entry that exists or not: the open flags, or the error it gives.
struct OpenPlan {
    int flags = 0;
    bool truncate = false;
    std::uint32_t error = error::None;
};

OpenPlan planOpen(std::uint32_t disposition, std::uint32_t access, bool exists) {
    bool reading = (access & readAccess) != 0;
    bool writing = (access & writeAccess) != 0;
    OpenPlan plan;
    plan.flags = O_CLOEXEC | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    case 1: // create new
        plan.error = exists ? error::FileExists : error::None;
        plan.flags |= O_CREAT | O_EXCL;
        break;
    case 2: // create always
        plan.flags |= O_CREAT;
        plan.truncate = exists;
        break;
    case 3: // open existing
        plan.error = exists ? error::None : error::FileNotFound;
        break;
    case 4: // open always
        plan.flags |= O_CREAT;
        break;
    case 5: // truncate existing
        plan.error = !exists ? error::FileNotFound : !writing ? error::AccessDenied : error::None;
        plan.truncate = true;
        break;
    default: plan.error = error::InvalidParameter; break;
    }
    if (plan.truncate) {
        // Emptying an existing file needs write access to it, whatever the handle asks for.
        if (!writing) {
            plan.flags = (plan.flags & ~O_ACCMODE) | O_RDWR;
        }
        plan.flags |= O_TRUNC;
    }
    return plan;
}

// The error of a path that names no file that could be opened or made: the root, a folder, a missing folder.
std::uint32_t fileEntryError(const Resolved& resolved) {
    if (resolved.error != 0) {
        return resolved.error;
    }
    if (resolved.parts.empty() || resolved.isFolder) {
        return error::AccessDenied;
    }
    if (!resolved.exists && !resolved.parentIsFolder) {
        return error::PathNotFound;
    }
    return error::None;
}

OpenFile* fileOf(const Storage::Impl& impl, platform::File file) {
    auto* open = reinterpret_cast<OpenFile*>(file);
    return impl.openFiles.count(open) != 0 ? open : nullptr;
}

bool fail(std::uint32_t code) {
    lastErrorCode = code;
    return false;
}

// A file's attribute bits go with it. False when the registry's file cannot keep that: the file must stay.
bool dropAttributes(Storage::Impl& impl, const std::wstring& path, std::optional<std::uint32_t>& dropped) {
    auto it = impl.extraAttributes.find(path);
    if (it == impl.extraAttributes.end()) {
        return true;
    }
    dropped = it->second;
    return impl.changeAndSave([&] { impl.extraAttributes.erase(path); });
}

// The file stayed after all: its bits come back. They were kept in the file before, so they fit again.
void restoreAttributes(Storage::Impl& impl, const std::wstring& path, std::optional<std::uint32_t> dropped) {
    if (dropped) {
        impl.changeAndSave([&] { impl.extraAttributes[path] = *dropped; });
    }
}

// Wildcard match without regard to case: '*' any run, '?' exactly one character.
bool matches(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0, n = 0, starP = std::wstring_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || foldCase(pattern[p]) == foldCase(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::wstring_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

// As the device's search does it: a pattern ending in ".*" also takes names without an extension.
bool searchMatches(std::wstring_view pattern, std::wstring_view name) {
    if (matches(pattern, name)) {
        return true;
    }
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*") {
        return matches(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

// The entries of a folder that match a search's pattern, sorted by name without regard to case.
std::vector<platform::FindData> matchingEntries(const Storage::Impl& impl, const Resolved& folder,
                                                const std::wstring& folderPath,
                                                std::wstring_view namePattern) {
    using platform::FindData;
    std::vector<FindData> entries;
    std::error_code ec;
    std::wstring prefix = folder.parts.empty() ? std::wstring() : folder.normalized();
    for (const auto& entry : std::filesystem::directory_iterator(folder.host, ec)) {
        std::wstring name = fromUtf8(entry.path().filename().string());
        if (name.size() >= 260 || (folder.parts.empty() && name.rfind(L".registry", 0) == 0) ||
            !searchMatches(namePattern, name)) {
            continue;
        }
        // A host name that no device path could reach is not the device's.
        if (resolvePath(impl.root, folderPath + (folder.parts.empty() ? L"" : L"\\") + name).error != 0) {
            continue;
        }
        FindData data{};
        std::error_code typeError;
        bool isFolder = entry.is_directory(typeError);
        std::uint32_t extra = 0;
        auto attributes = impl.extraAttributes.find(prefix + L"\\" + folded(name));
        if (attributes != impl.extraAttributes.end()) {
            extra = attributes->second;
        }
        data.attributes = isFolder ? (directoryAttribute | extra) : (extra != 0 ? extra : normalAttribute);
        std::copy(name.begin(), name.end(), data.name);
        entries.push_back(data);
    }
    std::sort(entries.begin(), entries.end(), [](const FindData& a, const FindData& b) {
        std::wstring left = folded(a.name);
        std::wstring right = folded(b.name);
        return left != right ? left < right : std::wstring_view(a.name) < std::wstring_view(b.name);
    });
    return entries;
}

struct Search {
    std::vector<platform::FindData> entries;
    std::size_t next = 0;
};

std::set<Search*> searches;
std::mutex searchLock;

// An open file of the current storage, found under the storage's lock, which it holds while it lives.
struct LockedFile {
    Storage::Impl* impl = nullptr;
    OpenFile* open = nullptr;
    std::unique_lock<std::recursive_mutex> guard;
};

// No open file (and the last error set) when there is no storage or the handle is not an open file.
LockedFile lockFile(platform::File file) {
    LockedFile locked;
    locked.impl = currentImpl();
    if (locked.impl == nullptr) {
        fail(error::InvalidHandle);
        return locked;
    }
    locked.guard = std::unique_lock(locked.impl->lock);
    locked.open = fileOf(*locked.impl, file);
    if (locked.open == nullptr) {
        fail(error::InvalidHandle);
    }
    return locked;
}

} // namespace

void setLastError(std::uint32_t code) {
    lastErrorCode = code;
}

} // namespace sim::stor

namespace platform {

using sim::stor::fail;

File createFile(const wchar_t* path, std::uint32_t access, std::uint32_t shareMode, std::uint32_t disposition,
                std::uint32_t) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || path == nullptr) {
        fail(sim::stor::error::InvalidParameter);
        return invalidFile;
    }
    std::lock_guard guard(impl->lock);
    if (impl->injectFault(sim::Fault::FileCreate)) {
        fail(sim::stor::error::AccessDenied);
        return invalidFile;
    }
    sim::stor::Resolved resolved = sim::stor::resolvePath(impl->root, path);
    sim::stor::OpenPlan plan = sim::stor::planOpen(disposition, access, resolved.exists);
    std::uint32_t refused = sim::stor::fileEntryError(resolved);
    if (refused == sim::stor::error::None) {
        refused = plan.error;
    }
    if (refused == sim::stor::error::None && resolved.exists &&
        !sim::stor::sharingAllows(*impl, resolved.host, access, shareMode)) {
        refused = sim::stor::error::SharingViolation;
    }
    if (refused != sim::stor::error::None) {
        fail(refused);
        return invalidFile;
    }
    int descriptor = ::open(resolved.host.c_str(), plan.flags, 0644);
    if (descriptor < 0) {
        fail(errno == EEXIST ? sim::stor::error::FileExists : sim::stor::error::AccessDenied);
        return invalidFile;
    }
    auto* open = new sim::stor::OpenFile{descriptor, path, resolved.host, access, shareMode};
    impl->openFiles.insert(open);
    // As the device does: success, but the file was there already.
    sim::stor::setLastError((disposition == 2 || disposition == 4) && resolved.exists
                                ? sim::stor::error::AlreadyExists
                                : sim::stor::error::None);
    return reinterpret_cast<File>(open);
}

std::uint32_t lastError() {
    return sim::stor::lastErrorCode;
}

bool setFilePosition(File file, std::int64_t distance, std::uint32_t method) {
    sim::stor::LockedFile locked = sim::stor::lockFile(file);
    if (locked.open == nullptr) {
        return false;
    }
    sim::stor::OpenFile* open = locked.open;
    if (method > 2) {
        return fail(sim::stor::error::InvalidParameter);
    }
    int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
    off_t current = ::lseek(open->descriptor, 0, SEEK_CUR);
    off_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? current
                                      : ::lseek(open->descriptor, 0, SEEK_END);
    if (base + distance < 0) {
        ::lseek(open->descriptor, current, SEEK_SET);
        return fail(131); // negative seek
    }
    ::lseek(open->descriptor, static_cast<off_t>(base + distance), SEEK_SET);
    return true;
}

bool fileSize(File file, std::uint64_t* size) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || size == nullptr) {
        return fail(sim::stor::error::InvalidHandle);
    }
    std::lock_guard guard(impl->lock);
    sim::stor::OpenFile* open = sim::stor::fileOf(*impl, file);
    struct stat info {};
    if (open == nullptr || ::fstat(open->descriptor, &info) != 0) {
        return fail(sim::stor::error::InvalidHandle);
    }
    *size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool readFile(File file, void* buffer, std::uint32_t bytes, std::uint32_t* bytesRead) {
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    sim::stor::LockedFile locked = sim::stor::lockFile(file);
    if (locked.open == nullptr) {
        return false;
    }
    sim::stor::OpenFile* open = locked.open;
    if (!(open->access & sim::stor::readAccess) || (buffer == nullptr && bytes != 0)) {
        return fail(sim::stor::error::AccessDenied);
    }
    std::uint32_t done = 0;
    auto* at = static_cast<unsigned char*>(buffer);
    while (done < bytes) {
        ssize_t got = ::read(open->descriptor, at + done, bytes - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(sim::stor::error::AccessDenied);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::uint32_t>(got);
    }
    if (bytesRead != nullptr) {
        *bytesRead = done;
    }
    sim::stor::setLastError(sim::stor::error::None);
    return true;
}

bool writeFile(File file, const void* data, std::uint32_t bytes, std::uint32_t* bytesWritten) {
    if (bytesWritten != nullptr) {
        *bytesWritten = 0;
    }
    sim::stor::LockedFile locked = sim::stor::lockFile(file);
    if (locked.open == nullptr) {
        return false;
    }
    sim::Storage::Impl* impl = locked.impl;
    sim::stor::OpenFile* open = locked.open;
    if (!(open->access & sim::stor::writeAccess) || (data == nullptr && bytes != 0)) {
        return fail(sim::stor::error::AccessDenied);
    }
    if (impl->injectFault(sim::Fault::FileWrite)) {
        return fail(sim::stor::error::WriteFault);
    }
    std::uint32_t allowed = bytes;
    if (impl->diskSpace) {
        // A full disk takes what fits and refuses the rest.
        struct stat info {};
        ::fstat(open->descriptor, &info);
        auto position = static_cast<std::uint64_t>(::lseek(open->descriptor, 0, SEEK_CUR));
        auto size = static_cast<std::uint64_t>(info.st_size);
        std::uint64_t used = sim::stor::bytesOfFiles(impl->root);
        std::uint64_t free = *impl->diskSpace > used ? *impl->diskSpace - used : 0;
        std::uint64_t end = size + free; // the furthest byte this file can reach
        std::uint64_t fits = end > position ? end - position : 0;
        if (fits < bytes) {
            allowed = static_cast<std::uint32_t>(fits);
        }
    }
    std::uint32_t done = 0;
    const auto* at = static_cast<const unsigned char*>(data);
    while (done < allowed) {
        ssize_t put = ::write(open->descriptor, at + done, allowed - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        done += static_cast<std::uint32_t>(put);
    }
    if (bytesWritten != nullptr) {
        *bytesWritten = done;
    }
    if (done < bytes) {
        return fail(sim::stor::error::DiskFull);
    }
    sim::stor::setLastError(sim::stor::error::None);
    return true;
}

bool closeFile(File file) {
    sim::stor::LockedFile locked = sim::stor::lockFile(file);
    if (locked.open == nullptr) {
        return false;
    }
    sim::Storage::Impl* impl = locked.impl;
    sim::stor::OpenFile* open = locked.open;
    bool faulted = impl->injectFault(sim::Fault::FileClose);
    if (open->access & sim::stor::writeAccess) {
        struct stat info {};
        ::fstat(open->descriptor, &info);
        impl->trace("file written " + sim::stor::toUtf8(open->devicePath) + " " +
                    std::to_string(info.st_size) + " bytes");
    }
    // Even a failed close lets the handle go: nothing could use it afterwards.
    ::close(open->descriptor);
    impl->openFiles.erase(open);
    delete open;
    return faulted ? fail(sim::stor::error::InvalidHandle) : true;
}

bool createFolder(const wchar_t* path) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || path == nullptr) {
        return fail(sim::stor::error::InvalidParameter);
    }
    std::lock_guard guard(impl->lock);
    if (impl->injectFault(sim::Fault::FolderCreate)) {
        return fail(sim::stor::error::AccessDenied);
    }
    sim::stor::Resolved resolved = sim::stor::resolvePath(impl->root, path);
    if (resolved.error != 0) {
        return fail(resolved.error);
    }
    if (resolved.exists || resolved.parts.empty()) {
        return fail(sim::stor::error::AlreadyExists);
    }
    if (!resolved.parentIsFolder) {
        return fail(sim::stor::error::PathNotFound);
    }
    std::error_code ec;
    if (!std::filesystem::create_directory(resolved.host, ec)) {
        return fail(sim::stor::error::AccessDenied);
    }
    impl->trace("folder created " + sim::stor::toUtf8(path));
    sim::stor::setLastError(sim::stor::error::None);
    return true;
}

bool deleteFile(const wchar_t* path) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || path == nullptr) {
        return fail(sim::stor::error::InvalidParameter);
    }
    std::lock_guard guard(impl->lock);
    if (impl->injectFault(sim::Fault::FileDelete)) {
        return fail(sim::stor::error::AccessDenied);
    }
    sim::stor::Resolved resolved = sim::stor::resolvePath(impl->root, path);
    if (resolved.error != 0) {
        return fail(resolved.error);
    }
    if (!resolved.exists) {
        return fail(resolved.parentIsFolder ? sim::stor::error::FileNotFound
                                            : sim::stor::error::PathNotFound);
    }
    if (resolved.isFolder || resolved.parts.empty()) {
        return fail(sim::stor::error::AccessDenied);
    }
    if (!sim::stor::deletionAllowed(*impl, resolved.host)) {
        return fail(sim::stor::error::SharingViolation);
    }
    std::optional<std::uint32_t> dropped;
    if (!sim::stor::dropAttributes(*impl, resolved.normalized(), dropped)) {
        return fail(sim::stor::error::DiskFull);
    }
    std::error_code ec;
    if (!std::filesystem::remove(resolved.host, ec)) {
        sim::stor::restoreAttributes(*impl, resolved.normalized(), dropped);
        return fail(sim::stor::error::AccessDenied);
    }
    impl->trace("file deleted " + sim::stor::toUtf8(path));
    sim::stor::setLastError(sim::stor::error::None);
    return true;
}

bool replaceFile(const wchar_t* replaced, const wchar_t* replacement) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || replaced == nullptr || replacement == nullptr) {
        return fail(sim::stor::error::InvalidParameter);
    }
    std::lock_guard guard(impl->lock);
    if (impl->injectFault(sim::Fault::FileReplace)) {
        return fail(sim::stor::error::AccessDenied);
    }
    sim::stor::Resolved target = sim::stor::resolvePath(impl->root, replaced);
    sim::stor::Resolved source = sim::stor::resolvePath(impl->root, replacement);
    if (target.error != 0 || source.error != 0) {
        return fail(target.error != 0 ? target.error : source.error);
    }
    if (!source.exists) {
        return fail(source.parentIsFolder ? sim::stor::error::FileNotFound : sim::stor::error::PathNotFound);
    }
    if (source.isFolder || target.isFolder || target.parts.empty()) {
        return fail(sim::stor::error::AccessDenied);
    }
    if (!target.exists && !target.parentIsFolder) {
        return fail(sim::stor::error::PathNotFound);
    }
    if (!sim::stor::deletionAllowed(*impl, source.host) ||
        (target.exists && !sim::stor::deletionAllowed(*impl, target.host))) {
        return fail(sim::stor::error::SharingViolation);
    }
    std::optional<std::uint32_t> dropped;
    if (!sim::stor::dropAttributes(*impl, source.normalized(), dropped)) {
        return fail(sim::stor::error::DiskFull);
    }
    std::error_code ec;
    std::filesystem::rename(source.host, target.host, ec);
    if (ec) {
        sim::stor::restoreAttributes(*impl, source.normalized(), dropped);
        return fail(sim::stor::error::AccessDenied);
    }
    impl->trace("file replaced " + sim::stor::toUtf8(replaced));
    sim::stor::setLastError(sim::stor::error::None);
    return true;
}

FileSearch findFirstFile(const wchar_t* pattern, FindData* found) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || pattern == nullptr || found == nullptr) {
        fail(sim::stor::error::InvalidParameter);
        return nullptr;
    }
    std::lock_guard guard(impl->lock);
    std::wstring_view whole(pattern);
    std::size_t slash = whole.rfind(L'\\');
    if (slash == std::wstring_view::npos) {
        fail(sim::stor::error::InvalidName);
        return nullptr;
    }
    std::wstring folderPath(whole.substr(0, slash));
    std::wstring_view namePattern = whole.substr(slash + 1);
    if (folderPath.empty()) {
        folderPath = L"\\";
    }
    sim::stor::Resolved folder = sim::stor::resolvePath(impl->root, folderPath);
    if (folder.error != 0 || !(folder.isFolder || folder.parts.empty())) {
        fail(folder.error != 0 ? folder.error : sim::stor::error::PathNotFound);
        return nullptr;
    }
    for (wchar_t c : namePattern) {
        if (c < 32 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' || c == L'|') {
            fail(sim::stor::error::InvalidName);
            return nullptr;
        }
    }
    auto* search = new sim::stor::Search;
    search->entries = sim::stor::matchingEntries(*impl, folder, folderPath, namePattern);
    if (search->entries.empty()) {
        delete search;
        fail(sim::stor::error::FileNotFound);
        return nullptr;
    }
    *found = search->entries[0];
    search->next = 1;
    std::lock_guard searchGuard(sim::stor::searchLock);
    sim::stor::searches.insert(search);
    sim::stor::setLastError(sim::stor::error::None);
    return reinterpret_cast<FileSearch>(search);
}

bool findNextFile(FileSearch handle, FindData* found) {
    if (found == nullptr) {
        return fail(sim::stor::error::InvalidParameter);
    }
    std::lock_guard guard(sim::stor::searchLock);
    auto* search = reinterpret_cast<sim::stor::Search*>(handle);
    if (sim::stor::searches.count(search) == 0) {
        return fail(sim::stor::error::InvalidHandle);
    }
    if (search->next >= search->entries.size()) {
        return fail(sim::stor::error::NoMoreFiles);
    }
    *found = search->entries[search->next++];
    return true;
}

void findClose(FileSearch handle) {
    auto* search = reinterpret_cast<sim::stor::Search*>(handle);
    std::lock_guard guard(sim::stor::searchLock);
    if (sim::stor::searches.erase(search) != 0) {
        delete search;
    }
}

} // namespace platform

namespace platform {

// The phone's file system has no device names: every name that it can hold is a file's.
bool isReservedName(const wchar_t*) {
    return false;
}

} // namespace platform
