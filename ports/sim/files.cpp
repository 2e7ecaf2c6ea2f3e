// The file calls: adapters over the storage's files.
#include "platform/services.h"
#include "ports/sim/phone/storage_impl.h"

#include <mutex>

namespace sim::stor {
namespace {

// Finds the storage that is current at the moment of the call; nothing is cached, so a storage put
// in its place counts from the next call on. The calls below that open, use, change or look up
// files start here, take that storage's lock, ask its fault switches where they have one, and then
// hand over the work. Null means that no storage is current, and each caller turns that into a
// last error and a failed result.
Storage::Impl* currentImpl() {
    Storage* storage = Storage::current();
    return storage != nullptr ? storage->impl() : nullptr;
}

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
    // The lock comes before the lookup, so the open file cannot be closed by another thread
    // between being found and being used. It stays held even when the lookup fails, until the
    // caller drops the result; callers therefore test open, not guard.
    locked.guard = std::unique_lock(locked.impl->lock);
    locked.open = locked.impl->fileOf(file);
    if (locked.open == nullptr) {
        fail(error::InvalidHandle);
    }
    return locked;
}

} // namespace
} // namespace sim::stor

namespace platform {

using sim::stor::fail;
namespace error = sim::stor::error;

// Failure is invalidFile, not null, so callers must compare with that value. The last parameter is
// accepted and ignored.
File createFile(const wchar_t* path, std::uint32_t access, std::uint32_t shareMode, std::uint32_t disposition,
                std::uint32_t) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || path == nullptr) {
        fail(error::InvalidParameter);
        return invalidFile;
    }
    std::lock_guard guard(impl->lock);
    // Asked before openFile, so an injected failure neither opens nor creates anything.
    if (impl->injectFault(sim::Fault::FileCreate)) {
        fail(error::AccessDenied);
        return invalidFile;
    }
    sim::stor::OpenFile* open = impl->openFile(path, access, shareMode, disposition);
    return open != nullptr ? reinterpret_cast<File>(open) : invalidFile;
}

std::uint32_t lastError() {
    return sim::stor::lastError();
}

// The handle is judged before the method: a bad handle together with method 3 reports
// InvalidHandle. Methods 0, 1 and 2 go on to the storage.
bool setFilePosition(File file, std::int64_t distance, std::uint32_t method) {
    sim::stor::LockedFile locked = sim::stor::lockFile(file);
    if (locked.open == nullptr) {
        return false;
    }
    if (method > 2) {
        return fail(error::InvalidParameter);
    }
    return sim::stor::setFilePosition(*locked.open, distance, method);
}

bool fileSize(File file, std::uint64_t* size) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    // A null size is refused before the lock is taken, with the same error as a bad handle.
    if (impl == nullptr || size == nullptr) {
        return fail(error::InvalidHandle);
    }
    std::lock_guard guard(impl->lock);
    sim::stor::OpenFile* open = impl->fileOf(file);
    if (open == nullptr) {
        return fail(error::InvalidHandle);
    }
    return sim::stor::fileSize(*open, size);
}

bool readFile(File file, void* buffer, std::uint32_t bytes, std::uint32_t* bytesRead) {
    // Cleared before the first check, so a call that fails here leaves a count of 0 and not the
    // caller's old value. The pointer itself may be null.
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    sim::stor::LockedFile locked = sim::stor::lockFile(file);
    if (locked.open == nullptr) {
        return false;
    }
    // The file must have been opened for reading. A null buffer is accepted only for a read of 0
    // bytes.
    if (!(locked.open->access & sim::stor::readAccess) || (buffer == nullptr && bytes != 0)) {
        return fail(error::AccessDenied);
    }
    return sim::stor::readFile(*locked.open, buffer, bytes, bytesRead);
}

bool writeFile(File file, const void* data, std::uint32_t bytes, std::uint32_t* bytesWritten) {
    if (bytesWritten != nullptr) {
        *bytesWritten = 0;
    }
    sim::stor::LockedFile locked = sim::stor::lockFile(file);
    if (locked.open == nullptr) {
        return false;
    }
    if (!(locked.open->access & sim::stor::writeAccess) || (data == nullptr && bytes != 0)) {
        return fail(error::AccessDenied);
    }
    // Asked after the handle and access checks, so a write that these refuse never reaches the
    // fault switch and keeps its own error.
    if (locked.impl->injectFault(sim::Fault::FileWrite)) {
        return fail(error::WriteFault);
    }
    return locked.impl->writeFile(*locked.open, data, bytes, bytesWritten);
}

bool closeFile(File file) {
    sim::stor::LockedFile locked = sim::stor::lockFile(file);
    if (locked.open == nullptr) {
        return false;
    }
    // The fault is asked for first but only reported at the end. The lock belongs to the storage
    // and not to the file, so it outlasts the close; locked.open is not touched again after it.
    bool faulted = locked.impl->injectFault(sim::Fault::FileClose);
    // Even a failed close lets the handle go: nothing could use it afterwards.
    locked.impl->closeFile(locked.open);
    return faulted ? fail(error::InvalidHandle) : true;
}

bool createFolder(const wchar_t* path) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || path == nullptr) {
        return fail(error::InvalidParameter);
    }
    std::lock_guard guard(impl->lock);
    // With the fault set the call ends as AccessDenied before the storage sees the path.
    if (impl->injectFault(sim::Fault::FolderCreate)) {
        return fail(error::AccessDenied);
    }
    return impl->createFolder(path);
}

bool deleteFile(const wchar_t* path) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || path == nullptr) {
        return fail(error::InvalidParameter);
    }
    std::lock_guard guard(impl->lock);
    if (impl->injectFault(sim::Fault::FileDelete)) {
        return fail(error::AccessDenied);
    }
    return impl->deleteFile(path);
}

// The first path is the file that gives way, the second the one that takes its place; swapping
// them swaps the roles. Both must be given.
bool replaceFile(const wchar_t* replaced, const wchar_t* replacement) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || replaced == nullptr || replacement == nullptr) {
        return fail(error::InvalidParameter);
    }
    std::lock_guard guard(impl->lock);
    if (impl->injectFault(sim::Fault::FileReplace)) {
        return fail(error::AccessDenied);
    }
    return impl->replaceFile(replaced, replacement);
}

// Failure is a null handle here, unlike createFile with its invalidFile. This call has no fault
// switch.
FileSearch findFirstFile(const wchar_t* pattern, FindData* found) {
    sim::Storage::Impl* impl = sim::stor::currentImpl();
    if (impl == nullptr || pattern == nullptr || found == nullptr) {
        fail(error::InvalidParameter);
        return nullptr;
    }
    std::lock_guard guard(impl->lock);
    return reinterpret_cast<FileSearch>(impl->findFirstFile(pattern, found));
}

// The handle is the Search pointer that findFirstFile cast on its way out, cast back here. Only
// found is checked before it goes on.
bool findNextFile(FileSearch handle, FindData* found) {
    if (found == nullptr) {
        return fail(error::InvalidParameter);
    }
    return sim::stor::findNextFile(reinterpret_cast<sim::stor::Search*>(handle), found);
}

void findClose(FileSearch handle) {
    sim::stor::findClose(reinterpret_cast<sim::stor::Search*>(handle));
}

// The phone's file system has no device names: every name that it can hold is a file's.
bool isReservedName(const wchar_t*) {
    return false;
}

} // namespace platform
