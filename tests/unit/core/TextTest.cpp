// UTF-8 out of wide text is always valid UTF-8, whatever the wide text holds.
#include <gtest/gtest.h>

#include <string>

#include "core/KviText.h"

namespace {

// Feeds Utf8 wide strings with whole characters and unpaired surrogates, and expects one U+FFFD,
// the bytes EF BF BD, for each unit that stands for no character.
TEST(Utf8Text, LoneSurrogatesAndOutOfRangeValuesBecomeTheReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::wstring text;
        std::string utf8;
    };
    const Case cases[] = {
        {L"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"b", fffd + "b"},
        {L"a" + std::wstring(1, static_cast<wchar_t>(0xDC00)), "a" + fffd},
        {std::wstring{static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0xD800)}, fffd + fffd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(c.text), c.utf8);
    // A four-byte wchar_t holds U+1F600 in one element, and 0x110000 is one past the last code
    // point; a two-byte one needs a surrogate pair.
    if constexpr (sizeof(wchar_t) == 4) {
        EXPECT_EQ(Utf8(std::wstring(1, static_cast<wchar_t>(0x1F600))), "\xF0\x9F\x98\x80");
        EXPECT_EQ(Utf8(std::wstring(1, static_cast<wchar_t>(0x110000))), fffd);
    } else {
        EXPECT_EQ(Utf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    }
}

}  // namespace
