// The update feed, and the versions that it and the user's own build name. Whatever the server sends, a
// document that is read names a minimum no higher than its latest and notes with an id, and each version
// reads back from its own text and orders one way only.
#include "desktop/api/update_feed.h"

#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"

namespace halvorune::desktop::api {
namespace {

void check_version(const Version& version) {
    test::require(parse_version(version.to_string()) == version);
    test::require(version.compare(version) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = test::bytes_of(data, size);
    if (const UpdateFeedResult feed = parse_update_feed(bytes)) {
        test::require(!feed->latest.is_below(feed->minimum));
        test::require(!feed->notes || !feed->notes->id.isEmpty());
        check_version(feed->latest);
        check_version(feed->minimum);
    } else {
        test::require(!feed.error().message.isEmpty());
    }

    const QList<QByteArray> texts = test::pieces_of(data, size, 2);
    const std::optional<Version> a = parse_version(QString::fromUtf8(texts[0]));
    const std::optional<Version> b = parse_version(QString::fromUtf8(texts[1]));
    if (a) check_version(*a);
    if (a && b) {
        test::require(a->compare(*b) == -b->compare(*a));
        test::require((a->compare(*b) == 0) == (*a == *b));
    }
    return 0;
}

}  // namespace halvorune::desktop::api
