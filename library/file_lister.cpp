#include "library/file_lister.h"

#include "library/places.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "shell/memory.h"
#include "shell/wide_text.h"

namespace {

using platform::Window;

// Where the part below the listing root begins in "folder\name". The folder is the root followed by depth
// sub-folder names, and a name holds no backslash, so the root ends at the depth-th backslash from the end,
// whatever the root looks like ("\Windows\Start Menu" on the phone, a drive path elsewhere).
std::size_t relativeStart(const wchar_t* folder, int depth) {
    std::size_t at = textLength(folder);
    if (depth == 0) {
        return at + 1;
    }
    int seen = 0;
    while (at > 0) {
        --at;
        if (folder[at] == L'\\' && ++seen == depth) {
            return at + 1;
        }
    }
    return 0;
}

// A search that yields the folder itself or its parent would send the Start Menu walk round in circles.
bool isFolderLink(const wchar_t* name) {
    return textEquals(name, place::CurrentFolder) || textEquals(name, place::ParentFolder);
}

// One entry that the search yielded, with its full path formed in work; gives how many names it added.
std::int32_t listEntry(const wchar_t* folder, ListLocation location, Window listBox, int depth,
                       const platform::FindData& found, wchar_t* work, std::size_t nameStart) {
    if (isFolderLink(found.name)) {
        return 0;
    }
    // An entry whose path does not fit could be neither launched nor deleted: it is left out.
    if (!formEntryPath(work, folder, found.name)) {
        return 0;
    }
    // Only the plain directory attribute marks a folder to enter; any further bit makes it an entry.
    if (found.attributes == file::DirectoryAttribute) {
        return location == StartMenu ? listFolder(work, location, listBox, depth + 1) : 0;
    }
    platform::sendMessage(listBox, msg::ListAddString, 0,
                          reinterpret_cast<platform::LParam>(work + nameStart));
    return 1;
}

} // namespace

std::int32_t fillFileList(Window owner, Window listBox, ListLocation location) {
    wchar_t* root = newText(file::PathCapacity);
    if (root == nullptr) {
        return 0;
    }
    std::int32_t count = 0;
    if (formListingRoot(owner, root, location) == PathOutcome::Formed) {
        count = listFolder(root, location, listBox, 0);
    }
    platform::sendMessage(listBox, msg::ListSetSelection, static_cast<platform::WParam>(count / 2), 0);
    platform::release(root);
    return count;
}

std::int32_t listFolder(const wchar_t* folder, ListLocation location, Window listBox, int depth) {
    wchar_t* work = newText(file::PathCapacity);
    if (work == nullptr) {
        return 0;
    }
    platform::FindData found{};
    platform::FileSearch search = nullptr;
    if (formSearchPattern(work, folder, location)) {
        search = platform::findFirstFile(work, &found);
    }
    if (search == nullptr) {
        platform::release(work);
        return 0;
    }
    std::size_t nameStart = relativeStart(folder, depth);
    std::int32_t count = 0;
    do {
        count += listEntry(folder, location, listBox, depth, found, work, nameStart);
    } while (platform::findNextFile(search, &found));
    platform::findClose(search);
    platform::release(work);
    return count;
}
