// The release version: its text, parsing a peer's version and the compatibility rule.
#include <gtest/gtest.h>

#include <vector>

#include "rpishared/zkversion.h"

namespace {

using Version = std::vector<uint8_t>;

TEST(Version, TextOfThisRelease) {
    EXPECT_EQ(zkversion::value, (Version{24, 2, 0}));
    EXPECT_EQ(zkversion::getString(), "24.2.0");
}

// The first three dot-separated numbers are taken and anything after them is ignored, as are a
// leading space and letters after a number (24x gives 24); 300 wraps to 44 (300 - 256) in a byte,
// while an eleven-digit part, an empty part or fewer than three parts yield an empty vector.
TEST(Version, ParsesThreeComponents) {
    struct Case {
        const char* text;
        Version expected;
    } cases[] = {
        {"24.2.0", {24, 2, 0}},
        {"24.2.0.7", {24, 2, 0}},
        {"300.1.1", {44, 1, 1}},
        {" 24.2.0", {24, 2, 0}},
        {"24x.2.0beta", {24, 2, 0}},
        {"24.2", {}},
        {"24.2.", {}},
        {"", {}},
        {"a.b.c", {}},
        {"24..0", {}},
        {"24.2.99999999999", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zkversion::getVector(c.text), c.expected) << "'" << c.text << "'";
    }
}

// Compared part by part with 24.2.0: a lower major passes whatever follows, as 23.9.9 shows, and a
// vector with two parts or none is rejected.
TEST(Version, BoardServesPeersNotNewerThanItself) {
    struct Case {
        Version peer;
        bool compatible;
    } cases[] = {
        {{24, 2, 0}, true}, {{24, 1, 9}, true},  {{24, 3, 0}, false}, {{25, 0, 0}, false},
        {{23, 9, 9}, true}, {{24, 2, 1}, false}, {{24, 2}, false},    {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zkversion::isCompatible(c.peer), c.compatible)
            << ::testing::PrintToString(c.peer);
    }
}

}  // namespace
