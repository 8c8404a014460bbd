/*
 * Takes a request through route matching, reading, access checks and input checks to its
 * operation, and turns a thrown Refusal into an answer. `serve` looks up the Route's Plan first: a
 * queued fault is played in place of the operation, and a pending hold keeps the finished answer
 * back until `release`. `run_as` goes straight to the checks and touches neither the Plans nor the
 * list of requests.
 */
#include "stage/api/router.h"

#include <QJsonDocument>

#include "stage/model/tokens.h"

namespace halvorune::stage {
namespace {

const QString bearer_prefix = "Bearer ";

// In a form, unlike in a query, "+" is a space.
QJsonObject read_pairs(const QByteArray& encoded, Payload payload) {
    // Splits before it decodes, so an encoded "&" or "=" stays part of its value. "a=b=c" gives
    // "a" the value "b=c", a bare "flag" gets an empty value, and the last of a repeated name
    // wins.
    QJsonObject pairs;
    for (QByteArray pair : encoded.split('&')) {
        if (pair.isEmpty()) continue;
        // Done before the percent decoding, or a real plus sent as "%2B" would turn into a space
        // as well.
        if (payload == Payload::form) pair.replace('+', ' ');
        const qsizetype equals = pair.contains('=') ? pair.indexOf('=') : pair.size();
        pairs[QUrl::fromPercentEncoding(pair.first(equals))] =
            QUrl::fromPercentEncoding(pair.mid(equals + 1));
    }
    return pairs;
}

QJsonObject read_params(const HttpRequest& request, const QJsonObject& path_params) {
    QJsonObject params = read_pairs(request.url.query(QUrl::FullyEncoded).toUtf8(), Payload::json);
    // Path values go in last, so a query can't replace the id that the path names.
    for (const QString& name : path_params.keys()) params[name] = path_params[name];
    return params;
}

QJsonObject read_body(const HttpRequest& request, Payload payload) {
    if (payload == Payload::form) return read_pairs(request.body, payload);
    // Malformed JSON reads as an empty object here; `check_payload` refuses it later, once the
    // caller has been authorised. Raw bytes aren't parsed, and the operation finds them in the
    // request.
    return payload == Payload::json ? QJsonDocument::fromJson(request.body).object() : QJsonObject();
}

SignIn* presented_sign_in(const Call& call) {
    const QString header = call.request.headers.value("authorization");
    if (!header.startsWith(bearer_prefix)) return nullptr;
    return sign_in_of(call.store, header.sliced(bearer_prefix.size()));
}

// Fills in `sign_in` and `user`, which the role and platform admin checks rely on, so it has to
// run before them.
void authenticate(Call& call) {
    call.sign_in = presented_sign_in(call);
    if (!call.sign_in) throw Refusal{status::unauthorised, "unauthenticated", "Sign in first"};
    if (const QString reason = end_reason(*call.sign_in); !reason.isEmpty()) {
        throw Refusal{status::unauthorised, "session_ended", "This sign-in has ended", {{"reason", reason}}};
    }
    call.user = &call.store.users.at(call.sign_in->user_id);
}

void require_role(Call& call, Role least) {
    const std::optional<Role> role = call.store.role_in(*call.user, call.organisation_id());
    if (!role) throw Refusal::forbidden("You have no access to this Organisation");
    // Compares by rank, so a higher Role passes wherever a lower one is enough.
    if (*role < least) throw Refusal::forbidden("Your Role doesn't allow this");
    call.role = *role;
}

// `role` is set only for the viewer, member and admin levels. An operation open to anyone, to the
// signed in or to platform admins can't count on it.
void authorise(Call& call, Access access) {
    if (access != Access::anyone) authenticate(call);
    switch (access) {
        case Access::anyone:
        case Access::signed_in: break;
        case Access::viewer: require_role(call, Role::viewer); break;
        case Access::member: require_role(call, Role::member); break;
        case Access::admin: require_role(call, Role::admin); break;
        case Access::platform_admin:
            if (!call.user->is_platform_admin) throw Refusal::forbidden("Only a platform admin may do this");
            break;
    }
}

void check_payload(const HttpRequest& request, Payload payload) {
    // A request without a body needs no content type, which also lets through the calls made by
    // `run_as`.
    if (request.body.isEmpty() || payload == Payload::bytes) return;
    const bool is_json = payload == Payload::json;
    const QString type = is_json ? "application/json" : "application/x-www-form-urlencoded";
    // Compares only the start, so that "application/json; charset=utf-8" passes. Valid JSON that
    // isn't an object, such as a list, is refused.
    if (!request.headers.value("content-type").startsWith(type) ||
        (is_json && !QJsonDocument::fromJson(request.body).isObject())) {
        throw Refusal{status::bad_request, "bad_request", "The body must be " + type};
    }
}

// Refuses names that the Route doesn't list, but doesn't ask for missing ones; that is left to the
// operation. On a GET the inputs are query parameters and a body may hold no keys; on other
// methods they are body keys and the query may add none. So "?limit=5" suits list_channels but not
// go_live.
void check_inputs(const Call& call, const Route& route) {
    const bool reads = route.method == "GET";
    for (const QString& name : call.params.keys()) {
        const bool in_path = route.path.contains('{' + name + '}') || route.path.contains('{' + name + "*}");
        const bool known = in_path || (reads && route.inputs.contains(name));
        if (!known) throw Refusal::bad_parameter(name, "isn't a parameter of this operation");
    }
    for (const QString& key : call.body.keys()) {
        if (reads || !route.inputs.contains(key)) throw Refusal::bad_field(key, "isn't part of this request");
    }
}

HttpResponse run(const Route& route, Call& call) {
    // The order decides which refusal wins: a caller without access hears of that before anything
    // about the body or inputs. Only a Refusal is caught; other exceptions pass through.
    try {
        authorise(call, route.access);
        check_payload(call.request, route.payload);
        check_inputs(call, route);
        return route.operation(call);
    } catch (const Refusal& refusal) {
        return refusal.response();
    }
}

// Shapes the fault like a real refusal, then lets a raw body, if there is one, replace the JSON.
HttpResponse play(const Fault& fault, const Route& route) {
    Refusal refusal{fault.status, fault.code, fault.detail, fault.extra};
    if (route.payload == Payload::form) refusal.extra["error"] = fault.code;  // where OAuth clients look
    HttpResponse response = refusal.response();
    response.body = fault.raw_body.value_or(response.body);
    response.delivery = fault.delivery;
    return response;
}

}  // namespace

void Router::serve(const HttpRequest& request, Respond respond) {
    const std::optional<RouteMatch> match = match_route(request);
    if (!match) return respond(Refusal::not_found(request.method + ' ' + request.url.path()).response());

    const Route& route = match->route;
    Call call{service_, service_.store, request, read_params(request, match->path_params),
              read_body(request, route.payload)};
    // Plans are keyed by the Route's address, so a copied Route would have a Plan of its own. The
    // map keeps this reference valid even if other Plans are added meanwhile.
    Plan& plan = plans_[&route];
    // A queued fault is used up here and the operation doesn't run, so nothing it would do has
    // happened.
    const HttpResponse response =
        plan.faults.isEmpty() ? run(route, call) : play(plan.faults.dequeue(), route);
    // Listed before the answer goes out, so a held request already shows while its client waits.
    record(route, call, response.status);

    if (plan.holds == 0) return respond(response);
    --plan.holds;
    // The operation has run by now and only its answer waits. A fault given at release changes
    // what the client sees, not what was done.
    plan.held.enqueue([respond = std::move(respond), response, &route](const std::optional<Fault>& instead) {
        respond(instead ? play(*instead, route) : response);
    });
}

HttpResponse Router::run_as(const QString& bearer, const Route& route, const QJsonObject& params,
                            const QJsonObject& body) {
    // Carries no URL or raw body: the params and body come ready-made, but access and inputs are
    // checked as for any caller.
    const HttpRequest request{.method = route.method, .headers = {{"authorization", bearer_prefix + bearer}}};
    Call call{service_, service_.store, request, params, body};
    return run(route, call);
}

void Router::release(const Route& route, const std::optional<Fault>& instead) {
    if (held(route) == 0) qFatal("no answer of \"%s\" is held", qUtf8Printable(route.name));
    plans_[&route].held.dequeue()(instead);
}

void Router::record(const Route& route, const Call& call, int status) {
    if (!service_.settings.list_requests) return;
    // Looked up afresh, because a call answered by a fault was never authenticated and has no
    // `sign_in` set.
    const SignIn* sign_in = presented_sign_in(call);
    requests_.push_back({.operation = route.name,
                         .params = call.params,
                         .body = call.body,
                         .headers = call.request.headers,
                         .email = sign_in ? call.store.users.at(sign_in->user_id).email : QString(),
                         .status = status});
}

}  // namespace halvorune::stage
