/*
 * Reads the list of organisations and keeps the last one that arrived. `reading_` exists exactly
 * while a read is in flight; on_answer() ends that read, then stores the list or starts the retry
 * timer, which leads back to read(). A failure keeps the earlier list, and `changed` follows a
 * failed answer as well as a good one.
 */
#include "desktop/shell/account/organisation_directory.h"

#include "desktop/api/labels.h"
#include "desktop/core/log_categories.h"

namespace halvorune::desktop::shell {

namespace {

QString audience_text(std::optional<int> count) {
    // No count gives no subtitle, which differs from a count of 0, shown as "No Viewers".
    if (!count) return {};
    return *count == 0 ? "No Viewers" : api::viewer_count_text(static_cast<std::size_t>(*count));
}

QList<Organisation> as_admin(const std::vector<api::ListedOrganisation>& listing) {
    QList<Organisation> organisations;
    for (const api::ListedOrganisation& listed : listing) {
        organisations.append({.id = listed.id,
                              .name = listed.name,
                              .role = api::Role::admin,
                              .subtitle = audience_text(listed.viewer_count)});
    }
    return organisations;
}

}  // namespace

OrganisationDirectory::OrganisationDirectory(api::ApiClient& client) : client_(client) {
    connect_single_shot(retry_timer_, this, &OrganisationDirectory::read);
}

void OrganisationDirectory::read() {
    // A call during a read is only noted, and on_answer() then reads once more. Three calls during
    // one read still cause a single further read.
    read_again_ = reading_.has_value();
    if (read_again_) return;
    retry_timer_.stop();
    api::while_alive(&reading_.emplace(), api::list_organisations(client_),
                     [this](const auto& answer) { on_answer(answer); });
}

void OrganisationDirectory::clear() {
    organisations_.reset();
    // Destroying the guard drops the answer in flight, so a late one cannot bring the list back.
    reading_.reset();
    read_again_ = false;
    retry_timer_.stop();
    retry_delay_.reset();
}

void OrganisationDirectory::on_answer(const api::Result<std::vector<api::ListedOrganisation>>& answer) {
    reading_.reset();
    if (answer) {
        organisations_ = as_admin(*answer);
        retry_delay_.reset();
    } else if (!read_again_) {
        qCInfo(log_account, "reading every Organisation failed (%s); trying again",
               qUtf8Printable(answer.error().code));
        retry_timer_.start(retry_delay_.next());
    }
    // Must follow the reset of `reading_`, or read() would only note the request again. This read
    // replaces the delayed retry, which is why a failure starts no timer when one is wanted.
    if (read_again_) read();
    emit changed();
}

}  // namespace halvorune::desktop::shell
