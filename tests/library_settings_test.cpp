// The one stored setting, "MacroFile".
#include "library/settings.h"
#include "platform/ids.h"
#include "platform/numbers.h"
#include "platform/services.h"
#include "tests/library_fixture.h"

#include <string>
#include <vector>

namespace {
const wchar_t* const keyPath = L"HKCU\\Software\\Wendmoor\\Keystrand";

std::wstring readBack() {
    wchar_t* text = readSetting(registry::KeyPath, registry::MacroFileValue);
    if (text == nullptr) {
        return L"(nothing)";
    }
    std::wstring copy = text;
    platform::release(text);
    return copy;
}
} // namespace

TEST_F(LibraryTest, ASettingIsStoredAsUtf16WithItsTerminatorAndReadBack) {
    storage().createKey(keyPath);
    writeSetting(L"Demo.mac", registry::KeyPath, registry::MacroFileValue);
    auto stored = storage().value(keyPath, L"MacroFile");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->first, registry::StringType);
    EXPECT_EQ(stored->second.size(), (8u + 1) * 2);
    EXPECT_EQ(stored->second, deviceBytes(std::wstring(L"Demo.mac") + L'\0'));
    EXPECT_EQ(readBack(), L"Demo.mac");

    writeSetting(L"\\Application Data\\Keystrand\\Other one.mac", registry::KeyPath,
                 registry::MacroFileValue);
    EXPECT_EQ(readBack(), L"\\Application Data\\Keystrand\\Other one.mac");
    EXPECT_EQ(blocksInUse(), 0u);
}

TEST_F(LibraryTest, WithTheKeyAbsentNothingIsStoredAndNoKeyIsMade) {
    writeSetting(L"Demo.mac", registry::KeyPath, registry::MacroFileValue);
    EXPECT_EQ(readBack(), L"(nothing)");
    EXPECT_FALSE(storage().keyExists(keyPath));
    storage().createKey(keyPath);
    EXPECT_EQ(readBack(), L"(nothing)"); // no value yet
}

// Values another program stored: whatever their size, the text given is terminated within its block.
TEST_F(LibraryTest, AnyStoredValueReadsAsTerminatedTextOrNothing) {
    struct Case {
        const char* what;
        std::uint32_t type;
        std::vector<std::uint8_t> bytes;
        std::wstring expected;
    };
    std::vector<std::uint8_t> huge = deviceBytes(std::wstring(100000, L'h'));
    const std::vector<Case> cases = {
        {.what = "no terminator", .type = 1, .bytes = deviceBytes(L"abc"), .expected = L"abc"},
        {.what = "odd size", .type = 1, .bytes = {'a', 0, 'b'}, .expected = L"ab"},
        {.what = "empty", .type = 1, .bytes = {}, .expected = L"(nothing)"},
        {.what = "a terminator alone", .type = 1, .bytes = {0, 0}, .expected = L""},
        {.what = "zero inside",
         .type = 1,
         .bytes = deviceBytes(std::wstring(L"ab\0cd", 5)),
         .expected = L"ab"},
        {.what = "binary, odd size", .type = 3, .bytes = {'x', 'y', 'z'}, .expected = L"(some)"},
        {.what = "huge, no terminator", .type = 1, .bytes = huge, .expected = std::wstring(100000, L'h')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storage().setValue(keyPath, L"MacroFile", c.type, c.bytes);
        std::wstring got = readBack();
        if (c.expected == L"(some)") {
            EXPECT_NE(got, L"(nothing)");
        } else {
            EXPECT_EQ(got, c.expected);
        }
        EXPECT_EQ(blocksInUse(), 0u);
    }
}

TEST_F(LibraryTest, AFailedRegistryCallGivesNothingAndLeaksNothing) {
    storage().createKey(keyPath);
    writeSetting(L"Demo.mac", registry::KeyPath, registry::MacroFileValue);
    for (sim::Fault fault : {sim::Fault::RegistryOpen, sim::Fault::RegistryQuery, sim::Fault::Allocation}) {
        storage().failNth(fault, 1);
        EXPECT_EQ(readBack(), L"(nothing)");
        storage().failNth(fault, 0);
    }
    storage().failNth(sim::Fault::RegistryQuery, 2); // the read itself, after the size
    EXPECT_EQ(readBack(), L"(nothing)");
    EXPECT_EQ(blocksInUse(), 0u);
    EXPECT_EQ(readBack(), L"Demo.mac");
}
