// UTF-8 / UTF-16 text: round trips, and refusal of text that is not what it claims to be.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fl/i18n/i18n.h"

namespace fl {
namespace i18n {
namespace {

TEST(I18n, RoundTripsAcrossPlanes) {
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"", u""},
        {"plain ascii", u"plain ascii"},
        {"caf\xc3\xa9", u"caf\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},  // a surrogate pair in UTF-16
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(to_ustring(utf8), utf16) << utf8;
        EXPECT_EQ(to_string(utf16), utf8) << utf8;
    }
}

TEST(I18n, InvalidTextIsRefused) {
    for (const std::string& bad :
         {std::string("\xff"), std::string("\xc0\x80"), std::string("\xed\xa0\x80"),
          std::string("\xf4\x90\x80\x80"), std::string("ok\xc3")}) {
        EXPECT_THROW(to_ustring(bad), TextConversionException);
    }
    EXPECT_THROW(to_string(std::u16string(1, char16_t(0xD800))), TextConversionException);
    EXPECT_THROW(to_string(std::u16string{char16_t(0xDC00), u'a'}), TextConversionException);
}

TEST(I18n, GetenvGivesUtf16OrEmpty) {
    ::setenv("ZK_I18N_TEST_VALUE", "YES\xc3\xa9", 1);
    EXPECT_EQ(getenv("ZK_I18N_TEST_VALUE"), u"YES\u00e9");
    ::unsetenv("ZK_I18N_TEST_VALUE");
    EXPECT_EQ(getenv("ZK_I18N_TEST_VALUE"), u"");
}

}  // namespace
}  // namespace i18n
}  // namespace fl
