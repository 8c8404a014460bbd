// A platform admin's list of every organisation. It is read until a read succeeds, one read at a time.
// UI thread only.
#pragma once

#include <optional>
#include <vector>

#include "desktop/api/operations.h"
#include "desktop/core/timing.h"
#include "desktop/shell/account/account.h"

namespace halvorune::desktop::shell {

class OrganisationDirectory : public QObject {
    Q_OBJECT

public:
    explicit OrganisationDirectory(api::ApiClient& client);

    // Nothing before the first successful read.
    const std::optional<QList<Organisation>>& organisations() const { return organisations_; }

    void read();
    // Forgets the list, and any answer that is still on its way.
    void clear();

signals:
    void changed();

private:
    void on_answer(const api::Result<std::vector<api::ListedOrganisation>>& answer);

    api::ApiClient& client_;
    std::optional<QList<Organisation>> organisations_;
    std::optional<QObject> reading_;  // Guards the answer of the read in flight.
    bool read_again_ = false;
    Backoff retry_delay_{std::chrono::seconds(1), std::chrono::seconds(30)};
    QTimer retry_timer_;
};

}  // namespace halvorune::desktop::shell
