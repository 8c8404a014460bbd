#include "desktop/shell/workspace/workspace.h"

#include <cmath>

#include "desktop/core/log_categories.h"
#include "desktop/core/timing.h"
#include "desktop/services/status_file.h"
#include "desktop/shell/workspace/organisation_rules.h"
#include "platform/drawing_surface.h"

namespace halvorune::desktop::shell {

Workspace::Workspace(const AppContext& app, Account& account, ScreenTable table, QWidget* page_parent)
    : launch_config_(app.config),
      config_(app.config),
      context_{app.api, app.push, app.session, app.media, app.tickets, config_, app.status, app.viewers},
      account_(account),
      table_(table),
      page_(new MainPage(context_, account, table, page_parent)),
      visit_(app.config, [this](const QString& key) { return show_screen(key); }) {
    connect(page_->sidebar, &Sidebar::selected, this, [this](const QString& key) { show_screen(key); });
    connect(page_->screens, &ScreenStack::access_refused, this, &Workspace::on_access_refused);
    connect(&refusal_, &AccessRefusal::lapsed, this, &Workspace::follow_account);
    connect_single_shot(device_loss_, this, [] {
        qCInfo(log_shell, "autopilot: losing the drawing device");
        platform::simulate_device_loss();
    });
    publish_status();
}

// The screens hold the context by reference, so they go before it.
Workspace::~Workspace() {
    page_->screens->drop_screens();
}

void Workspace::open() {
    const QStringList preferred{launch_config_.organisation_id, remembered_organisation(config_.profile)};
    enter_organisation(choose_organisation(account_.organisations(), preferred), {});
    visit_.start();
    if (const auto after_s = launch_config_.autopilot.lose_device_after_s) {
        constexpr double longest_ms = std::numeric_limits<int>::max();
        device_loss_.start(std::chrono::milliseconds(std::llround(std::min(*after_s * 1000, longest_ms))));
    }
}

void Workspace::close() {
    visit_.stop();
    device_loss_.stop();
    refusal_.reset();
    page_->top_bar->close_menus();
    drop_screens();
    deactivated_.reset();
    organisation_ = {};
    role_.reset();
    publish_status();
}

void Workspace::follow_account() {
    if (!is_open()) return;
    // The account now explains the refusal, and will also tell when it is over.
    if (refusal_.is_pending() && !account_grants_access()) refusal_.reset();

    apply_organisation();
    apply_deactivation();
    if (!current_key_.isEmpty() && !allowed_screens(role_).contains(current_key_)) show_default_screen();
    page_->screens->keep_only(allowed_screens(role_));
    publish_status();
}

bool Workspace::show_screen(const QString& key) {
    if (!role_ || !allowed_screens(role_).contains(key)) return false;

    const bool leaves_live_work = is_live_work_screen(current_key_) && !is_live_work_screen(key);
    if (leaves_live_work && is_cap_near(account_.signed_in_until()) && leave_warnings().isEmpty()) {
        emit renewal_due();
        return false;
    }

    const bool resumes = deactivated_ && deactivated_->key == key;
    page_->screens->show_screen(key, resumes ? deactivated_->value : QVariant());
    current_key_ = key;
    page_->mark_screen(key);
    publish_status();
    return true;
}

void Workspace::show_default_screen() {
    show_screen(default_screen(role_, launch_config_, table_));
}

bool Workspace::can_switch_to(const QString& id) const {
    return is_open() && id != organisation_.id && find_organisation(account_.organisations(), id);
}

void Workspace::switch_organisation(const QString& id) {
    if (!can_switch_to(id)) return;
    const QString previous_screen = current_key_;
    drop_screens();
    deactivated_.reset();
    refusal_.cancel();
    remember_organisation(config_.profile, id);
    enter_organisation(id, previous_screen);
}

void Workspace::enter_organisation(const QString& id, const QString& wanted_screen) {
    organisation_ = {.id = id};
    config_.organisation_id = id;
    apply_organisation();
    emit organisation_changed(id);
    apply_deactivation();
    if (!show_screen(wanted_screen)) show_default_screen();
    publish_status();
}

void Workspace::apply_organisation() {
    organisation_ = find_organisation(account_.organisations(), organisation_.id).value_or(organisation_);
    role_ = is_deactivated_here() ? std::nullopt : std::optional(organisation_.role);
    page_->show_organisation(organisation_, role_);
}

void Workspace::apply_deactivation() {
    if (is_deactivated_here() == deactivated_.has_value()) return;
    if (!deactivated_) {
        qCInfo(log_shell, "deactivated in %s: every screen stops", qUtf8Printable(organisation_.id));
        visit_.stop();
        deactivated_ = {current_key_, page_->screens->resume_value(current_key_)};
        drop_screens();
        page_->show_deactivated();
    } else {
        qCInfo(log_shell, "active in %s again: back to its screens", qUtf8Printable(organisation_.id));
        if (!show_screen(deactivated_->key)) show_default_screen();
        deactivated_.reset();
    }
}

void Workspace::on_access_refused(const QString& organisation_id) {
    if (organisation_id != organisation_.id) return;
    const std::chrono::milliseconds delay = refusal_.begin(std::chrono::steady_clock::now());
    qCInfo(log_shell, "access to %s refused: Deactivated for at least %lld ms while the API is asked",
           qUtf8Printable(organisation_id), static_cast<long long>(delay.count()));
    account_.refresh();
    follow_account();
}

void Workspace::drop_screens() {
    page_->screens->drop_screens();
    current_key_.clear();
    page_->mark_screen({});
}

void Workspace::publish_status() {
    StatusFile& status = context_.status;
    status.set_organisation_id(is_open() ? organisation_.id : launch_config_.organisation_id);
    status.set_role(role_);
    status.set_screen(deactivated_ ? "deactivated" : current_key_);
}

bool Workspace::account_grants_access() const {
    const auto record = find_organisation(account_.organisations(), organisation_.id);
    return record && !record->deactivated;
}

}  // namespace halvorune::desktop::shell
