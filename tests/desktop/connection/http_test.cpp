/*
 * Drives the service's API client, the raw HTTP client under it, the sign-in clients and the
 * crash-dump transport against small servers on loopback, and checks both what goes over the wire
 * and what the caller gets back. A test first lines up the server's answers, which requests then
 * take in the order they come, so the number and order of the answers must match the calls that
 * follow. Refusals arrive as errors with a status, a code and a message; status 0 marks a failure
 * that no server answered for. Where time or memory matters, limits are chosen so that one bound
 * alone can end the call, and the error's code tells which one did. The operation table is checked
 * apart from any server, against a list written by hand.
 */
#include <gmock/gmock.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

#include "desktop/api/operations.h"
#include "desktop/connection/http/http_api_client.h"
#include "desktop/connection/http/http_client.h"
#include "desktop/connection/http/http_diagnostics_transport.h"
#include "desktop/connection/http/operation_table.h"
#include "desktop/connection/sign_in/cognito_user_pool.h"
#include "desktop/connection/sign_in/hosted_domain.h"
#include "tests/support/await.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/flooding_http_server.h"
#include "tests/support/json.h"
#include "tests/support/web_socket_server.h"
#include "tests/support/wine.h"

namespace halvorune::desktop::api {
namespace {

using test::await;
using test::json;

TEST(OperationTable, EveryOperationCanBeCalledWithTheParametersOfItsPath) {
    // The same count stands in the test below, so an operation that is added or removed has to
    // change both numbers as well as the handwritten list.
    ASSERT_EQ(operations().size(), 62U);
    for (const OperationSpec& spec : operations()) {
        QString path = QString::fromStdString(std::string(spec.path));
        QJsonObject params;
        // Collects the names between braces as parameters: "/v1/emails/{email_id}" gives
        // {"email_id": "x"}, and the request's path must then be "/v1/emails/x". Any word in
        // braces counts, so an operation with several placeholders gets a value for each of them.
        const QRegularExpression parameter(R"(\{(\w+)\})");
        for (const auto& match : parameter.globalMatch(path)) params[match.captured(1)] = "x";

        const auto request = make_request(QString::fromStdString(std::string(spec.name)), params, {});
        ASSERT_TRUE(request) << spec.name;
        // replace() changes `path` in place, which is harmless here because the placeholders were
        // read from it before and nothing uses it afterwards.
        EXPECT_EQ(request->path, path.replace(parameter, "x"));
    }
}

// Written out by hand, so that a slip in the table shows here instead of being copied into the expectation.
TEST(OperationTable, HoldsEveryOperationOfTheServicesApi) {
    using enum BodyRule;
    // The order of the rows is free, since each is looked up by its name. The order of
    // query_params is not: the lists are compared as vectors, so the names must stand as the table
    // has them, which is alphabetically.
    const struct {
        std::string_view name, method, path;
        BodyRule body;
        std::vector<std::string_view> query_params;
    } expected[] = {
        {"add_team_member", "POST", "/v1/organisations/{organisation_id}/team-members", always, {}},
        {"add_viewer", "POST", "/v1/organisations/{organisation_id}/viewers", always, {}},
        {"change_team_member_role",
         "POST",
         "/v1/organisations/{organisation_id}/team-members/{membership_id}/role",
         always,
         {}},
        {"clear_channel_note",
         "DELETE",
         "/v1/organisations/{organisation_id}/channels/{channel_id}/note",
         none,
         {}},
        {"clear_up_next_title",
         "DELETE",
         "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/up-next-title",
         none,
         {}},
        {"create_channel", "POST", "/v1/organisations/{organisation_id}/channels", always, {}},
        {"create_crash_report", "POST", "/v1/diagnostics/crash-reports", always, {}},
        {"create_organisation", "POST", "/v1/organisations", always, {}},
        {"deactivate_viewer",
         "POST",
         "/v1/organisations/{organisation_id}/viewers/{viewer_id}/deactivate",
         none,
         {}},
        {"end_uplink_session",
         "POST",
         "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/end",
         none,
         {}},
        {"find_viewer_by_watermark",
         "GET",
         "/v1/organisations/{organisation_id}/watermark-codes/{watermark_code}",
         none,
         {}},
        {"get_broadcast", "GET", "/v1/organisations/{organisation_id}/broadcasts/{broadcast_id}", none, {}},
        {"get_broadcast_media_key",
         "GET",
         "/v1/organisations/{organisation_id}/broadcasts/{broadcast_id}/media-key",
         none,
         {}},
        {"get_channel", "GET", "/v1/organisations/{organisation_id}/channels/{channel_id}", none, {}},
        {"get_crash_report", "GET", "/v1/diagnostics/crash-reports/{crash_report_id}", none, {}},
        {"get_email", "GET", "/v1/emails/{email_id}", none, {}},
        {"get_error_event", "GET", "/v1/diagnostics/errors/{error_event_id}", none, {}},
        {"get_log_upload", "GET", "/v1/diagnostics/logs/{log_upload_id}", none, {}},
        {"get_me", "GET", "/v1/me", none, {}},
        {"get_organisation", "GET", "/v1/organisations/{organisation_id}", none, {}},
        {"get_release_health", "GET", "/v1/support/release-health", none, {"from", "platform", "to"}},
        {"get_run_sheet",
         "GET",
         "/v1/organisations/{organisation_id}/channels/{channel_id}/run-sheet",
         none,
         {}},
        {"get_ticket_keys", "GET", "/v1/ticket-keys", none, {}},
        {"get_uplink_media_key",
         "GET",
         "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/media-key",
         none,
         {}},
        {"get_uplink_session",
         "GET",
         "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}",
         none,
         {}},
        {"get_versions", "GET", "/v1/versions", none, {}},
        {"get_viewer", "GET", "/v1/organisations/{organisation_id}/viewers/{viewer_id}", none, {}},
        {"get_watermark_opacity", "GET", "/v1/organisations/{organisation_id}/watermark-opacity", none, {}},
        {"go_live", "POST", "/v1/organisations/{organisation_id}/channels/{channel_id}/go-live", always, {}},
        {"grant_platform_admin", "POST", "/v1/platform-admins", always, {}},
        {"issue_preview_ticket",
         "POST",
         "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/preview-tickets",
         always,
         {}},
        {"issue_sender_ticket",
         "POST",
         "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/sender-tickets",
         optional,
         {}},
        {"issue_viewer_ticket",
         "POST",
         "/v1/organisations/{organisation_id}/broadcasts/{broadcast_id}/viewer-tickets",
         always,
         {}},
        {"list_audit_events",
         "GET",
         "/v1/organisations/{organisation_id}/audit-events",
         none,
         {"cursor", "limit"}},
        {"list_broadcasts",
         "GET",
         "/v1/organisations/{organisation_id}/broadcasts",
         none,
         {"channel_id", "cursor", "from", "limit", "state", "to"}},
        {"list_channels", "GET", "/v1/organisations/{organisation_id}/channels", none, {"cursor", "limit"}},
        {"list_crash_reports",
         "GET",
         "/v1/diagnostics/crash-reports",
         none,
         {"app_version", "cursor", "device_id", "from", "limit", "organisation_id", "platform", "signature",
          "to", "user_id"}},
        {"list_crash_signatures",
         "GET",
         "/v1/diagnostics/crash-signatures",
         none,
         {"app_version", "cursor", "from", "limit", "platform", "to"}},
        {"list_diagnostics",
         "GET",
         "/v1/diagnostics",
         none,
         {"cursor", "device_id", "from", "kind", "level", "limit", "organisation_id", "to", "user_id"}},
        {"list_emails",
         "GET",
         "/v1/emails",
         none,
         {"cursor", "from", "limit", "organisation_id", "recipient", "status", "template", "to", "user_id"}},
        {"list_organisations", "GET", "/v1/organisations", none, {"cursor", "limit"}},
        {"list_platform_admins", "GET", "/v1/platform-admins", none, {"cursor", "limit"}},
        {"list_platform_audit_events",
         "GET",
         "/v1/audit-events",
         none,
         {"action", "cursor", "from", "limit", "organisation", "q", "route", "to"}},
        {"list_relays", "GET", "/v1/relays", none, {"cursor", "limit"}},
        {"list_support_timeline",
         "GET",
         "/v1/support/timeline",
         none,
         {"app_version", "broadcast_id", "cursor", "device_id", "email", "from", "kind", "limit",
          "organisation_id", "os", "relay", "to", "user_id"}},
        {"list_team", "GET", "/v1/organisations/{organisation_id}/team-members", none, {"cursor", "limit"}},
        {"list_viewers",
         "GET",
         "/v1/organisations/{organisation_id}/viewers",
         none,
         {"cursor", "email", "limit", "status"}},
        {"reactivate_viewer",
         "POST",
         "/v1/organisations/{organisation_id}/viewers/{viewer_id}/reactivate",
         none,
         {}},
        {"register_device", "POST", "/v1/devices", always, {}},
        {"rename_broadcast",
         "POST",
         "/v1/organisations/{organisation_id}/broadcasts/{broadcast_id}/rename",
         always,
         {}},
        {"rename_channel",
         "POST",
         "/v1/organisations/{organisation_id}/channels/{channel_id}/rename",
         always,
         {}},
        {"resend_email", "POST", "/v1/emails/{email_id}/resend", none, {}},
        {"revoke_platform_admin", "DELETE", "/v1/platform-admins/{email}", none, {}},
        {"set_channel_note",
         "PUT",
         "/v1/organisations/{organisation_id}/channels/{channel_id}/note",
         always,
         {}},
        {"set_run_sheet",
         "PUT",
         "/v1/organisations/{organisation_id}/channels/{channel_id}/run-sheet",
         always,
         {}},
        {"set_up_next_title",
         "PUT",
         "/v1/organisations/{organisation_id}/uplink-sessions/{uplink_session_id}/up-next-title",
         always,
         {}},
        {"set_watermark_opacity", "PUT", "/v1/organisations/{organisation_id}/watermark-opacity", always, {}},
        {"sign_out", "POST", "/v1/me/sign-out", none, {}},
        {"sign_out_other_sessions", "POST", "/v1/me/sign-out-others", none, {}},
        {"start_uplink_session",
         "POST",
         "/v1/organisations/{organisation_id}/channels/{channel_id}/uplink-sessions",
         always,
         {}},
        {"stop_broadcast",
         "POST",
         "/v1/organisations/{organisation_id}/broadcasts/{broadcast_id}/stop",
         none,
         {}},
        {"submit_diagnostics", "POST", "/v1/diagnostics", always, {}},
    };
    ASSERT_EQ(std::size(expected), 62U);
    // Equal sizes close the gap that the loop leaves. It looks up the expected names alone, so an
    // operation that the table has beyond them would go unseen without this count.
    ASSERT_EQ(operations().size(), std::size(expected));
    for (const auto& [name, method, path, body, query_params] : expected) {
        const OperationSpec* spec = find_operation(name);
        ASSERT_TRUE(spec) << name;
        EXPECT_EQ(spec->method, method) << name;
        EXPECT_EQ(spec->path, path) << name;
        EXPECT_EQ(spec->body, body) << name;
        std::vector<std::string_view> accepted;
        for (const std::string_view key : spec->query_params) {
            // An empty key stands for no parameter, so a list padded with empty entries still
            // equals the shorter one written by hand, and one that holds nothing else equals {}.
            if (!key.empty()) accepted.push_back(key);
        }
        EXPECT_EQ(accepted, query_params) << name;
    }
}

// Gives a test a server of its own and an API client that points at it, both new for each test, so
// that queued answers, counted connections and a token never carry over from one test to the next.
class Http : public testing::Test {
protected:
    // Takes parameters and body as JSON text, to keep the tables of cases short, and waits for the
    // result. When it returns, the request has run its course, so server.requests can be looked at
    // straight away.
    ApiResult call(const QString& operation, const QByteArray& params = {}, const QByteArray& body = {}) {
        return await(client.call(operation, json(params), json(body)));
    }

    // Must stay above the client: members are built in this order, and the client's address needs
    // the port of a server that already exists. They go in reverse, so the client is gone before
    // its server.
    test::CannedHttpServer server;
    // The two slashes at the end are deliberate: the requests expected below start with
    // "/api/v1/", so the client has to join base and path with a single slash.
    HttpApiClient client{server.url("/api//"), "0.3.0"};
};

// Shows how values reach the wire. In a path, "a/b c?%41{x}" becomes "a%2Fb%20c%3F%2541%7Bx%7D":
// the slash can't open a new segment, and "%41" has its percent sign encoded instead of being
// taken for an "A". In a query the keys come out sorted, an empty string is sent as "cursor=", and
// a null is left out. With no body given, an operation that always takes one sends "{}", while one
// whose body is optional sends nothing.
TEST_F(Http, SendsWhatTheOperationTakesEncodedOnce) {
    const struct {
        const char *operation, *params, *body, *line, *sent_body;
    } cases[] = {
        {"get_me", "", "", "GET /api/v1/me", ""},
        {"get_channel", R"({"organisation_id": 42, "channel_id": "a/b c?%41{x}"})", "",
         "GET /api/v1/organisations/42/channels/a%2Fb%20c%3F%2541%7Bx%7D", ""},
        {"list_viewers", R"({"organisation_id": "O", "limit": 1.5, "email": "a+b&c=d@e", "cursor": "",
                             "status": null})",
         "", "GET /api/v1/organisations/O/viewers?cursor=&email=a%2Bb%26c%3Dd%40e&limit=1.5", ""},
        {"create_channel", R"({"organisation_id": "O"})", "", "POST /api/v1/organisations/O/channels", "{}"},
        {"issue_sender_ticket", R"({"organisation_id": "O", "uplink_session_id": "U"})", "",
         "POST /api/v1/organisations/O/uplink-sessions/U/sender-tickets", ""},
        {"issue_sender_ticket", R"({"organisation_id": "O", "uplink_session_id": "U"})", R"({"a": 1})",
         "POST /api/v1/organisations/O/uplink-sessions/U/sender-tickets", R"({"a":1})"},
        {"revoke_platform_admin", R"({"email": "a+b@c"})", "", "DELETE /api/v1/platform-admins/a%2Bb%40c",
         ""},
        {"get_channel", R"({"organisation_id": "O", "channel_id": "..e."})", "",
         "GET /api/v1/organisations/O/channels/..e.", ""},
    };
    for (const auto& [operation, params, body, line, sent_body] : cases) {
        // The result is ignored on purpose: what counts here is the request that the server saw,
        // not how its answer was read.
        call(operation, params, body);
        const auto& request = server.requests.back();
        EXPECT_STREQ(request.line.constData(), line);
        EXPECT_STREQ(request.body.constData(), sent_body);
        // The header has to come and go with the body: a request without a body must not announce
        // a type for it.
        EXPECT_EQ(request.headers.contains("content-type"), !request.body.isEmpty()) << line;
    }
}

// Calls that don't fit their operation fail on the spot. A path value of "." or ".." is refused
// because URL handling takes such a segment as a step within the path, which would lead to another
// address, whereas "..e." in the test above is an ordinary name. An unknown parameter is refused
// even when its value is null. The one named "%2" also shows that the message repeats a name
// literally, although it looks like a placeholder of QString::arg().
TEST_F(Http, RefusesACallThatDoesNotFitWithoutSendingIt) {
    const struct {
        const char *operation, *params, *body, *message;
    } cases[] = {
        {"Get_me", "", "", "No operation Get_me"},
        {"zzz", "", "", "No operation zzz"},
        {"sign_out", "", R"({"a": 1})", "sign_out takes no body"},
        {"get_email", "", "", "get_email needs the path parameter email_id"},
        {"get_email", R"({"email_id": ".."})", "", "get_email needs the path parameter email_id"},
        {"get_email", R"({"email_id": "."})", "", "get_email needs the path parameter email_id"},
        // Which would be sent as ".../channels//rename".
        {"rename_channel", R"({"organisation_id": "O", "channel_id": ".e"})", R"({"name": "N"})",
         "rename_channel needs the path parameter channel_id"},
        {"list_relays", R"({"%2": null})", "", "list_relays has no parameter %2"},
        {"list_relays", R"({"": 1})", "", "list_relays has no parameter "},
        {"list_relays", R"({"limit": []})", "", "list_relays: limit must be a string, number or boolean"},
    };
    for (const auto& [operation, params, body, message] : cases) {
        const auto future = client.call(operation, json(params), json(body));
        // Looked at before the event loop gets a turn: the future must be finished when call()
        // returns, and the refused call must not be counted as one under way.
        ASSERT_TRUE(future.isFinished() && client.is_idle()) << message;
        EXPECT_EQ(future.result().error, (ApiError{0, "bad_call", message})) << message;
    }
}

// Goes through the forms an answer can take, one queued answer to a call: a value, nothing,
// something that isn't JSON, an error without a body and one with every detail.
TEST_F(Http, ReadsAnswersAndTheServicesErrors) {
    server.answer(200, "[1]");
    EXPECT_EQ(call("get_me").value, QJsonArray{1});

    // A success whose body is blank is a success with a null value, not a parse failure.
    server.answer(200, " \r\n");
    const ApiResult empty = call("get_me");
    EXPECT_TRUE(empty.value.isNull() && !empty.error);

    server.answer(200, "<html>");
    EXPECT_EQ(call("get_me").error->code, "bad_response");

    // With nothing in the body to name the error, the code is made from the status, 500 giving
    // "http_500", the message stays empty, and the request's id is taken from the header.
    server.answer(500, "", "X-Request-Id: header\r\n");
    EXPECT_EQ(call("get_me").error, (ApiError{500, "http_500", "", "header"}));

    // Here both the body and the header carry a request id, and the body's wins. The header serves
    // only when the body has none, as in the case before.
    server.answer(429, R"({"code": "rate_limited", "title": "Slow", "request_id": "body", "reason": "r",
                           "retry_after_seconds": 30, "errors": [1]})",
                  "X-Request-Id: header\r\n");
    const ApiResult refused = call("get_me");
    EXPECT_EQ(refused.error, (ApiError{429, "rate_limited", "Slow", "body", "r", 30}));
    // A refused call still hands over the parsed body as its value, so a caller can reach details
    // that ApiError has no field for.
    EXPECT_EQ(refused.value["errors"], QJsonArray{1});
}

// Neither is the service's word: both are as likely a proxy's or a cut connection's doing.
TEST_F(Http, ASuccessThatWasCutOffOrAnAnswerThatIsNotHttpIsANetworkFailureForEveryClient) {
    CognitoUserPool pool(server.url("/"), "app");
    HostedDomain domain(server.url(), "app");
    // Both bodies hold complete JSON that reads like tokens, so a client that went by parsing
    // alone would report a success. What gives them away is the length in the first and, in the
    // second, the space before the header's colon, which HTTP/1.1 forbids.
    const std::function<void()> answers[] = {
        [&] { server.answer_cut_short(200, R"({"id_token": "t"} )"); },
        [&] { server.answer(200, R"({"id_token": "t"})", "Server : proxy\r\n"); },
    };
    for (const auto& answer : answers) {
        // Three copies, one for each of the three clients that are asked next.
        for (int i = 0; i < 3; ++i) answer();
        // The elements of a braced list are evaluated from left to right, so the three calls run
        // one after another and each takes one of the queued answers. value() throws if the API
        // call succeeded after all, which fails the test.
        for (const ApiError& error :
             {call("get_me").error.value(), await(pool.change_password("t", "a", "b")).error(),
              await(domain.refresh("r")).error()}) {
            // The index comes from the element's own address, so the loop variable has to stay a
            // reference; a copy would make the subtraction meaningless.
            EXPECT_EQ(error.code, "network") << "answer " << (&answer - answers);
            EXPECT_EQ(error.status, 0);
        }
    }
}

// A 307 asks for the same method and body to be sent again, so following one to another origin
// would hand over the token, the password or the refresh token. The callers cover a request with a
// bearer token, one with a password in its body, and both sign-in clients. Each must end with the
// 307 itself as its error.
TEST_F(Http, NoCredentialOrBodyFollowsARedirectToAnotherOrigin) {
    test::CannedHttpServer elsewhere;
    CognitoUserPool pool(server.url("/"), "app");
    HostedDomain domain(server.url(), "app");
    client.set_token("T");
    const std::function<std::optional<ApiError>()> callers[] = {
        [&] { return call("get_me").error; },
        [&] {
            return await(client.send({.path = "/_local/sign-in", .body = json(R"({"password": "p"})")}))
                .error;
        },
        [&] { return await(domain.refresh("R")).error(); },
        [&] { return await(pool.sign_in("a@b.c", "p")).error(); },
    };
    // Two spellings of the local host, both with the other server's port. A check that compared
    // host names alone could miss the change of port.
    for (const char* target : {"http://localhost:%1/x", "http://127.0.0.1:%1/x"}) {
        for (const auto& caller : callers) {
            const QByteArray location = QString(target).arg(elsewhere.url().port()).toUtf8();
            server.answer(307, "{}", "Location: " + location + "\r\n");
            const std::optional<ApiError> error = caller();
            ASSERT_TRUE(error) << location.constData() << " caller " << (&caller - callers);
            EXPECT_EQ(error->status, 307);
        }
    }
    EXPECT_THAT(elsewhere.requests, testing::IsEmpty());

    // A redirect that stays within the origin is followed, and the token goes along, as the
    // request's authorization header shows. The address is a relative one, resolved against that
    // of the request.
    server.answer(308, "", "Location: /api/v1/moved\r\n");
    server.answer(200, "[2]");
    EXPECT_EQ(call("get_me").value, QJsonArray{2});
    EXPECT_EQ(server.requests.back().line, "GET /api/v1/moved");
    EXPECT_EQ(server.requests.back().headers["authorization"], "Bearer T");
}

// Tests two bounds separately. With a minute to spare, the limit on the body's size has to end the
// call, as "bad_response"; with 300 ms and single bytes coming slowly, time has to end it, as
// "network". The codes differ, so a call ended by the wrong bound fails the test.
TEST_F(Http, AnEndlessOrDrippedBodyEndsAsAFailedCallWithinTheDeadline) {
    HostedDomain domain(server.url(), "app");
    // A deadline that a megabyte on loopback always beats, however slow the machine.
    AnswerLimits limits{.most_body_bytes = 1 << 20, .deadline_ms = 60'000};
    client.set_limits(limits);
    server.answer_without_end(QByteArray(64 * 1024, ' '));
    EXPECT_EQ(call("get_me").error->code, "bad_response");
    // One byte over the limit, 1,048,577 for a limit of 1,048,576, in an answer that does end: it
    // is refused for its size and not for being endless.
    server.answer(200, QByteArray(limits.most_body_bytes + 1, ' '));
    EXPECT_EQ(call("get_me").error->code, "bad_response");

    limits.deadline_ms = 300;
    client.set_limits(limits);
    domain.set_limits(limits);
    QElapsedTimer elapsed;
    elapsed.start();
    // The bytes keep coming, so a timer that starts afresh with each arrival would never run out.
    // The deadline has to cover the call as a whole.
    server.answer_without_end(" ", 20);
    EXPECT_EQ(call("get_me").error->code, "network");
    server.answer_without_end(" ", 20);
    EXPECT_EQ(await(domain.refresh("R")).error().code, "network");
    // Two calls of 300 ms each need about 600 ms; the rest is room for a slow machine.
    EXPECT_LT(elapsed.elapsed(), 5'000);
}

#ifdef __GLIBC__
// What the process holds on its heap, whether in pieces or in mapped blocks.
qint64 heap_bytes() {
    // glibc serves large blocks by mapping them, and those are counted in hblkhd, not in uordblks.
    // A body of some megabytes could go unnoticed if either were left out.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

// Eight refused answers of up to 4 MiB each would add up to about 32 MiB if they were kept. The
// growth must stay below 4 MiB, less than a single one at its limit, so it isn't enough to let go
// of them at the end of the test.
TEST_F(Http, ARefusedAnswerIsLetGoOfAsSoonAsTheCallEnds) {
    constexpr qint64 bound = 4 << 20;
    client.set_limits({.most_body_bytes = bound, .deadline_ms = 60'000});
    const qint64 before = heap_bytes();
    for (int run = 0; run < 8; ++run) {
        server.answer_without_end(QByteArray(64 * 1024, ' '));
        ASSERT_EQ(call("get_me").error->code, "bad_response");
    }
    ASSERT_TRUE(test::run_until([] { return true; }));  // The replies' deferred deletion.
    EXPECT_LT(heap_bytes() - before, bound);
}
#endif

// The reply's own buffer is not all: what the network thread reads ahead waits in the event queue, unseen.
TEST_F(Http, AFloodFasterThanTheClientReadsIsHeldOnlyUpToItsBound) {
    // Uses a server and a client of its own in place of the fixture's. The server counts the bytes
    // it sent, which takes in what the client's side has read but not yet handed over, something
    // that the client's own figures could miss.
    test::FloodingHttpServer flood;
    HttpApiClient flooded{flood.url("/api"), "0.3.0"};
    constexpr qint64 bound = 4 << 20;
    flooded.set_limits({.most_body_bytes = bound, .deadline_ms = 60'000});
    for (int run = 0; run < 7; ++run) {
        // The server's count runs on from call to call, so each run is measured by its difference.
        // A limit of 4 MiB allows 32 MiB to be sent, the excess being what fits into buffers on
        // the way; a client that read ahead without a bound would soon pass that.
        const qint64 before = flood.bytes_sent();
        EXPECT_EQ(await(flooded.call("get_me", {}, {})).error->code, "bad_response") << run;
        // Past the bound, only the sockets' buffers on the way.
        EXPECT_LT(flood.bytes_sent() - before, 8 * bound) << run;
    }
}

TEST_F(Http, AFloodBehindARedirectIsHeldToTheSameBound) {
    test::FloodingHttpServer flood;
    HttpApiClient flooded{flood.url("/moved"), "0.3.0"};
    constexpr qint64 bound = 4 << 20;
    flooded.set_limits({.most_body_bytes = bound, .deadline_ms = 60'000});
    for (int run = 0; run < 3; ++run) {
        const qint64 before = flood.bytes_sent();
        EXPECT_EQ(await(flooded.call("get_me", {}, {})).error->code, "bad_response") << run;
        // Measured over the whole call, with the allowance of a call that is not redirected: a
        // redirect must not start the counting afresh.
        EXPECT_LT(flood.bytes_sent() - before, 8 * bound) << run;
    }
}

// Follows the server's count of connections through the life of a kept one. Two calls share the
// first connection. The third finds it closed and is sent again on a second, and the fourth ends
// when its replacement closes too.
TEST_F(Http, AKeptConnectionCarriesTheNextCallAndOneClosedUnderItIsReplacedOnce) {
    server.answer_keeping(200, "[1]");
    server.answer_keeping(200, "[2]");
    EXPECT_EQ(call("get_me").value, QJsonArray{1});
    EXPECT_EQ(call("get_me").value, QJsonArray{2});
    EXPECT_EQ(server.connections, 1);

    // The server lets the kept connection go as the request comes: it goes again on a new one.
    server.answer_by_closing();
    server.answer_keeping(200, "[3]");
    EXPECT_EQ(call("get_me").value, QJsonArray{3});
    EXPECT_EQ(server.connections, 2);

    // Once only: a new connection that ends without a word is the answer.
    server.answer_by_closing();
    server.answer_by_closing();
    // Never fetched: it waits for a third attempt that must not come. If the client did try again,
    // the call would succeed with 4 and the check after it would fail.
    server.answer_keeping(200, "[4]");
    EXPECT_EQ(call("get_me").error->code, "network");
    EXPECT_EQ(server.connections, 3);
    // Two answered calls, then one request that met the close and its repeat, then two more that
    // both met a close: 2 + 2 + 2.
    EXPECT_EQ(server.requests.size(), 6U);
}

TEST_F(Http, ARedirectWithinTheOriginKeepsTheMethodAndBodyOnlyWhereItSaysSo) {
    // 301 and 302 turn only POST into GET (RFC 9110, section 15.4).
    for (const auto& [status, verb, line, body] : {std::tuple{303, "POST", "GET /api/to", ""},
                                                   {307, "POST", "POST /api/to", "{}"},
                                                   {302, "POST", "GET /api/to", ""},
                                                   {301, "PUT", "PUT /api/to", "{}"},
                                                   {302, "DELETE", "DELETE /api/to", "{}"}}) {
        SCOPED_TRACE(status);
        // Two answers for one call: the redirect, then the reply to the request that follows it.
        server.answer(status, "", "Location: /api/to\r\n");
        server.answer(200, "[1]");
        EXPECT_EQ(await(client.send({.verb = verb, .path = "/from", .body = QJsonObject{}})).value,
                  QJsonArray{1});
        // The last request is the one made after the redirect. For a POST answered by 303 it is a
        // GET with neither body nor content type; for a DELETE answered by 302 it is still a
        // DELETE with "{}".
        const test::CannedHttpServer::Request& followed = server.requests.back();
        EXPECT_EQ(followed.line, line);
        EXPECT_EQ(followed.body, body);
        EXPECT_EQ(followed.headers.contains("content-type"), !followed.body.isEmpty());
    }
}

// The certificate is judged before anything is sent. For the two that don't hold, it isn't enough
// that the call fails: the server must not have received a single byte of the request, since its
// path and headers could already give something away.
TEST(HttpOverTls, AnswersOnlyFromAServerWhoseCertificateHolds) {
    const test::TrustingTheTestAuthority trusting;
    const test::TestCertificates& certificates = test::test_certificates();
    const struct {
        const char* what;
        const test::TlsIdentity& identity;
        bool answers;
    } cases[] = {
        {"signed by the trusted authority", certificates.trusted, true},
        {"self-signed", certificates.self_signed, false},
        {"for another name", certificates.wrong_name, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        test::WebSocketServer server(QHostAddress::LocalHost, each.identity);
        // The WebSocket server stands in for an HTTPS one: the text that it sends as its handshake
        // is here a whole HTTP answer, with a length that matches "[1]".
        server.handshake = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n[1]";
        QUrl url = server.url("/secret");
        url.setScheme("https");
        HttpClient http;
        const Result<HttpAnswer> answer = await(http.send({.url = url}));
        EXPECT_EQ(static_cast<bool>(answer), each.answers);
        if (each.answers) {
            EXPECT_EQ(answer->body, "[1]");
            EXPECT_TRUE(server.request().startsWith("GET /secret HTTP/1.1\r\n"));
        } else {
            EXPECT_EQ(answer.error().code, "network");
            EXPECT_TRUE(server.request().isEmpty()) << "the request went out";
        }
    }
}

// A server may end TLS and then wait for the client to end it too before it closes the connection.
TEST(HttpOverTls, AServerThatEndsTlsEndsTheAnswerOrTheKeptConnectionAtOnce) {
    const test::TrustingTheTestAuthority trusting;
    test::WebSocketServer server(QHostAddress::LocalHost, test::test_certificates().trusted);
    QUrl url = server.url("/");
    url.setScheme("https");
    // One client for the entire test, because the connections that it keeps between calls are what
    // the later steps are about. A new client for each call would always open a new connection.
    HttpClient http;
    // Wine's Schannel, unlike Windows', tells nothing of the end of TLS (its DecryptMessage never gives
    // SEC_I_CONTEXT_EXPIRED): there the server closes the connection as well, and an answer that runs to
    // the close can't be told from one cut on its way.
    const auto end_tls = [&] {
        server.end_tls();
        if (test::under_wine()) server.finish();
    };

    // The end of an answer that runs to the end of the connection; without TLS's own end, anyone on the
    // way could have cut it there.
    server.handshake = "HTTP/1.1 200 OK\r\n\r\n[1]";
    for (const bool ends_tls : {true, false}) {
        SCOPED_TRACE(ends_tls ? "TLS ended" : "cut");
        const auto to_the_end = http.send({.url = url});
        // Waits until the request has arrived on a connection that is still open, so that what
        // comes next ends an answer under way and not a connection still being set up.
        ASSERT_TRUE(test::run_until([&] { return !server.request().isEmpty() && !server.ended(); }));
        ends_tls ? end_tls() : server.finish();
        const Result<HttpAnswer> answer = await(to_the_end);
        if (ends_tls && !test::under_wine()) {
            ASSERT_TRUE(answer) << answer.error().message.toStdString();
            EXPECT_EQ(answer->body, "[1]");
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().code, "network");
        }
    }

    // A kept connection whose TLS ended while it waited is not used again.
    server.handshake = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n[2]";
    ASSERT_TRUE(await(http.send({.url = url})));
    end_tls();
    // The client has to close its side without being asked for another call. Waiting for that here
    // also makes sure that the next call can't meet the old connection by chance.
    EXPECT_TRUE(test::run_until([&] { return server.ended(); })) << "the connection is still kept";
    EXPECT_TRUE(await(http.send({.url = url})));

    // One whose TLS ends as the request comes: the request goes again on a new connection.
    const auto next = http.send({.url = url});
    end_tls();
    const Result<HttpAnswer> again = await(next);
    ASSERT_TRUE(again) << again.error().message.toStdString();
    EXPECT_EQ(again->body, "[2]");
    // Two from the loop, whose answers each used up a connection; one for the first "[2]", whose
    // TLS then ended; one for the call after it; and one for the request that was sent again.
    EXPECT_EQ(server.connections(), 5);
}

// The storage is not the service: it gets the headers that came with the upload address and none
// that the API client adds to its own calls, the token above all. What it answers matters by
// status. The first answer is cut short, yet its 200 counts as stored.
TEST_F(Http, ACrashDumpIsPutWithOnlyItsOwnHeadersAndJudgedByItsStatus) {
    HttpDiagnosticsTransport transport(client);
    const CrashDumpUpload target{.upload = {.url = server.url("/dumps/1?sig=a"),
                                            .headers = {{"x-amz-meta", "1"}, {"Content-Type", "x/dump"}}}};
    server.answer_cut_short(200, "stored");
    server.answer(403, "<Error>" + QByteArray(600, 'x') + "</Error>");

    const ApiResult stored = await(transport.upload(target, "dump"));
    EXPECT_EQ(stored.status, 200);
    EXPECT_FALSE(stored.error);
    const ApiResult refused = await(transport.upload(target, "dump"));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->status, 403);
    EXPECT_EQ(refused.error->code, "upload_refused");
    // The message is the start of the storage's answer, cut at 500 characters: the 7 of "<Error>"
    // and 493 of the 600 that follow.
    EXPECT_EQ(refused.error->message, "<Error>" + QString(493, 'x'));

    const test::CannedHttpServer::Request& request = server.requests.front();
    EXPECT_EQ(request.line, "PUT /dumps/1?sig=a");
    EXPECT_EQ(request.body, "dump");
    EXPECT_EQ(request.headers.value("x-amz-meta"), "1");
    for (const char* added : {"accept", "authorization", "x-halvorune-client", "x-halvorune-device"})
        EXPECT_FALSE(request.headers.contains(added)) << added;
}

// An uplink of 32 kbit/s, as a busy mobile link gives, still gets the largest dump through.
TEST(HttpDiagnosticsTransport, GivesADumpTheTimeThatItsSizeNeedsOnASlowUplink) {
    constexpr qint64 largest_dump = 32 * 1024 * 1024;
    for (const qint64 bytes : {qint64{0}, qint64{64 * 1024}, largest_dump / 2, largest_dump}) {
        SCOPED_TRACE(bytes);
        // 32 kbit/s is 32 bits a millisecond, so the time is a quarter of the bytes in
        // milliseconds: 64 KiB take 16,384 ms, and 32 MiB take 8,388,608 ms, about 2 hours 20
        // minutes. For an empty dump it is 0, and the deadline must still be longer than that.
        const auto at_32_kbit = std::chrono::milliseconds(bytes * 8 / 32);
        const auto deadline = HttpDiagnosticsTransport::upload_deadline(bytes);
        EXPECT_GT(deadline, at_32_kbit);
        // And no more than a few minutes on top: a storage that drips its answer is not waited for all day.
        EXPECT_LE(deadline, at_32_kbit + std::chrono::minutes(10));
    }
}

// The storage's headers come from the service: none may add a line of its own to the request.
TEST_F(Http, AHeaderThatIsNotOneLineIsNeverSent) {
    HttpDiagnosticsTransport transport(client);
    // A line break in a value, with or without a carriage return, a zero byte, a break within the
    // name, and an empty name. The zero byte needs the explicit length, as the text would
    // otherwise end before it.
    const std::pair<QByteArray, QByteArray> headers[] = {{"x-amz-meta", "1\r\nX-Other: 2"},
                                                         {"x-amz-meta", "1\nX-Other: 2"},
                                                         {"x-amz-meta", QByteArray("1\0", 2)},
                                                         {"x-amz-meta: 1\r\nX-Other", "2"},
                                                         {"", "1"}};
    for (const auto& header : headers) {
        SCOPED_TRACE(header.first.constData());
        const CrashDumpUpload target{.upload = {.url = server.url("/dumps/1"), .headers = {header}}};
        const ApiResult result = await(transport.upload(target, "dump"));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, "bad_request");
    }
    // The refusal comes before any sending, so not even the request's first line may have reached
    // the server.
    EXPECT_THAT(server.requests, testing::IsEmpty());
}

// The signed headers and the dump belong to one origin. A redirect elsewhere ends the upload with
// the redirect's own status as the error, and the other server must see nothing.
TEST_F(Http, ACrashDumpAndItsHeadersStayWithTheOriginOfItsUploadAddress) {
    test::CannedHttpServer elsewhere;
    HttpDiagnosticsTransport transport(client);
    const CrashDumpUpload target{
        .upload = {.url = server.url("/dumps/1?sig=a"), .headers = {{"x-amz-signature", "s"}}}};
    for (const int status : {301, 307, 308}) {
        SCOPED_TRACE(status);
        server.answer(status, "", "Location: " + elsewhere.url("/stolen").toEncoded() + "\r\n");
        const ApiResult moved = await(transport.upload(target, "dump"));
        ASSERT_TRUE(moved.error);
        EXPECT_EQ(moved.error->status, status);
    }
    EXPECT_THAT(elsewhere.requests, testing::IsEmpty());

    // Within the origin, a 307 sends the dump again in full, as a PUT. The new address is taken as
    // given: the query of the old one, "?sig=a", is not carried over.
    server.answer(307, "", "Location: /dumps/2\r\n");
    server.answer(200, "");
    EXPECT_FALSE(await(transport.upload(target, "dump")).error);
    EXPECT_EQ(server.requests.back().line, "PUT /dumps/2");
    EXPECT_EQ(server.requests.back().body, "dump");
}

// The status has already settled the matter, so the upload must finish while the storage is still
// sending. Waiting for the end of the answer would turn a stored dump into a failed one.
TEST_F(Http, AStoragesEndlessAnswerToADumpIsReadOnlyAsFarAsItMatters) {
    HttpDiagnosticsTransport transport(client);
    const CrashDumpUpload target{.upload = {.url = server.url("/dumps/1")}};
    server.answer_without_end(QByteArray(64 * 1024, 'x'));
    const ApiResult stored = await(transport.upload(target, "dump"));
    EXPECT_EQ(stored.status, 200);
    EXPECT_FALSE(stored.error);
}

// A 401 is news about the session only if it concerns the token that the client holds at that
// moment. The first four refusals don't count: a request without a token, one with a bearer of its
// own, and two during which the token was set anew. The fifth, sent with the token still held, is
// the one reported.
TEST_F(Http, ReportsARefusalOnlyOfTheTokenThatItStillHolds) {
    const QSignalSpy unauthorised(&client, &HttpApiClient::unauthorised);
    // Queues the 401 and sends without waiting, which lets a test change the token while the
    // request is on its way.
    const auto refused = [&](const ApiRequest& request) {
        server.answer(401, "");
        return client.send(request);
    };
    const auto sent_bearer = [&] { return server.requests.back().headers.value("authorization"); };
    client.set_token("held");

    await(refused({.path = "/a"}));
    EXPECT_EQ(sent_bearer(), "");
    await(refused({.path = "/a", .authenticated = true, .bearer = "other"}));
    EXPECT_EQ(sent_bearer(), "Bearer other");

    const auto overtaken = refused({.path = "/a", .authenticated = true});
    // The same text again, yet it counts as a new token: the client can't decide by comparing the
    // strings, or this refusal would be reported.
    client.set_token("held");
    await(overtaken);
    // Sets the token at the last moment, in the continuation that receives the refused result. The
    // client has to look at its token after that and not before, or it would report a token that
    // its owner has just replaced.
    await(transform(refused({.path = "/a", .authenticated = true}), [&](const ApiResult&) {
        client.set_token("held");
        return true;
    }));
    EXPECT_EQ(unauthorised.count(), 0);

    await(refused({.path = "/a", .authenticated = true}));
    EXPECT_EQ(sent_bearer(), "Bearer held");
    EXPECT_EQ(unauthorised.count(), 1);
}

// The client is busy from the moment of the call, before the event loop has run, and idle once
// both futures are finished. Neither call is awaited by itself, so the two overlap.
TEST_F(Http, IsIdleOnlyWhenEveryRequestHasBeenAnswered) {
    const auto first = client.call("get_me", {}, {});
    const auto second = client.call("get_me", {}, {});
    EXPECT_FALSE(client.is_idle());
    ASSERT_TRUE(test::run_until([&] { return client.is_idle(); }));
    EXPECT_TRUE(first.isFinished() && second.isFinished());
}

// The calls of a screen that has gone, or whose futures their taker has cancelled, are let go of at once:
// those still queued are never sent, and those sent and not yet answered give their connections up, so that
// another screen's call goes at once.
TEST_F(Http, CallsThatNobodyWaitsForLeaveTheQueueAndTheirConnections) {
    for (const bool screen_goes : {true, false}) {
        SCOPED_TRACE(screen_goes ? "the screen goes" : "the futures are cancelled");
        test::CannedHttpServer slow;
        // Far longer than the 5 s that the last call gets below. If an abandoned call kept its
        // connection until its answer came, the new one would run out of time.
        slow.answer_delay_ms = 30'000;
        slow.answer_always("/api/other", 200, "{}");
        HttpApiClient api{slow.url("/api"), "0.3.0"};
        auto screen = std::make_unique<QObject>();
        std::vector<QFuture<Result<Me>>> calls;
        bool answered = false;
        for (int i = 0; i < 30; ++i) {
            // The futures stay in this vector in both rounds. When the screen goes, it is
            // therefore the screen's end that releases the calls and not the loss of the last
            // future.
            calls.push_back(get_me(api));
            while_alive(screen.get(), calls.back(), [&](const Result<Me>&) { answered = true; });
        }
        // Six of the 30 calls are sent at once and the other 24 wait in the client's queue, so
        // both kinds are there when the screen goes or the futures are cancelled.
        ASSERT_TRUE(test::run_until([&] { return slow.requests.size() == 6; }));
        if (screen_goes) {
            screen.reset();
        } else {
            for (auto& each : calls) each.cancel();
        }
        api.set_limits({.deadline_ms = 5'000});
        const ApiResult other = await(api.send({.verb = "GET", .path = "/other"}));
        EXPECT_FALSE(other.error) << other.error->message.toStdString();
        // The six that were out and the new one. A greater number would mean that some of the 24
        // queued calls were sent although nobody wanted them.
        EXPECT_EQ(slow.requests.size(), std::size_t{7});
        EXPECT_TRUE(api.is_idle());
        EXPECT_FALSE(answered);
    }
}

// A hostile server's answers to a screen that has gone hold nothing for long: neither memory nor a
// connection, whether they never end, dribble, never begin, or close at once.
TEST_F(Http, AnswersThatNobodyWaitsForHoldNothingWhateverTheServerDoes) {
    using Answer = std::function<void(test::CannedHttpServer&)>;
    // One way for a server to misbehave. `begins` tells whether its answers bring any bytes, and
    // so whether the test can wait for the client to hold some before the screen goes.
    struct Hostile {
        const char* what;
        Answer answer;
        bool begins;  // The screen goes once the answers hold bytes.
    };
    const Hostile servers[] = {
        {"never ends", [](auto& server) { server.answer_without_end(QByteArray(64 * 1024, 'x')); }, true},
        {"dribbles", [](auto& server) { server.answer_without_end("x", 200); }, true},
        {"never begins", [](auto& server) { server.answer_delay_ms = 60'000; }, false},
        {"closes at once", [](auto& server) { server.answer_by_closing(); }, false},
    };
    for (const auto& [what, answer, begins] : servers) {
        SCOPED_TRACE(what);
        test::CannedHttpServer hostile;
        // One answer for each of the ten calls below, so that none of them meets a server that
        // behaves. For the one that only delays, setting the same value again changes nothing.
        for (int i = 0; i < 10; ++i) answer(hostile);
        HttpApiClient api{hostile.url("/api"), "0.3.0"};
        // 1 GiB and two minutes, far beyond what the test should need: neither limit may be what
        // ends the calls, or the test would pass without the screen's going having done anything.
        api.set_limits({.most_body_bytes = 1 << 30, .deadline_ms = 120'000});
        auto screen = std::make_unique<QObject>();
        for (int i = 0; i < 10; ++i) while_alive(screen.get(), get_me(api), [](const Result<Me>&) {});
        // Lets the screen go only once six connections were made and, where bytes are to come,
        // some are held. Earlier, there might be nothing to release and the checks after it would
        // prove little.
        ASSERT_TRUE(test::run_until(
            [&] { return hostile.connections >= 6 && (!begins || HttpClient::answer_bytes_held() > 0); }));
        screen.reset();
        // Asks both sides: the client has no call left and holds no bytes, and the server sees its
        // connections closed. The server learns of a close a little later, hence the waiting.
        // answer_bytes_held() belongs to the class and not to one client, so another client's
        // unread answer would count here too.
        EXPECT_TRUE(test::run_until([&] {
            return api.is_idle() && hostile.open_connections() == 0 && HttpClient::answer_bytes_held() == 0;
        })) << hostile.open_connections()
            << " open, " << HttpClient::answer_bytes_held() << " bytes";
        // At most one connection for each call: a new connection that closes without an answer is
        // not tried again, as the test of kept connections shows.
        EXPECT_LE(hostile.connections, 10);
    }
}

TEST_F(Http, CognitoIsAskedForAPasswordSignInAndItsTokensAreRead) {
    CognitoUserPool pool(server.url("/"), "app");
    server.answer(200, R"({"AuthenticationResult": {"IdToken": "id", "AccessToken": "access",
                                                    "RefreshToken": "refresh", "ExpiresIn": 86400}})");
    const Result<Tokens> tokens = await(pool.sign_in("a@example.test", "secret"));

    const auto& request = server.requests.back();
    EXPECT_EQ(request.headers["x-amz-target"], "AWSCognitoIdentityProviderService.InitiateAuth");
    EXPECT_EQ(request.headers["content-type"], "application/x-amz-json-1.1");
    // Compared as parsed JSON, so neither the order of the keys nor the spacing matters.
    EXPECT_EQ(json(request.body), json(R"({"AuthFlow": "USER_AUTH", "ClientId": "app", "AuthParameters":
        {"USERNAME": "a@example.test", "PREFERRED_CHALLENGE": "PASSWORD", "PASSWORD": "secret"}})"));
    ASSERT_TRUE(tokens);
    // Three checks in one: a token that was missing or had landed in another's field would change
    // the joined text.
    EXPECT_EQ(tokens->id_token + tokens->access_token + tokens->refresh_token, "idaccessrefresh");
    // Cognito gives a lifetime in seconds, and the client turns it into a moment in time. The
    // minute of tolerance covers the time between reading the answer and this line.
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(tokens->expires_at), 86400, 60);

    EXPECT_TRUE(await(pool.change_password("access", "old", "new")));
    EXPECT_EQ(server.requests.back().headers["x-amz-target"],
              "AWSCognitoIdentityProviderService.ChangePassword");
    EXPECT_EQ(json(server.requests.back().body),
              json(R"({"AccessToken": "access", "PreviousPassword": "old", "ProposedPassword": "new"})"));
}

// The type's last part, after any "#", decides: "com.aws#NotAuthorizedException" becomes
// "wrong_password", a type that isn't known passes through under its own name, and one with
// nothing after the "#" becomes "cognito_error". The text is accepted under "Message" as well as
// "message". A challenge comes with status 200, yet it is an error here, as it brings no tokens.
TEST_F(Http, CognitosRefusalsBecomeTheProgramsOwnCodes) {
    CognitoUserPool pool(server.url("/"), "app");
    const struct {
        const char* body;
        ApiError error;
    } cases[] = {
        {R"({"__type": "com.aws#NotAuthorizedException", "Message": "No"})", {400, "wrong_password", "No"}},
        {R"({"__type": "InvalidPasswordException", "message": "Short"})", {400, "weak_password", "Short"}},
        {R"({"__type": "NewException"})", {400, "NewException"}},
        {R"({"__type": "com.aws#"})", {400, "cognito_error"}},
        {R"({"ChallengeName": "SMS_MFA"})", {200, "bad_response", "Challenge SMS_MFA"}},
    };
    for (const auto& [body, error] : cases) {
        // The expected error's status is also the one that the server sends, so the table needs no
        // column of its own for it.
        server.answer(error.status, body);
        EXPECT_EQ(await(pool.sign_in("a", "b")).error(), error) << body;
    }

    EXPECT_EQ(cognito_endpoint("eu-west-2"), QUrl("https://cognito-idp.eu-west-2.amazonaws.com/"));
    EXPECT_TRUE(cognito_endpoint("example.test/").isEmpty());

    // The password goes nowhere else, and the member learns that it is this copy that can't sign in.
    const std::size_t asked = server.requests.size();
    // An empty endpoint must be noticed before anything is sent, both for signing in and for
    // changing a password, since each carries a password in its body.
    CognitoUserPool misconfigured(cognito_endpoint("example.test/"), "app");
    EXPECT_EQ(await(misconfigured.sign_in("a", "b")).error().code, "no_pool");
    EXPECT_EQ(await(misconfigured.change_password("access", "old", "new")).error().code, "no_pool");
    EXPECT_EQ(server.requests.size(), asked);
}

// In a form a bare "+" reads as a space, so a refresh token with one must be sent as "%2B" or it
// would arrive changed: "a+b/c=" goes out as "a%2Bb%2Fc%3D". The base address ends in a slash
// here, and the request's path must still have a single one before "oauth2".
TEST_F(Http, TheHostedDomainEncodesItsFormsAndReadsItsErrors) {
    HostedDomain domain(server.url("/auth/"), "app");
    server.answer(400, R"({"error": "invalid_grant", "error_description": "Revoked"})");
    EXPECT_EQ(await(domain.refresh("a+b/c=")).error(), (ApiError{400, "invalid_grant", "Revoked"}));
    EXPECT_EQ(server.requests.back().line, "POST /auth/oauth2/token");
    EXPECT_EQ(server.requests.back().body,
              "grant_type=refresh_token&client_id=app&refresh_token=a%2Bb%2Fc%3D");

    // The address offered as a login hint needs the same care in the query of a URL, where a plus
    // sign left as it is may be read as a space.
    EXPECT_THAT(domain.authorize_url("r", "c", "s", "a+b@c").toEncoded().toStdString(),
                testing::EndsWith("&state=s&login_hint=a%2Bb%40c"));
}

}  // namespace
}  // namespace halvorune::desktop::api
