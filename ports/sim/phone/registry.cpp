// The storage's registry: keys and values in memory, kept in the root folder's ".registry" file, and the
// registry calls as the platform makes them.
#include "ports/sim/phone/storage_impl.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace sim {
namespace stor {
namespace {

// Holds the key tree as a flat map from a cleaned, folded path such as hkcu\a\b to the key's
// written name and its values. Paths are cleaned and folded before a lookup, so different
// spellings meet in one entry. A change rewrites the whole state file as tab-separated lines,
// which loadState reads back. The public Storage calls take the lock themselves; the Impl methods
// here take none. The caller-side path is openKey first, then queryValue or setValueFromCaller
// with the key it returned.
constexpr std::uint32_t classesRoot = 0x80000000u;
constexpr std::uint32_t currentUser = 0x80000001u;
constexpr std::uint32_t localMachine = 0x80000002u;

// Text of these types is stored as UTF-16LE and handed to callers as wchar_t; bytes of other types
// pass through unchanged.
bool isStringType(std::uint32_t type) {
    return type == 1 || type == 2 || type == 7;
}

// Null doubles as the answer "not a hive", which isHiveHandle and openKey rely on.
const wchar_t* hiveName(std::uint32_t hive) {
    switch (hive) {
    case classesRoot: return L"HKCR";
    case currentUser: return L"HKCU";
    case localMachine: return L"HKLM";
    default: return nullptr;
    }
}

bool isHive(std::wstring_view foldedPath) {
    return foldedPath == L"hkcr" || foldedPath == L"hkcu" || foldedPath == L"hklm";
}

// A tab in a name would split a field of the state file and a newline would end its line, so such
// names are refused before they are stored.
bool hasControlCharacter(std::wstring_view text) {
    for (wchar_t c : text) {
        if (c < 32) {
            return true;
        }
    }
    return false;
}

// "HKCU\\a\\\\b\\" -> "HKCU\\a\\b": empty components are dropped as the device's registry does.
std::wstring cleanKeyPath(std::wstring_view path) {
    std::wstring clean;
    std::size_t at = 0;
    // The bound includes the path's end, so a last component without a backslash is taken too. For
    // "a\" the second pass starts at 2, finds nothing between 2 and the end, adds nothing and
    // stops.
    while (at <= path.size()) {
        std::size_t end = path.find(L'\\', at);
        if (end == std::wstring_view::npos) {
            end = path.size();
        }
        if (end > at) {
            if (!clean.empty()) {
                clean += L'\\';
            }
            clean += path.substr(at, end - at);
        }
        at = end + 1;
    }
    return clean;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Expects the lower-case digits that hex writes: "4f" gives 4 * 16 + 15 = 79. A last digit without
// a partner is ignored.
std::vector<std::uint8_t> unhex(const std::string& text) {
    std::vector<std::uint8_t> out;
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(value(text[i]) * 16 + value(text[i + 1])));
    }
    return out;
}

// Empty fields are kept and at least one field comes back, even for an empty line. The field
// counts in loadState depend on it: a value with no name and no bytes still has five fields.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
        std::size_t end = line.find('\t', at);
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return fields;
}

// The key must already be cleaned and folded. Null means that there is no such key; a hive is
// entered into the map when it is first asked for.
Storage::Impl::Key* keyOf(Storage::Impl& impl, const std::wstring& key) {
    auto found = impl.keys.find(key);
    if (found == impl.keys.end()) {
        // A hive's root is always there.
        if (isHive(key)) {
            Storage::Impl::Key& hive = impl.keys[key];
            // The name has to be set here, since saveState leaves out keys whose name is empty.
            hive.name = key == L"hkcr" ? L"HKCR" : key == L"hkcu" ? L"HKCU" : L"HKLM";
            return &hive;
        }
        return nullptr;
    }
    return &found->second;
}

void createKeyIn(Storage::Impl& impl, std::wstring_view hiveAndPath) {
    std::wstring clean = cleanKeyPath(hiveAndPath);
    std::size_t at = 0;
    while (true) {
        std::size_t end = clean.find(L'\\', at);
        // Each pass takes a longer prefix, so the parents come into being as well: HKCU\a\b enters
        // hkcu, hkcu\a and hkcu\a\b. On the last pass end is npos and the prefix is the whole
        // path.
        std::wstring prefix = clean.substr(0, end);
        Storage::Impl::Key& key = impl.keys[folded(prefix)];
        // A key that exists keeps the spelling it was first created with.
        if (key.name.empty()) {
            key.name = prefix;
        }
        if (end == std::wstring::npos) {
            break;
        }
        at = end + 1;
    }
}

} // namespace

bool isHiveHandle(std::uint32_t hive) {
    return hiveName(hive) != nullptr;
}

} // namespace stor

using namespace stor;

void Storage::Impl::loadState() {
    std::ifstream in(root / stateFileName, std::ios::binary);
    std::string line;
    // A file that cannot be opened gives no lines, and nothing is loaded. Lines of an unknown kind
    // or with the wrong number of fields are passed over, the "#" line among them.
    while (std::getline(in, line)) {
        std::vector<std::string> fields = splitTabs(line);
        if (fields[0] == "key" && fields.size() == 2) {
            createKeyIn(*this, fromUtf8(fields[1]));
        } else if (fields[0] == "value" && fields.size() == 5) {
            std::wstring path = fromUtf8(fields[1]);
            // A value's line makes its own key, so it does not depend on a key line before it.
            createKeyIn(*this, path);
            Value value;
            value.name = fromUtf8(fields[2]);
            value.type = static_cast<std::uint32_t>(std::strtoul(fields[3].c_str(), nullptr, 10));
            value.bytes = unhex(fields[4]);
            keys[folded(cleanKeyPath(path))].values[folded(value.name)] = value;
        } else if (fields[0] == "attributes" && fields.size() == 3) {
            extraAttributes[folded(fromUtf8(fields[1]))] =
                static_cast<std::uint32_t>(std::strtoul(fields[2].c_str(), nullptr, 10));
        }
    }
}

bool Storage::Impl::saveState() {
    std::ostringstream out;
    out << "# The simulated device's registry and attribute bits; rewritten after every change.\n";
    for (const auto& [folded, key] : keys) {
        if (key.name.empty()) {
            continue;
        }
        out << "key\t" << toUtf8(key.name) << "\n";
        for (const auto& [foldedName, value] : key.values) {
            out << "value\t" << toUtf8(key.name) << "\t" << toUtf8(value.name) << "\t" << value.type << "\t"
                << hex(value.bytes) << "\n";
        }
    }
    for (const auto& [path, bits] : extraAttributes) {
        out << "attributes\t" << toUtf8(path) << "\t" << bits << "\n";
    }
    // With the fault injected, the write is given room for 0 bytes; otherwise no limit is passed.
    std::optional<std::uint64_t> room;
    if (injectFault(Fault::RegistryWrite)) {
        room = 0;
    }
    return writeThenReplace(root / stateFileName, root / stateFileTemporary, out.str(), room);
}

// Returns the folded path that queryValue and setValueFromCaller take as their key. A null or
// empty path opens the hive itself, which succeeds even before the map has an entry for it.
std::optional<std::wstring> Storage::Impl::openKey(std::uint32_t hive, const wchar_t* path) {
    const wchar_t* hiveText = hiveName(hive);
    if (hiveText == nullptr) {
        return std::nullopt;
    }
    std::wstring full = hiveText;
    if (path != nullptr && path[0] != 0) {
        full += L'\\';
        full += path;
    }
    std::wstring key = folded(cleanKeyPath(full));
    if (!isHive(key) && keys.count(key) == 0) {
        return std::nullopt;
    }
    return key;
}

// The caller's size is in bytes, not characters, and bytes must point to a number even when data
// is null. If the key or the value is missing, nothing is written to the caller.
bool Storage::Impl::queryValue(const std::wstring& key, const wchar_t* name, std::uint32_t* type, void* data,
                               std::uint32_t* bytes) {
    Key* open = keyOf(*this, key);
    if (open == nullptr) {
        return false;
    }
    // A null name means the value whose name is empty.
    auto found = open->values.find(folded(name != nullptr ? name : L""));
    if (found == open->values.end()) {
        return false;
    }
    const Value& value = found->second;
    std::vector<std::uint8_t> given = value.bytes;
    if (isStringType(value.type)) {
        // Stored UTF-16LE; a last odd byte is the low byte of a final unit.
        std::vector<std::uint16_t> units((value.bytes.size() + 1) / 2);
        // Bytes 41 00 42 need (3 + 1) / 2 = 2 units: the first two make 0x0041 and the odd last
        // one makes 0x0042.
        for (std::size_t i = 0; i < value.bytes.size(); ++i) {
            units[i / 2] =
                static_cast<std::uint16_t>(units[i / 2] | (value.bytes[i] << (i % 2 == 0 ? 0 : 8)));
        }
        // The size reported below is that of the converted text. Where wchar_t has four bytes, two
        // plain letters stored in 4 bytes are given as 8.
        std::wstring text = fromUtf16(units.data(), units.size());
        given.assign(reinterpret_cast<const std::uint8_t*>(text.data()),
                     reinterpret_cast<const std::uint8_t*>(text.data() + text.size()));
    }
    if (type != nullptr) {
        *type = value.type;
    }
    auto size = static_cast<std::uint32_t>(given.size());
    // Null data asks for the size alone. With a buffer that is too small the call fails but still
    // reports the size needed, so the caller can try again with more room.
    if (data == nullptr) {
        *bytes = size;
        return true;
    }
    if (*bytes < size) {
        *bytes = size;
        return false; // more data than room
    }
    if (size != 0) {
        std::memcpy(data, given.data(), size);
    }
    *bytes = size;
    return true;
}

bool Storage::Impl::setValueFromCaller(const std::wstring& key, const wchar_t* name, std::uint32_t type,
                                       const void* data, std::uint32_t bytes) {
    Key* open = keyOf(*this, key);
    std::wstring valueName = name != nullptr ? name : L"";
    if (open == nullptr || hasControlCharacter(valueName)) {
        return false;
    }
    Value value;
    value.name = valueName;
    value.type = type;
    const auto* raw = static_cast<const std::uint8_t*>(data);
    if (isStringType(type)) {
        // The division drops a last part that does not fill a whole wchar_t.
        std::wstring text(bytes / sizeof(wchar_t), L'\0');
        if (!text.empty()) {
            std::memcpy(text.data(), raw, text.size() * sizeof(wchar_t));
        }
        value.bytes = Storage::utf16Bytes(text);
    } else {
        value.bytes.assign(raw, raw + bytes);
    }
    // A value that cannot be kept in the registry's file is not set: the old one stays.
    auto& values = open->values;
    std::wstring foldedName = folded(valueName);
    std::optional<Value> old;
    // The old value is copied before it is overwritten, because a failed save must put it back. If
    // there was none, the new entry is erased again, so memory and file stay in step.
    if (auto it = values.find(foldedName); it != values.end()) {
        old = it->second;
    }
    values[foldedName] = std::move(value);
    if (!saveState()) {
        if (old) {
            values[foldedName] = std::move(*old);
        } else {
            values.erase(foldedName);
        }
        return false;
    }
    trace("registry value set " + toUtf8(open->name) + " " + toUtf8(valueName));
    return true;
}

bool Storage::keyExists(std::wstring_view hiveAndPath) const {
    std::lock_guard guard(impl_->lock);
    std::wstring key = folded(cleanKeyPath(hiveAndPath));
    // A hive counts as existing even when it has no entry in the map.
    return isHive(key) || impl_->keys.count(key) != 0;
}

bool Storage::createKey(std::wstring_view hiveAndPath) {
    std::lock_guard guard(impl_->lock);
    // A path made only of backslashes cleans to nothing and names no key.
    if (hasControlCharacter(hiveAndPath) || cleanKeyPath(hiveAndPath).empty()) {
        return false;
    }
    return impl_->changeAndSave([&] { createKeyIn(*impl_, hiveAndPath); });
}

bool Storage::removeKey(std::wstring_view hiveAndPath) {
    std::lock_guard guard(impl_->lock);
    std::wstring key = folded(cleanKeyPath(hiveAndPath));
    return impl_->changeAndSave([&] {
        std::erase_if(impl_->keys, [&](const auto& entry) {
            const std::wstring& path = entry.first;
            // The keys below go too, and the backslash check keeps neighbours: removing hkcu\a
            // takes hkcu\a\b but leaves hkcu\ab. The length test comes first, so the index stays
            // inside the path.
            bool below = path.size() > key.size() && path.compare(0, key.size(), key) == 0 &&
                         path[key.size()] == L'\\';
            return path == key || below;
        });
    });
}

std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>>
Storage::value(std::wstring_view hiveAndPath, std::wstring_view name) const {
    std::lock_guard guard(impl_->lock);
    auto key = impl_->keys.find(folded(cleanKeyPath(hiveAndPath)));
    if (key == impl_->keys.end()) {
        return std::nullopt;
    }
    auto found = key->second.values.find(folded(name));
    if (found == key->second.values.end()) {
        return std::nullopt;
    }
    // The bytes are copied as they are stored, so text comes back as UTF-16LE without the
    // conversion that queryValue makes. The copy stays usable after the lock is released.
    return std::make_pair(found->second.type, found->second.bytes);
}

bool Storage::setValue(std::wstring_view hiveAndPath, std::wstring_view name, std::uint32_t type,
                       std::vector<std::uint8_t> bytes) {
    std::lock_guard guard(impl_->lock);
    if (hasControlCharacter(hiveAndPath) || hasControlCharacter(name) || cleanKeyPath(hiveAndPath).empty()) {
        return false;
    }
    // Creating the key and setting the value are one change with one save; missing parents are
    // made on the way. The bytes are kept as given, so text must already be UTF-16LE.
    return impl_->changeAndSave([&] {
        createKeyIn(*impl_, hiveAndPath);
        Impl::Value& value = impl_->keys[folded(cleanKeyPath(hiveAndPath))].values[folded(name)];
        value.name = name;
        value.type = type;
        value.bytes = std::move(bytes);
    });
}

} // namespace sim
