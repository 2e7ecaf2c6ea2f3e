// The storage's files and folders, kept in the host folder under its root: opening, reading, writing,
// closing, folders, deletion and replacement, and file searches, as the platform's calls reach them.
#include "ports/sim/phone/storage_impl.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {
namespace stor {
namespace {

thread_local std::uint32_t lastErrorCode = 0;

constexpr std::uint32_t shareRead = 1;
constexpr std::uint32_t shareWrite = 2;
constexpr std::uint32_t shareDelete = 4;
constexpr std::uint32_t directoryAttribute = 16;
constexpr std::uint32_t normalAttribute = 0x80;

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

std::set<Search*> searches;
std::mutex searchLock;

} // namespace

void setLastError(std::uint32_t code) {
    lastErrorCode = code;
}

std::uint32_t lastError() {
    return lastErrorCode;
}

bool fail(std::uint32_t code) {
    lastErrorCode = code;
    return false;
}

bool setFilePosition(OpenFile& open, std::int64_t distance, std::uint32_t method) {
    int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
    off_t current = ::lseek(open.descriptor, 0, SEEK_CUR);
    off_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? current
                                      : ::lseek(open.descriptor, 0, SEEK_END);
    if (base + distance < 0) {
        ::lseek(open.descriptor, current, SEEK_SET);
        return fail(131); // negative seek
    }
    ::lseek(open.descriptor, static_cast<off_t>(base + distance), SEEK_SET);
    return true;
}

bool fileSize(const OpenFile& open, std::uint64_t* size) {
    struct stat info {};
    if (::fstat(open.descriptor, &info) != 0) {
        return fail(error::InvalidHandle);
    }
    *size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool readFile(OpenFile& open, void* buffer, std::uint32_t bytes, std::uint32_t* bytesRead) {
    std::uint32_t done = 0;
    auto* at = static_cast<unsigned char*>(buffer);
    while (done < bytes) {
        ssize_t got = ::read(open.descriptor, at + done, bytes - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(error::AccessDenied);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::uint32_t>(got);
    }
    if (bytesRead != nullptr) {
        *bytesRead = done;
    }
    setLastError(error::None);
    return true;
}

bool findNextFile(Search* search, platform::FindData* found) {
    std::lock_guard guard(searchLock);
    if (searches.count(search) == 0) {
        return fail(error::InvalidHandle);
    }
    if (search->next >= search->entries.size()) {
        return fail(error::NoMoreFiles);
    }
    *found = search->entries[search->next++];
    return true;
}

void findClose(Search* search) {
    std::lock_guard guard(searchLock);
    if (searches.erase(search) != 0) {
        delete search;
    }
}

} // namespace stor

stor::OpenFile* Storage::Impl::fileOf(platform::File file) const {
    auto* open = reinterpret_cast<stor::OpenFile*>(file);
    return openFiles.count(open) != 0 ? open : nullptr;
}

stor::OpenFile* Storage::Impl::openFile(const wchar_t* path, std::uint32_t access, std::uint32_t share,
                                        std::uint32_t disposition) {
    stor::Resolved resolved = stor::resolvePath(root, path);
    stor::OpenPlan plan = stor::planOpen(disposition, access, resolved.exists);
    std::uint32_t refused = stor::fileEntryError(resolved);
    if (refused == stor::error::None) {
        refused = plan.error;
    }
    if (refused == stor::error::None && resolved.exists &&
        !stor::sharingAllows(*this, resolved.host, access, share)) {
        refused = stor::error::SharingViolation;
    }
    if (refused != stor::error::None) {
        stor::fail(refused);
        return nullptr;
    }
    int descriptor = ::open(resolved.host.c_str(), plan.flags, 0644);
    if (descriptor < 0) {
        stor::fail(errno == EEXIST ? stor::error::FileExists : stor::error::AccessDenied);
        return nullptr;
    }
    auto* open = new stor::OpenFile{descriptor, path, resolved.host, access, share};
    openFiles.insert(open);
    // As the device does: success, but the file was there already.
    stor::setLastError((disposition == 2 || disposition == 4) && resolved.exists ? stor::error::AlreadyExists
                                                                                 : stor::error::None);
    return open;
}

bool Storage::Impl::writeFile(stor::OpenFile& open, const void* data, std::uint32_t bytes,
                              std::uint32_t* bytesWritten) {
    std::uint32_t allowed = bytes;
    if (diskSpace) {
        // A full disk takes what fits and refuses the rest.
        struct stat info {};
        ::fstat(open.descriptor, &info);
        auto position = static_cast<std::uint64_t>(::lseek(open.descriptor, 0, SEEK_CUR));
        auto size = static_cast<std::uint64_t>(info.st_size);
        std::uint64_t used = stor::bytesOfFiles(root);
        std::uint64_t free = *diskSpace > used ? *diskSpace - used : 0;
        std::uint64_t end = size + free; // the furthest byte this file can reach
        std::uint64_t fits = end > position ? end - position : 0;
        if (fits < bytes) {
            allowed = static_cast<std::uint32_t>(fits);
        }
    }
    std::uint32_t done = 0;
    const auto* at = static_cast<const unsigned char*>(data);
    while (done < allowed) {
        ssize_t put = ::write(open.descriptor, at + done, allowed - done);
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
        return stor::fail(stor::error::DiskFull);
    }
    stor::setLastError(stor::error::None);
    return true;
}

void Storage::Impl::closeFile(stor::OpenFile* open) {
    if (open->access & stor::writeAccess) {
        struct stat info {};
        ::fstat(open->descriptor, &info);
        trace("file written " + toUtf8(open->devicePath) + " " + std::to_string(info.st_size) + " bytes");
    }
    ::close(open->descriptor);
    openFiles.erase(open);
    delete open;
}

bool Storage::Impl::createFolder(const wchar_t* path) {
    stor::Resolved resolved = stor::resolvePath(root, path);
    if (resolved.error != 0) {
        return stor::fail(resolved.error);
    }
    if (resolved.exists || resolved.parts.empty()) {
        return stor::fail(stor::error::AlreadyExists);
    }
    if (!resolved.parentIsFolder) {
        return stor::fail(stor::error::PathNotFound);
    }
    std::error_code ec;
    if (!std::filesystem::create_directory(resolved.host, ec)) {
        return stor::fail(stor::error::AccessDenied);
    }
    trace("folder created " + toUtf8(path));
    stor::setLastError(stor::error::None);
    return true;
}

bool Storage::Impl::deleteFile(const wchar_t* path) {
    stor::Resolved resolved = stor::resolvePath(root, path);
    if (resolved.error != 0) {
        return stor::fail(resolved.error);
    }
    if (!resolved.exists) {
        return stor::fail(resolved.parentIsFolder ? stor::error::FileNotFound : stor::error::PathNotFound);
    }
    if (resolved.isFolder || resolved.parts.empty()) {
        return stor::fail(stor::error::AccessDenied);
    }
    if (!stor::deletionAllowed(*this, resolved.host)) {
        return stor::fail(stor::error::SharingViolation);
    }
    std::optional<std::uint32_t> dropped;
    if (!stor::dropAttributes(*this, resolved.normalized(), dropped)) {
        return stor::fail(stor::error::DiskFull);
    }
    std::error_code ec;
    if (!std::filesystem::remove(resolved.host, ec)) {
        stor::restoreAttributes(*this, resolved.normalized(), dropped);
        return stor::fail(stor::error::AccessDenied);
    }
    trace("file deleted " + toUtf8(path));
    stor::setLastError(stor::error::None);
    return true;
}

bool Storage::Impl::replaceFile(const wchar_t* replaced, const wchar_t* replacement) {
    stor::Resolved target = stor::resolvePath(root, replaced);
    stor::Resolved source = stor::resolvePath(root, replacement);
    if (target.error != 0 || source.error != 0) {
        return stor::fail(target.error != 0 ? target.error : source.error);
    }
    if (!source.exists) {
        return stor::fail(source.parentIsFolder ? stor::error::FileNotFound : stor::error::PathNotFound);
    }
    if (source.isFolder || target.isFolder || target.parts.empty()) {
        return stor::fail(stor::error::AccessDenied);
    }
    if (!target.exists && !target.parentIsFolder) {
        return stor::fail(stor::error::PathNotFound);
    }
    if (!stor::deletionAllowed(*this, source.host) ||
        (target.exists && !stor::deletionAllowed(*this, target.host))) {
        return stor::fail(stor::error::SharingViolation);
    }
    std::optional<std::uint32_t> dropped;
    if (!stor::dropAttributes(*this, source.normalized(), dropped)) {
        return stor::fail(stor::error::DiskFull);
    }
    std::error_code ec;
    std::filesystem::rename(source.host, target.host, ec);
    if (ec) {
        stor::restoreAttributes(*this, source.normalized(), dropped);
        return stor::fail(stor::error::AccessDenied);
    }
    trace("file replaced " + toUtf8(replaced));
    stor::setLastError(stor::error::None);
    return true;
}

stor::Search* Storage::Impl::findFirstFile(const wchar_t* pattern, platform::FindData* found) {
    std::wstring_view whole(pattern);
    std::size_t slash = whole.rfind(L'\\');
    if (slash == std::wstring_view::npos) {
        stor::fail(stor::error::InvalidName);
        return nullptr;
    }
    std::wstring folderPath(whole.substr(0, slash));
    std::wstring_view namePattern = whole.substr(slash + 1);
    if (folderPath.empty()) {
        folderPath = L"\\";
    }
    stor::Resolved folder = stor::resolvePath(root, folderPath);
    if (folder.error != 0 || !(folder.isFolder || folder.parts.empty())) {
        stor::fail(folder.error != 0 ? folder.error : stor::error::PathNotFound);
        return nullptr;
    }
    for (wchar_t c : namePattern) {
        if (c < 32 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' || c == L'|') {
            stor::fail(stor::error::InvalidName);
            return nullptr;
        }
    }
    auto* search = new stor::Search;
    search->entries = stor::matchingEntries(*this, folder, folderPath, namePattern);
    if (search->entries.empty()) {
        delete search;
        stor::fail(stor::error::FileNotFound);
        return nullptr;
    }
    *found = search->entries[0];
    search->next = 1;
    std::lock_guard searchGuard(stor::searchLock);
    stor::searches.insert(search);
    stor::setLastError(stor::error::None);
    return search;
}

} // namespace sim
