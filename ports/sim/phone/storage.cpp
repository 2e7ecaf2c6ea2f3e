// The storage object itself: construction, the current storage, faults and paths.
#include "ports/sim/phone/storage_impl.h"

#include <atomic>
#include <fstream>
#include <system_error>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace sim {
namespace stor {

namespace {
// Only points at the storage and does not own it. Being atomic, it can be read and set without the
// storage's lock.
std::atomic<Storage*> currentStorage{nullptr};

// The backslash is not in the list because splitDevicePath has already cut the path there. The
// forward slash has to be: inside a component it would add a level to the host path.
bool isInvalidNameCharacter(wchar_t c) {
    return c < 32 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' || c == L'|' ||
           c == L'?' || c == L'*';
}

// The first component of a path that reaches the state file, in any case, is not the device's.
bool isStateFileName(std::wstring_view component) {
    // Only the beginning is compared, so "\.Registry.tmp" is refused along with "\.registry".
    std::wstring name = folded(component);
    std::wstring_view state = L".registry";
    return name.size() >= state.size() && std::wstring_view(name).substr(0, state.size()) == state;
}
} // namespace

// The target changes only by the rename at the end, so a write that fails or falls short leaves
// its old content whole. The temporary file must lie on the same file system as the target, since
// rename does not cross from one to another.
bool writeThenReplace(const std::filesystem::path& target, const std::filesystem::path& temporary,
                      std::string_view bytes, std::optional<std::uint64_t> room) {
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return false;
    }
    // With too little room, as much as fits is written and the call then fails: 100 bytes with
    // room for 40 write 40, and the temporary file is removed again.
    std::size_t allowed = room && *room < bytes.size() ? static_cast<std::size_t>(*room) : bytes.size();
    std::size_t done = 0;
    while (done < allowed) {
        ssize_t put = ::write(descriptor, bytes.data() + done, allowed - done);
        // A signal came before anything was written, so the same bytes are tried again. Any other
        // failure ends the loop with done short of the size.
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    // Closed before the result is judged, so the descriptor is given back on failure too. A failed
    // close counts as a failed write, and the rename is reached only when all before it went well.
    bool closed = ::close(descriptor) == 0;
    if (done < bytes.size() || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::uint64_t bytesOfFiles(const std::filesystem::path& root) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The state file and those whose names begin like it do not count towards the device's
        // files, but only directly under the root; deeper down such a name is an ordinary file.
        if (it.depth() == 0 && it->path().filename().string().rfind(stateFileName, 0) == 0) {
            continue;
        }
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            total += it->file_size(sizeError);
        }
    }
    return total;
}

// Gives one key for all spellings of a path that differ only in case: "\Docs\A.txt" and
// "\docs\a.TXT" are the same. The extra attributes are stored under it.
std::wstring Resolved::normalized() const {
    std::wstring path;
    for (const auto& part : parts) {
        path += L'\\';
        path += folded(part);
    }
    return path.empty() ? L"\\" : path;
}

namespace {

// A device path's components; nonzero: why the path cannot name anything.
std::uint32_t splitDevicePath(std::wstring_view devicePath, std::vector<std::wstring>& parts) {
    // A lone backslash passes and leaves parts empty, which is how the other methods recognise the
    // device's root.
    if (devicePath.empty() || devicePath[0] != L'\\') {
        return error::InvalidName;
    }
    if (devicePath.size() > 259) {
        return error::PathTooLong;
    }
    std::wstring_view rest = devicePath.substr(1);
    while (!rest.empty() || (devicePath.size() > 1 && parts.empty())) {
        std::size_t end = rest.find(L'\\');
        std::wstring_view part = rest.substr(0, end);
        // Refusing ".." keeps a device path from climbing above the root folder on the host. An
        // empty part comes from two backslashes in a row.
        bool bad = part.empty() || part == L"." || part == L".." || part.size() > 255 ||
                   part.back() == L'.' || part.back() == L' ';
        for (wchar_t c : part) {
            bad = bad || isInvalidNameCharacter(c);
        }
        // "\a\" ends in an empty component: so does a trailing backslash.
        if (bad || (end != std::wstring_view::npos && end + 1 == rest.size())) {
            return error::InvalidName;
        }
        parts.emplace_back(part);
        rest = end == std::wstring_view::npos ? std::wstring_view{} : rest.substr(end + 1);
    }
    // Only the first component is tested, so "\docs\.registry" is an ordinary name.
    if (!parts.empty() && isStateFileName(parts.front())) {
        return error::AccessDenied;
    }
    return error::None;
}

// The entry of a host folder that a device name means: the one of that very name, else the first that
// matches without regard to case; empty when there is none.
std::filesystem::path hostEntry(const std::filesystem::path& folder, const std::wstring& part) {
    std::error_code ec;
    std::filesystem::path found;
    std::wstring want = folded(part);
    std::string exact = toUtf8(part);
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // The exact name wins even when another spelling came earlier in the listing, since a host
        // folder may hold both "Notes.txt" and "notes.txt".
        if (name == exact) {
            return entry.path();
        }
        if (found.empty() && folded(fromUtf8(name)) == want) {
            found = entry.path();
        }
    }
    return found;
}

} // namespace

// Walks down the host's folders one component at a time, because the host's spelling may differ
// from the device's. For a new file "\docs\new.txt" beside a host folder "Docs", host ends in
// "Docs/new.txt", exists is false and parentIsFolder is true. After an error, host stays empty.
Resolved resolvePath(const std::filesystem::path& root, std::wstring_view devicePath) {
    Resolved result;
    result.error = splitDevicePath(devicePath, result.parts);
    if (result.error != error::None) {
        return result;
    }
    std::error_code ec;
    result.host = root;
    bool found = true;
    bool parentFolder = true;
    for (std::size_t i = 0; i < result.parts.size(); ++i) {
        const std::wstring& part = result.parts[i];
        // At the last component, host still names the parent, so this is the moment to test it.
        if (i + 1 == result.parts.size()) {
            parentFolder = found && std::filesystem::is_directory(result.host, ec);
        }
        std::filesystem::path next;
        if (found && std::filesystem::is_directory(result.host, ec)) {
            next = hostEntry(result.host, part);
        }
        // Once a component is missing, found stays false: the rest is added as spelt, without a
        // lookup, so that host says where the entry would be made.
        if (next.empty()) {
            found = false;
            result.host /= toUtf8(part);
        } else {
            result.host = next;
        }
    }
    result.parentIsFolder = result.parts.empty() ? false : parentFolder;
    result.exists = found && std::filesystem::exists(result.host, ec);
    result.isFolder = result.exists && std::filesystem::is_directory(result.host, ec);
    return result;
}

} // namespace stor

using namespace stor;

// Counts every operation of its kind and fails the one whose number was set, once, then disarms
// itself. It takes no lock, while failNth and operationCount use the same counters under the
// storage's lock, so the caller should hold that lock.
bool Storage::Impl::injectFault(Fault kind) {
    auto index = static_cast<std::size_t>(kind);
    std::uint64_t count = ++operations[index];
    if (failAt[index] != 0 && failAt[index] == count) {
        failAt[index] = 0;
        return true;
    }
    return false;
}

void Storage::Impl::trace(const std::string& line) const {
    if (traceSink != nullptr && *traceSink) {
        (*traceSink)(line);
    }
}

Storage::Storage(std::filesystem::path root) : impl_(new Impl(std::move(root))) {
    std::error_code ec;
    std::filesystem::create_directories(impl_->root, ec);
    // The address is kept, not the function, so a sink assigned later is used as well. It is set
    // before loadState, so that loading can already trace.
    impl_->traceSink = &traceSink;
    impl_->loadState();
}

Storage::~Storage() {
    // Only the current storage clears the pointer; another one may have taken its place by now,
    // and that must stay.
    if (current() == this) {
        setCurrent(nullptr);
    }
    // Files still open are closed and freed here, before impl_, which holds their list.
    for (OpenFile* file : impl_->openFiles) {
        if (file->descriptor >= 0) {
            ::close(file->descriptor);
        }
        delete file;
    }
    delete impl_;
}

Storage* Storage::current() {
    return currentStorage.load();
}

void Storage::setCurrent(Storage* storage) {
    currentStorage.store(storage);
}

const std::filesystem::path& Storage::root() const {
    return impl_->root;
}

// A path that names nothing yet still gets the host path it would have; only an invalid or refused
// one gives an empty path.
std::filesystem::path Storage::hostPath(std::wstring_view devicePath) const {
    std::lock_guard guard(impl_->lock);
    Resolved resolved = resolvePath(impl_->root, devicePath);
    return resolved.error == 0 ? resolved.host : std::filesystem::path{};
}

void Storage::failNth(Fault kind, std::uint64_t nth) {
    // Allocations are counted by the current heap and not here; without a heap the request is
    // dropped.
    if (kind == Fault::Allocation) {
        if (Heap* heap = Heap::current()) {
            heap->failNth(nth);
        }
        return;
    }
    auto index = static_cast<std::size_t>(kind);
    std::lock_guard guard(impl_->lock);
    // Counts from now on: after 5 operations, an nth of 2 sets 7, so the second one from here
    // fails. Zero disarms the fault.
    impl_->failAt[index] = nth == 0 ? 0 : impl_->operations[index] + nth;
}

std::uint64_t Storage::operationCount(Fault kind) const {
    if (kind == Fault::Allocation) {
        Heap* heap = Heap::current();
        return heap != nullptr ? heap->attempts() : 0;
    }
    auto index = static_cast<std::size_t>(kind);
    std::lock_guard guard(impl_->lock);
    return impl_->operations[index];
}

void Storage::setDiskSpace(std::optional<std::uint64_t> bytes) {
    std::lock_guard guard(impl_->lock);
    impl_->diskSpace = bytes;
}

// The low byte comes first, so "A" becomes 41 00. No terminator is added here; a caller that needs
// one puts it in the text.
std::vector<std::uint8_t> Storage::utf16Bytes(std::wstring_view text) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t unit : toUtf16(text)) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// An empty file gives an empty vector; nullopt is kept for a bad path, a folder, and a file that
// is missing or does not open.
std::optional<std::vector<std::uint8_t>> Storage::readAll(std::wstring_view devicePath) const {
    std::lock_guard guard(impl_->lock);
    Resolved resolved = resolvePath(impl_->root, devicePath);
    if (resolved.error != 0 || !resolved.exists || resolved.isFolder) {
        return std::nullopt;
    }
    std::ifstream in(resolved.host, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes straight into the file, without the fault counters, the disk space limit or
// writeThenReplace. It reports nothing: a bad path or a folder is passed over in silence.
void Storage::writeAll(std::wstring_view devicePath, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard guard(impl_->lock);
    Resolved resolved = resolvePath(impl_->root, devicePath);
    if (resolved.error != 0 || resolved.isFolder) {
        return;
    }
    // Missing parents are made one by one so that each takes the case it was given.
    std::wstring prefix;
    // Stops before the last part, which is the file: for "\a\b\c.txt" the prefixes are "\a" and
    // "\a\b". Each is resolved afresh, so a folder that exists in another case is used and not
    // made twice.
    for (std::size_t i = 0; i + 1 < resolved.parts.size(); ++i) {
        prefix += L'\\';
        prefix += resolved.parts[i];
        Resolved folder = resolvePath(impl_->root, prefix);
        std::error_code ec;
        if (!folder.exists) {
            std::filesystem::create_directory(folder.host, ec);
        }
    }
    resolved = resolvePath(impl_->root, devicePath);
    std::ofstream out(resolved.host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Storage::exists(std::wstring_view devicePath) const {
    std::lock_guard guard(impl_->lock);
    Resolved resolved = resolvePath(impl_->root, devicePath);
    // The root has no parts and counts as existing, whatever the host holds; isFolder treats it
    // alike.
    return resolved.error == 0 && (resolved.exists || resolved.parts.empty());
}

bool Storage::isFolder(std::wstring_view devicePath) const {
    std::lock_guard guard(impl_->lock);
    Resolved resolved = resolvePath(impl_->root, devicePath);
    return resolved.error == 0 && (resolved.isFolder || resolved.parts.empty());
}

std::optional<std::uint32_t> Storage::attributes(std::wstring_view devicePath) const {
    std::lock_guard guard(impl_->lock);
    Resolved resolved = resolvePath(impl_->root, devicePath);
    if (resolved.error != 0 || !resolved.exists) {
        return std::nullopt;
    }
    std::uint32_t extra = 0;
    auto found = impl_->extraAttributes.find(resolved.normalized());
    if (found != impl_->extraAttributes.end()) {
        extra = found->second;
    }
    // The folder bit comes from the host and the rest from the stored bits: with 1 stored, a
    // folder gives 17 and a file 1. Only a file with nothing stored gives 0x80.
    if (resolved.isFolder) {
        return 16u | extra;
    }
    return extra != 0 ? extra : 0x80u;
}

bool Storage::setExtraAttributes(std::wstring_view devicePath, std::uint32_t bits) {
    std::lock_guard guard(impl_->lock);
    Resolved resolved = resolvePath(impl_->root, devicePath);
    if (resolved.error != 0) {
        return false;
    }
    // The folder bit is never stored, since attributes works it out; a stored one would make a
    // file look like a folder.
    bits &= ~16u;
    return impl_->changeAndSave([&] {
        // Zero removes the entry, so the map holds only paths with bits set. The path need not
        // exist: only an invalid one was turned away above.
        if (bits == 0) {
            impl_->extraAttributes.erase(resolved.normalized());
        } else {
            impl_->extraAttributes[resolved.normalized()] = bits;
        }
    });
}

} // namespace sim
