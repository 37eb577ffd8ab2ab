/*
 * Checks the pure functions around a match request: parsing the server's reply into a result code
 * and records, joining selection characters into the query word, building the query address,
 * screening preview addresses, and naming uploads. A reply is read as two header lines followed by
 * records of four lines each: font name, foundry, an img tag whose src gives the preview address,
 * and a reference. Blank lines are skipped only between records; inside a record, a blank line is
 * an empty field. Limits on field length, record count and address length are tested at and past
 * their bounds, and most rules run as table rows of parameterised tests.
 */
#include "identify/MatchReply.h"
#include "tests/network/QtPrinters.h"
#include "tests/paint/RuleName.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// ---- reply parsing -------------------------------------------------------------------

struct ReplyCase {
    const char* rule;
    QByteArray content;
    // 0 when the reply was read, 1 for an empty body, and 2 when SoapFault appears anywhere in any
    // case; records stay empty for 1 and 2, even if records came before the fault.
    int result;
    std::vector<matchRecord> records;
};

// The parser drops the first two lines whatever they say, so rows can prepend these and still
// expect records from the third line on.
const QByteArray kHeaders = "Glyphscout match results\nword=A fname=1.jpg\n";

std::vector<ReplyCase> replyCases() {
    // Expected fields in the order fontName, foundry, previewAddress, reference, as the test
    // compares them.
    const matchRecord helvetica{"Helvetica", "Linotype", "http://p.test/1.gif", "ref-1"};
    const matchRecord futura{"Futura", "Bauer", "http://p.test/2.gif", "ref-2"};
    const QByteArray helveticaLines =
        "Helvetica\nLinotype\n<img src=\"http://p.test/1.gif\" border=0>\nref-1\n";
    const QByteArray futuraLines = "Futura\nBauer\n<img src=\"http://p.test/2.gif\" border=0>\nref-2\n";
    // Fields are cut to kMaxReplyFieldChars while reading, in UTF-16 units. With
    // kMaxReplyFieldChars - 1 letters there is room for one unit, but the four-byte character
    // needs two, so it is dropped whole, and the b after it too, rather than split. An address
    // longer than kMaxPreviewAddressChars is not cut; it gives no address at all.
    return {
        {"an empty body fails", "", 1, {}},
        {"a SoapFault is no match", kHeaders + "SoapFault exception: [Client] nothing\n", 2, {}},
        {"SoapFault is found in any case", kHeaders + helveticaLines + "soapfault EXCEPTION: x", 2, {}},
        {"two header lines alone hold no records", kHeaders, 0, {}},
        {"blank lines alone hold no records", kHeaders + "\n\n  \n", 0, {}},
        {"one record after a blank line", kHeaders + "\n" + helveticaLines, 0, {helvetica}},
        {"records follow each other with or without blank lines",
         kHeaders + helveticaLines + "\n\n" + futuraLines,
         0,
         {helvetica, futura}},
        {"the header lines never become a record", "Helvetica\nLinotype\n" + futuraLines, 0, {futura}},
        {"CR LF line ends leave no CR in the fields",
         QByteArray(kHeaders + "\n" + helveticaLines).replace("\n", "\r\n"),
         0,
         {helvetica}},
        {"a record cut short takes empty fields",
         kHeaders + helveticaLines + "Futura\nBauer",
         0,
         {helvetica, {"Futura", "Bauer", "", ""}}},
        {"a record cut after its name keeps the name", kHeaders + "Futura", 0, {{"Futura", "", "", ""}}},
        {"a third line without src= names no preview",
         kHeaders + "Futura\nBauer\n<img border=0>\nref-2\n",
         0,
         {{"Futura", "Bauer", "", "ref-2"}}},
        {"the address ends at its closing quote, not at a blank",
         kHeaders + "Futura\nBauer\n<img src=\"http://p.test/2.gif\">\nref-2\n",
         0,
         {futura}},
        {"single quotes close the address too",
         kHeaders + "Futura\nBauer\n<img src='http://p.test/2.gif' alt=x>\nref-2\n",
         0,
         {futura}},
        {"an unquoted address ends at a blank or the tag's end",
         kHeaders + "Futura\nBauer\n<IMG SRC=http://p.test/2.gif>\nref-2\n",
         0,
         {futura}},
        {"an address whose quote never closes ends at the blank",
         kHeaders + "Futura\nBauer\n<img src=\"http://p.test/2.gif border=0>\nref-2\n",
         0,
         {futura}},
        {"src= at the end of the line names nothing",
         kHeaders + "Futura\nBauer\nsrc=\nref-2\n",
         0,
         {{"Futura", "Bauer", "", "ref-2"}}},
        {"UTF-8 names are read as UTF-8",
         kHeaders + "Fraktur \xc3\xa4\xc3\xb6\nHaus\n\nref\n",
         0,
         {{QString::fromUtf8("Fraktur \xc3\xa4\xc3\xb6"), "Haus", "", "ref"}}},
        // What no row can show is cut as the reply is read: a name of megabytes held the window.
        {"a name of 3 MB is cut to a row's length",
         kHeaders + QByteArray(3'000'000, 'N') + "\nBauer\n\nref\n",
         0,
         {{QString(kMaxReplyFieldChars, 'N'), "Bauer", "", "ref"}}},
        {"the foundry and the reference are cut too",
         kHeaders + "Futura\n" + QByteArray(5000, 'F') + "\n\n" + QByteArray(5000, 'r') + "\n",
         0,
         {{"Futura", QString(kMaxReplyFieldChars, 'F'), "", QString(kMaxReplyFieldChars, 'r')}}},
        {"a cut never splits a character outside the BMP",
         kHeaders + QByteArray(kMaxReplyFieldChars - 1, 'a') + "\xf0\x9d\x90\x80" + "b\nBauer\n\nref\n",
         0,
         {{QString(kMaxReplyFieldChars - 1, 'a'), "Bauer", "", "ref"}}},
        {"an address longer than any preview's names none",
         kHeaders + "Futura\nBauer\n<img src=\"http://p.test/" + QByteArray(kMaxPreviewAddressChars, 'a') +
             ".gif\">\nref-2\n",
         0,
         {{"Futura", "Bauer", "", "ref-2"}}},
        {"an address as long as a long preview's is kept",
         kHeaders + "Futura\nBauer\n<img src=\"http://p.test/" + QByteArray(1000, 'a') + ".gif\">\nref-2\n",
         0,
         {{"Futura", "Bauer", "http://p.test/" + QString(1000, 'a') + ".gif", "ref-2"}}},
    };
}

class MatchReplyParse : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(MatchReplyParse, GivesResultAndRecords) {
    const ReplyCase& c = GetParam();
    const MatchReply reply = parseMatchReply(c.content);
    EXPECT_EQ(reply.result, c.result);
    // ASSERT rather than EXPECT, so a size mismatch stops the test before the loop indexes past
    // the shorter vector.
    ASSERT_EQ(reply.records.size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reply.records[i].fontName, c.records[i].fontName);
        EXPECT_EQ(reply.records[i].foundry, c.records[i].foundry);
        EXPECT_EQ(reply.records[i].previewAddress, c.records[i].previewAddress);
        EXPECT_EQ(reply.records[i].reference, c.records[i].reference);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, MatchReplyParse, ::testing::ValuesIn(replyCases()),
                         painttest::ruleName<ReplyCase>);

// Each record takes a row and asks for a preview: a reply of tiny records must not make thousands.
TEST(MatchReplyRecords, PastTheBoundTheyAreDropped) {
    // Each tiny record is four lines: name Font i, foundry F, a blank preview line and reference
    // r, with 50 records past the bound.
    QByteArray content = kHeaders;
    for (size_t i = 0; i < kMaxReplyRecords + 50; ++i)
        content += "Font " + QByteArray::number(qulonglong(i)) + "\nF\n\nr\n";
    const MatchReply reply = parseMatchReply(content);
    ASSERT_EQ(reply.records.size(), kMaxReplyRecords);
    // The last record kept is number kMaxReplyRecords - 1, so the first records of the reply are
    // kept and everything past the bound is dropped.
    EXPECT_EQ(reply.records.back().fontName, "Font " + QString::number(kMaxReplyRecords - 1));
}

// ---- query word ----------------------------------------------------------------------

struct WordCase {
    const char* rule;
    QStringList characters;
    QString word;
};

class QueryWord : public ::testing::TestWithParam<WordCase> {};

// Each character of each text is followed by a dot, an empty text adds a dot of its own, and the
// final dot is dropped. For example, {"A", "bc", "d"} becomes A.b.c.d. and then A.b.c.d, while
// {"A", ""} becomes A.. and then A.
TEST_P(QueryWord, JoinsEveryCharacterWithDots) {
    EXPECT_EQ(queryWord(GetParam().characters), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Rules, QueryWord,
                         ::testing::Values(WordCase{"each character of each text is followed by a dot",
                                                    {"A", "bc", "d"},
                                                    "A.b.c.d"},
                                           WordCase{"one character alone has no dot", {"W"}, "W"},
                                           WordCase{"an empty text gives a lone dot", {"A", "", "b"}, "A..b"},
                                           WordCase{"only the last dot is dropped", {"A", ""}, "A."},
                                           WordCase{"no selections give an empty word", {}, ""},
                                           WordCase{"a character outside the BMP stays whole",
                                                    {QString::fromUtf8("\xf0\x9d\x90\x80"
                                                                       "b")},
                                                    QString::fromUtf8("\xf0\x9d\x90\x80.b")}),
                         painttest::ruleName<WordCase>);

// ---- match query address -------------------------------------------------------------

struct QueryCase {
    const char* rule;
    QString server;
    QString word;
    QString fileName;
    QByteArray address; // as sent
};

class MatchQueryAddress : public ::testing::TestWithParam<QueryCase> {};

// Both encoded forms must match the expected bytes exactly, and decoding the query must give back
// the word and the file name unchanged.
TEST_P(MatchQueryAddress, EncodesEveryValue) {
    const QueryCase& c = GetParam();
    const QUrl url = matchQueryURL(c.server, c.word, c.fileName);
    EXPECT_EQ(url.toEncoded(), c.address);
    EXPECT_EQ(url.toString(QUrl::FullyEncoded).toLatin1(), c.address);
    // What the server reads back is what went in.
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("word", QUrl::FullyDecoded), c.word);
    EXPECT_EQ(query.queryItemValue("fname", QUrl::FullyDecoded), c.fileName);
}

// A space is sent as %20 and a plus as %2B, so neither can be read back as the other. A query
// already on the server address stays first, and word and fname follow it.
INSTANTIATE_TEST_SUITE_P(
    Rules, MatchQueryAddress,
    ::testing::Values(QueryCase{"plain values are appended as they are", "http://m.test/match.php", "A.b.c",
                                "1765000000.jpg", "http://m.test/match.php?word=A.b.c&fname=1765000000.jpg"},
                      QueryCase{"ampersand hash and spaces are encoded", "http://m.test/m", "a&b #c",
                                "x y&z#1.jpg", "http://m.test/m?word=a%26b%20%23c&fname=x%20y%26z%231.jpg"},
                      QueryCase{"equals plus and percent are encoded", "http://m.test/m", "a=b+c%", "1.jpg",
                                "http://m.test/m?word=a%3Db%2Bc%25&fname=1.jpg"},
                      QueryCase{"non-ASCII goes as UTF-8 bytes", "https://m.test/m",
                                QString::fromUtf8("\xc3\xa4.\xc3\x9f"), QString::fromUtf8("\xe2\x82\xac.jpg"),
                                "https://m.test/m?word=%C3%A4.%C3%9F&fname=%E2%82%AC.jpg"},
                      QueryCase{"a query of the server address is kept", "http://m.test/m?key=1", "A",
                                "1.jpg", "http://m.test/m?key=1&word=A&fname=1.jpg"}),
    painttest::ruleName<QueryCase>);

// ---- preview addresses ---------------------------------------------------------------

struct PreviewCase {
    const char* rule;
    const char* address;
    bool allowed;
};

class PreviewAddress : public ::testing::TestWithParam<PreviewCase> {};

// Only http and https addresses with a host pass, whatever the case of the scheme; file, ftp,
// javascript, relative, host-less and empty addresses are refused.
TEST_P(PreviewAddress, OnlyWebAddressesWithAHost) {
    EXPECT_EQ(isPreviewAddressAllowed(GetParam().address), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PreviewAddress,
    ::testing::Values(PreviewCase{"http is allowed", "http://p.test/1.gif", true},
                      PreviewCase{"https is allowed", "https://p.test/a/1.gif?s=2", true},
                      PreviewCase{"the scheme's case does not matter", "HTTP://p.test/1.gif", true},
                      PreviewCase{"a local file is refused", "file:///etc/passwd", false},
                      PreviewCase{"ftp is refused", "ftp://p.test/1.gif", false},
                      PreviewCase{"javascript is refused", "javascript:alert(1)", false},
                      PreviewCase{"a relative address is refused", "/preview/1.gif", false},
                      PreviewCase{"no host is refused", "http:///1.gif", false},
                      PreviewCase{"nothing is refused", "", false}),
    painttest::ruleName<PreviewCase>);

// ---- upload names --------------------------------------------------------------------

TEST(UploadFileName, IsTheSecondsCountAndNeverRepeatsInOneProcess) {
    // Taken before the calls, so every name, being whole seconds of its own time or later, must be
    // at least this.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QStringList names;
    for (int i = 0; i < 5; ++i)
        names << uploadFileName();
    // Digits without a leading zero, followed by .jpg.
    const QRegularExpression form("^[1-9][0-9]*\\.jpg$");
    QSet<QString> seen;
    for (const QString& name : names) {
        EXPECT_TRUE(form.match(name).hasMatch()) << name.toStdString();
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen.insert(name);
        // Whole seconds of now; a repeat moves on to the next free second.
        EXPECT_GE(name.chopped(4).toLongLong(), before);
    }
    // Five calls made within the same second still give rising numbers, because a repeat moves on
    // to the next free second.
    for (int i = 1; i < names.size(); ++i)
        EXPECT_GT(names[i].chopped(4).toLongLong(), names[i - 1].chopped(4).toLongLong());
}

} // namespace
