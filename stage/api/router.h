// From an HTTP request to its operation: reads it, checks the caller and the inputs, and runs it. On the way
// it keeps the list of requests and plays the faults and delays that a test has ordered.
#pragma once

#include <QQueue>

#include <map>
#include <optional>

#include "stage/api/routes.h"
#include "stage/net/http_server.h"

namespace halvorune::stage {

class Router {
public:
    explicit Router(Service& service) : service_(service) {}

    void serve(const HttpRequest& request, Respond respond);
    // Runs an operation as the holder of `bearer`, unlisted and undisturbed.
    HttpResponse run_as(const QString& bearer, const Route& route, const QJsonObject& params,
                        const QJsonObject& body);

    void fail_next(const Route& route, const Fault& fault) { plans_[&route].faults.enqueue(fault); }
    void cancel_faults() {
        for (auto& [route, plan] : plans_) plan.faults.clear();
    }
    void hold_next(const Route& route) { ++plans_[&route].holds; }
    int held(const Route& route) { return static_cast<int>(plans_[&route].held.size()); }
    // The oldest held answer, or in its place the fault: the work was done, and the answer went astray.
    void release(const Route& route, const std::optional<Fault>& instead = std::nullopt);
    std::vector<ReceivedRequest>& requests() { return requests_; }

private:
    struct Plan {
        QQueue<Fault> faults;
        int holds = 0;
        QQueue<std::function<void(const std::optional<Fault>&)>> held;
    };

    void record(const Route& route, const Call& call, int status);

    Service& service_;
    std::map<const Route*, Plan> plans_;
    std::vector<ReceivedRequest> requests_;
};

}  // namespace halvorune::stage
