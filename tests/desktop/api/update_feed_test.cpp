#include "desktop/api/update_feed.h"

#include <gmock/gmock.h>

#include "tests/support/qt.h"

namespace halvorune::desktop::api {
namespace {

TEST(Version, ParsesOnlyAWholeSemanticVersion) {
    for (const char* text : {"1.2.3", "v1.2.3", "1.2.3+build.5"})
        EXPECT_EQ(parse_version(text), (Version{1, 2, 3})) << text;
    EXPECT_EQ(parse_version("v4294967295.0.0-0a.1+b").value().to_string(), "4294967295.0.0-0a.1");
    for (const char* text :
         {"V1.2.3", "1.2", "01.2.3", "0.4.00", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3+a+b",
          " 1.2.3", "1.2.3\n", "4294967296.0.0", "1.2.3.4", "1.2.3-é"}) {
        EXPECT_FALSE(parse_version(text)) << text;
    }
}

TEST(Version, OrdersByNumbersAndThenByPreRelease) {
    const QStringList ascending{"0.9.9",         "1.0.0-99999999999999999999",
                                "1.0.0-Beta",    "1.0.0-alpha",
                                "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                "1.0.0-beta.2",  "1.0.0-beta.11",
                                "1.0.0-rc-1",    "1.0.0",
                                "1.9.0",         "1.10.0"};
    for (int i = 0; i < ascending.size(); ++i) {
        for (int j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(parse_version(ascending[i])->compare(*parse_version(ascending[j])), (i > j) - (i < j))
                << i << ' ' << j;
        }
    }
}

TEST(UpdateFeed, SaysWhatIsWrongWithADocument) {
    const QByteArray versions = R"("latest": "1.9.0", "minimum": "1.9.0")";
    const std::pair<QByteArray, QString> cases[] = {
        {"[]", "not an object"},
        {R"({"latest": 1})", "no latest version"},
        {R"({"latest": "1.9.0"})", "no minimum version"},
        {R"({"latest": "1.9.0", "minimum": "2.0.0"})", "minimum 2.0.0 is above latest 1.9.0"},
        {"{" + versions + R"(, "notes": []})", "notes aren't an object"},
        {"{" + versions + R"(, "notes": {"id": ""}})", "notes have no id"},
        {"{" + versions + R"(, "notes": {"id": "a"}})", "notes have no markdown"},
        {"{" + versions + R"(, "notes": {"id": "a", "markdown": ""}})", ""},
        {"{" + versions + R"(, "notes": null})", ""}};
    for (const auto& [document, message] : cases) {
        const UpdateFeedResult feed = parse_update_feed(document);
        EXPECT_EQ(feed ? QString() : feed.error().message, message);
    }
}

TEST(UpdateFeed, LiesBelowTheConfiguredAddress) {
    for (const char* base : {"https://h:8/a%20b?q=1", "https://h:8/a%20b/?q=1"}) {
        EXPECT_EQ(feed_url(QUrl(base)).toEncoded(), "https://h:8/a%20b/feed.json?q=1");
    }
    // Escapes that a decoded path can't show as they stand are kept, not escaped once more.
    EXPECT_EQ(feed_url(QUrl("https://h/100%25/a%2Fb")).toEncoded(), "https://h/100%25/a%2Fb/feed.json");
    EXPECT_TRUE(feed_url({}).isEmpty());
}

}  // namespace
}  // namespace halvorune::desktop::api
