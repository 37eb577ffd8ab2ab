#include "identify/ServerList.h"
#include "tests/network/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const QString kName = QStringLiteral("letterhound-glyphscout");
const QString kPassword = QStringLiteral("abcdefghij");

struct TemplateCase {
    const char* rule;
    const char* uploadTemplate;
    const char* filled;
    friend void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.rule; }
};

class UploadTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(UploadTemplate, FillsTheAccount) {
    const TemplateCase& c = GetParam();
    EXPECT_EQ(ServerList::fillUploadTemplate(c.uploadTemplate, kName, kPassword), QString(c.filled))
        << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Placeholders, UploadTemplate,
    ::testing::Values(TemplateCase{"name and password in place of x and y", "ftp://x:y@host/up/",
                                   "ftp://letterhound-glyphscout:abcdefghij@host/up/"},
                      TemplateCase{"whatever their order", "ftp://y:x@host/",
                                   "ftp://abcdefghij:letterhound-glyphscout@host/"},
                      TemplateCase{"capitals are placeholders too", "ftp://X:Y@host/",
                                   "ftp://letterhound-glyphscout:abcdefghij@host/"},
                      // The account name holds a y: it must not be replaced by the password afterwards.
                      TemplateCase{"inserted text is not searched again", "x", "letterhound-glyphscout"},
                      TemplateCase{"every placeholder counts", "xx-yy",
                                   "letterhound-glyphscoutletterhound-glyphscout-abcdefghijabcdefghij"},
                      TemplateCase{"no placeholder leaves the template", "ftp://host/up/",
                                   "ftp://host/up/"}));

TEST(UploadTemplate, KeepsAnAccountWithUrlCharactersInsideTheUserInfo) {
    const QString filled =
        ServerList::fillUploadTemplate("ftp://x:y@127.0.0.1:2121/up/", "me@home", "p:a/s s@w%");
    EXPECT_EQ(filled, "ftp://me%40home:p%3Aa%2Fs%20s%40w%25@127.0.0.1:2121/up/");
    EXPECT_TRUE(ServerList::isUploadAddress(filled));
}

struct ReplyCase {
    const char* rule;
    const char* reply;
    bool accepted;
    const char* match = "";
    const char* site = "";
    const char* upload = "";
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.rule; }
};

class ServerListReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ServerListReply, GivesAllThreeAddressesOrNone) {
    const ReplyCase& c = GetParam();
    const auto addresses = ServerList::parse(c.reply, kName, kPassword);
    ASSERT_EQ(addresses.has_value(), c.accepted) << c.rule;
    if (!addresses)
        return;
    EXPECT_EQ(addresses->match, QString(c.match)) << c.rule;
    EXPECT_EQ(addresses->site, QString(c.site)) << c.rule;
    EXPECT_EQ(addresses->upload, QString(c.upload)) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ServerListReply,
    ::testing::Values(
        ReplyCase{"three fields", "http://m.example/match.php,http://s.example/font,ftp://x:y@files.test/up/",
                  true, "http://m.example/match.php", "http://s.example/font",
                  "ftp://letterhound-glyphscout:abcdefghij@files.test/up/"},
        ReplyCase{"fields after the third are ignored",
                  "https://m.example/q,https://s.example/,ftp://x:y@files.test/,http://extra,more", true,
                  "https://m.example/q", "https://s.example/",
                  "ftp://letterhound-glyphscout:abcdefghij@files.test/"},
        ReplyCase{"a line end after the list is not part of the upload address",
                  "http://m.example/q,http://s.example/,ftp://x:y@files.test/up/\r\n", true,
                  "http://m.example/q", "http://s.example/",
                  "ftp://letterhound-glyphscout:abcdefghij@files.test/up/"},
        ReplyCase{"two fields", "http://m.example/q,http://s.example/", false},
        ReplyCase{"one field", "http://m.example/q", false}, ReplyCase{"an empty reply", "", false},
        ReplyCase{"a page instead of a list", "<html><body>Moved</body></html>", false},
        ReplyCase{"empty fields", ",,", false},
        ReplyCase{"a matching server that is not on the web",
                  "file:///etc/match,http://s.example/,ftp://x:y@f/", false},
        ReplyCase{"a font site that is a script", "http://m.example/q,javascript:alert(1),ftp://x:y@f/",
                  false},
        ReplyCase{"an upload folder over http", "http://m.example/q,http://s.example/,http://x:y@files.test/",
                  false},
        ReplyCase{"a matching server over ftp", "ftp://m.example/q,http://s.example/,ftp://x:y@files.test/",
                  false},
        ReplyCase{"an address without a host", "http://,http://s.example/,ftp://x:y@files.test/", false}));

} // namespace
