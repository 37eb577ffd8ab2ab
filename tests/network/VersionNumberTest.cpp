#include "app/VersionNumber.h"
#include "app/UpdateCheck.h"
#include "tests/network/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct NewerCase {
    const char* rule;
    const char* installed;
    const char* listed;
    bool offered;
    friend void PrintTo(const NewerCase& c, std::ostream* os) { *os << c.rule; }
};

class NewerRelease : public ::testing::TestWithParam<NewerCase> {};

TEST_P(NewerRelease, FollowsTheRule) {
    const NewerCase& c = GetParam();
    EXPECT_EQ(VersionNumber::isNewerRelease(c.installed, c.listed), c.offered)
        << c.rule << ": installed " << c.installed << ", listed " << c.listed;
}

// Versions compare part by part; counting them as whole numbers (1.3 as 13, 1.2.3 as 123)
// would refuse several of these offers.
INSTANTIATE_TEST_SUITE_P(
    Versions, NewerRelease,
    ::testing::Values(NewerCase{"a higher second part wins over a longer version", "1.2.3", "1.3", true},
                      NewerCase{"a two-digit part is more than a one-digit part", "1.2.9", "1.2.10", true},
                      NewerCase{"1.1 is newer than 1.0.5", "1.0.5", "1.1", true},
                      NewerCase{"a tenth minor release is newer than the second", "1.2.3", "1.10", true},
                      NewerCase{"an extra part beyond equal parts is newer", "1.2.3", "1.2.3.1", true},
                      NewerCase{"the same version is not newer", "1.2.4", "1.2.4", false},
                      NewerCase{"a missing part counts as zero", "1.2", "1.2.0", false},
                      NewerCase{"leading zeros do not count", "1.2", "1.02", false},
                      NewerCase{"an older major release is not newer", "2.0", "1.9.9", false},
                      NewerCase{"an older listed version is not newer", "1.2.10", "1.2.9", false},
                      NewerCase{"a beta is never offered an update", "1.2b3", "1.3", false},
                      NewerCase{"a beta in capitals neither", "1.2B3", "9.0", false},
                      NewerCase{"an empty listed version is never newer", "1.2.3", "", false},
                      NewerCase{"a listed version without digits is never newer", "1.2.3", "soon", false},
                      NewerCase{"a letter ends a part's number", "1.2.3", "1.2.4rc1", true},
                      NewerCase{"parts too long for any integer still compare", "1.2.99999999999999999999",
                                "1.2.100000000000000000000", true},
                      NewerCase{"blanks around the parts are ignored", "1.2.3", " 1.2.4\n", true}));

TEST(VersionCompare, IsAntisymmetricAndTreatsEqualVersionsAlike) {
    const char* versions[] = {"1", "1.0", "1.0.1", "1.2", "1.10", "2.0b1", "10.0", ""};
    for (const char* a : versions)
        for (const char* b : versions)
            EXPECT_EQ(VersionNumber::compare(a, b), -VersionNumber::compare(b, a)) << a << " vs " << b;
    EXPECT_EQ(VersionNumber::compare("1", "1.0.0"), 0);
    EXPECT_EQ(VersionNumber::compare("", "0"), 0);
}

struct ListCase {
    const char* rule;
    const char* list;
    std::optional<QString> version;
    friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.rule; }
};

class ListedVersion : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListedVersion, IsTheFieldAfterTheKey) {
    const ListCase& c = GetParam();
    EXPECT_EQ(UpdateCheck::listedVersion(c.list), c.version) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    VersionList, ListedVersion,
    ::testing::Values(
        ListCase{"the key and its version", "gsmac,1.2.4", QString("1.2.4")},
        ListCase{"other products around it", "gswin,3.0,gsmac,1.2.4,gsweb,9", QString("1.2.4")},
        ListCase{"the key in capitals", "gswin,3.0,GSMAC,1.2.4", QString("1.2.4")},
        ListCase{"the first key counts", "gsmac,1.0,gsmac,2.0", QString("1.0")},
        ListCase{"a line end after the version", "gsmac,1.2.4\n", QString("1.2.4")},
        ListCase{"the key as the last field gives an empty version", "gswin,3.0,gsmac", QString("")},
        ListCase{"no key", "gswin,3.0,gsweb,2.0", std::nullopt},
        ListCase{"the whole field must be the key", "gsmacx,2.0,xgsmac,3.0", std::nullopt},
        ListCase{"an empty list", "", std::nullopt},
        ListCase{"a page instead of a list", "<html><body>Not here</body></html>", std::nullopt}));

} // namespace
