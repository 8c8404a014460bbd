#include "desktop/api/operations.h"

#include <gmock/gmock.h>

#include <deque>

#include "desktop/api/null_sign_in_service.h"
#include "desktop/api/paging.h"
#include "desktop/api/tickets.h"
#include "tests/support/json.h"
#include "tests/support/qt.h"

namespace halvorune::desktop::api {
namespace {

using test::json;

// Keeps every call until the test answers it.
class HeldClient final : public ApiClient {
public:
    QFuture<ApiResult> call(const QString&, const QJsonObject& params, const QJsonObject&) override {
        last_params = params;
        return held_.emplace_back().future();
    }
    bool is_idle() const override { return held_.empty(); }

    void answer(const ApiResult& result) {
        const Promise<ApiResult> oldest = held_.front();
        held_.pop_front();
        oldest.resolve(result);
    }

    void answer_page(const QJsonValue& item, const QString& next_cursor) {
        answer(
            {.status = 200, .value = QJsonObject{{"items", QJsonArray{item}}, {"next_cursor", next_cursor}}});
    }

    QJsonObject last_params;

private:
    std::deque<Promise<ApiResult>> held_;
};

const QJsonObject viewer = json(R"({"id": "MEMaaaaaaaaaaaaaaa", "email": "v@example.test",
                                    "watermark_code": "12345678", "status": "active"})");

TEST(WhileAlive, BothFormsDropTheResultOnceTheGuardIsGone) {
    for (const bool destroyed : {false, true}) {
        auto guard = std::make_unique<QObject>();
        const Promise<int> first;
        const Promise<int> second;
        int sum = 0;
        while_alive(guard.get(), first.future(), [&](int value) { sum += value; });
        second.future().then(QtFuture::Launch::Sync,
                             while_alive(guard.get(), [&](const int& value) { sum += value; }));
        if (destroyed) guard.reset();
        first.resolve(1);
        second.resolve(2);
        EXPECT_EQ(sum, destroyed ? 0 : 3);
    }
}

TEST(Retry, EachKindDrawsItsOwnLine) {
    const struct {
        ApiError error;
        std::array<bool, 3> by_kind;
    } cases[] = {
        {{0, "network"}, {true, true, true}},         {{0, "bad_call"}, {false, true, true}},
        {{429, "rate_limited"}, {true, false, true}}, {{500, "http_500"}, {true, true, true}},
        {{499, "http_499"}, {false, false, false}},
    };
    for (const auto& [error, by_kind] : cases) {
        for (std::uint8_t kind = 0; kind < 3; ++kind) {
            EXPECT_EQ(is_retryable(RetryKind{kind}, error), by_kind[kind]) << qPrintable(error.code) << +kind;
        }
    }
}

TEST(Paging, FollowsTheCursorAndDropsEverythingAfterAFailedPage) {
    HeldClient client;
    QObject context;
    std::optional<ListResult> list;
    const auto read = [&] {
        list_all(client, &context, "list_team", {{"a", 1}}, [&](ListResult r) { list = r; });
    };

    read();
    EXPECT_EQ(client.last_params, json(R"({"a": 1, "limit": 100})"));
    client.answer_page(1, "next");
    EXPECT_EQ(client.last_params, json(R"({"a": 1, "limit": 100, "cursor": "next"})"));
    client.answer_page(2, "");
    EXPECT_EQ(list->items, (QJsonArray{1, 2}));
    EXPECT_FALSE(list->is_cut);

    read();
    client.answer_page(1, "next");
    client.answer({.status = 503, .error = ApiError{503, "http_503"}});
    EXPECT_TRUE(list->items.isEmpty());
    EXPECT_EQ(list->error->status, 503);
}

TEST(Paging, StopsAskingWhenItsContextIsGone) {
    HeldClient client;
    auto context = std::make_unique<QObject>();
    list_all(client, context.get(), "list_team", {}, [](const ListResult&) { FAIL(); });
    context.reset();
    client.answer_page(1, "next");
    EXPECT_TRUE(client.is_idle());
}

QJsonArray copies(qsizetype count, const QJsonValue& item) {
    QJsonArray items;
    for (qsizetype i = 0; i < count; ++i) items.append(item);
    return items;
}

TEST(Paging, AnEndlessListIsCutAndTheViewersReadSoFarAreKept) {
    const QJsonArray crowd = copies(most_items + 1, viewer);
    QJsonObject huge = viewer;  // Two of them fit in what a list keeps.
    huge["email"] = QString(most_bytes / 5, 'x') + "@example.test";
    const struct {
        QJsonArray page;
        QString next_cursor;
        int pages;
        qsizetype items;
    } cases[] = {
        {{viewer}, "more", most_pages, most_pages},
        {crowd, "", 1, most_items},
        {crowd, "more", 1, most_items},
        {copies(page_size, viewer), "more", most_pages, most_items},
        {{huge}, "more", 3, 2},
        {copies(3, huge), "", 1, 2},
    };
    for (const auto& [page, next_cursor, pages, items] : cases) {
        HeldClient client;
        QObject context;
        ListResult cut;
        list_all(client, &context, "list_viewers", {}, [&](ListResult list) { cut = list; });
        std::optional<Result<ViewerList>> typed;
        list_viewers(client, &context, "ORG", [&](const Result<ViewerList>& list) { typed = list; });
        int asked = 0;
        for (; !client.is_idle(); ++asked)
            client.answer(
                {.status = 200, .value = QJsonObject{{"items", page}, {"next_cursor", next_cursor}}});

        EXPECT_EQ(asked, 2 * pages) << page.size();
        EXPECT_EQ(cut.items.size(), items) << page.size();
        EXPECT_FALSE(cut.error);
        EXPECT_TRUE(cut.is_cut) << "so that the screen can say so";
        ASSERT_TRUE(typed && *typed) << "the Viewers read so far are kept";
        EXPECT_EQ(std::ssize((*typed)->viewers), items);
        EXPECT_TRUE((*typed)->is_cut);
    }
}

TEST(Records, OneUnreadableViewerFailsTheList) {
    for (const auto& [key, value] : {std::pair{"id", "USRaaaaaaaaaaaaaaa"},
                                     {"id", "MEMaaaaaaaaaaaaaaa\n"},
                                     {"email", ""},
                                     {"watermark_code", "02345678"},
                                     {"status", "invited"}}) {
        QJsonObject broken = viewer;
        broken[key] = value;
        HeldClient client;
        QObject context;
        std::optional<Result<ViewerList>> list;
        list_viewers(client, &context, "ORG", [&](const Result<ViewerList>& read) { list = read; });
        client.answer_page(viewer, "next");
        client.answer_page(broken, "");
        ASSERT_TRUE(list);
        ASSERT_FALSE(*list) << value;
        EXPECT_EQ(list->error().code, "bad_response");
    }
}

TEST(Records, OnlyActiveMembershipsAndPlatformAdminsHaveRoles) {
    std::optional<Me> me = read_me(json(R"({
        "user": {"id": "USRaaaaaaaaaaaaaaa", "email": "a@example.test"},
        "memberships": [{"organisation_id": "ORGaaaaaaaaaaaaaaa", "role": "member", "status": "active"},
                        {"organisation_id": "ORGbbbbbbbbbbbbbbb", "role": "viewer", "status": "deactivated"},
                        {"organisation_id": "ORGccccccccccccccc", "role": "owner", "status": "active"}],
        "session": {"expires_at": "2026-12-12T23:00:00.000Z"}})"));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->expires_at, QDateTime({2026, 12, 12}, {23, 0}, Qt::UTC));
    EXPECT_EQ(me->role_in("ORGaaaaaaaaaaaaaaa"), Role::member);
    EXPECT_EQ(me->role_in("ORGbbbbbbbbbbbbbbb"), std::nullopt);
    EXPECT_TRUE(me->membership("ORGbbbbbbbbbbbbbbb"));
    EXPECT_EQ(me->role_in("ORGccccccccccccccc"), std::nullopt);

    me->is_platform_admin = true;
    EXPECT_EQ(me->role_in("ORGzzzzzzzzzzzzzzz"), Role::admin);
    EXPECT_EQ(me->role_in(""), std::nullopt);
}

TEST(Records, TicketBundlesAndKeysAreRefusedRatherThanTruncated) {
    const QJsonObject good = json(R"({
        "ticket_b64": "SFZUSw==", "stream_id": 4294967295, "relay": {"id": "r", "host": "::1", "port": 65535},
        "expires_at": "2026-12-12T23:00:00.000Z", "refresh_after": "2026-12-12T22:00:00.000Z",
        "key_id": 255, "key_b64": "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE="})");
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject changed = good;
        changed[key] = value;
        return changed;
    };
    ASSERT_TRUE(read_ticket_bundle(good));
    EXPECT_EQ(read_ticket_bundle(good)->stream_id, 4294967295U);
    EXPECT_EQ(read_ticket_bundle(good)->watermark_opacity, 0.15F);
    EXPECT_FALSE(read_ticket_bundle(with("stream_id", 4294967296.0)));
    EXPECT_FALSE(read_ticket_bundle(with("ticket_b64", "not base64!")));
    EXPECT_FALSE(read_ticket_bundle(with("relay", json(R"({"host": "::1", "port": 65536})"))));

    ASSERT_TRUE(read_stream_key(good));
    EXPECT_THAT(read_stream_key(good)->key.bytes, testing::Each(1));
    EXPECT_FALSE(read_stream_key(with("key_id", 0)));
    EXPECT_FALSE(read_stream_key(with("key_id", 256)));
    EXPECT_FALSE(read_stream_key(with("key_b64", "AQEB")));
}

TEST(NullSignInService, AnswersAtOnceThatItCannotSignIn) {
    EXPECT_EQ(NullSignInService().start("a@example.test").result().error().code, "no_pool");
}

}  // namespace
}  // namespace halvorune::desktop::api
