#include "desktop/screens/team/team_screen.h"

#include <QShowEvent>

#include <algorithm>
#include <utility>

#include "base/find.h"
#include "desktop/api/paging.h"
#include "desktop/api/typed_result.h"
#include "desktop/connection/session/local_session.h"
#include "desktop/core/launch_config.h"
#include "desktop/kit/forms/error_text.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/page.h"
#include "desktop/kit/text/format.h"
#include "desktop/screens/team/add_member_dialog.h"
#include "desktop/screens/team/member_table.h"

namespace halvorune::desktop::team {

using kit::named;

TeamScreen::TeamScreen(AppContext& context, Options options, QWidget* parent)
    : QWidget(parent),
      access_{context.api, context.config.organisation_id, std::move(options.on_forbidden)},
      session_(context.session),
      confirm_(std::move(options.confirm)),
      error_(named("error", new kit::InlineMessage)),
      page_(new kit::Page("Team", {})),
      table_(new MemberTable) {
    setObjectName("team_screen");
    auto* page = page_;
    kit::vbox(0, this)->addWidget(page);
    auto* add_button = named("add_member_button",
                             new kit::Button("+ Add team member", {.variant = kit::ButtonVariant::primary}));
    add_button->setToolTip("Add someone to the team by email, as a Member or an Admin");
    page->header()->add_action(add_button);
    page->add(error_);
    page->add(table_);

    connect(add_button, &kit::Button::clicked, this, &TeamScreen::open_add_member);
    connect(table_, &MemberTable::role_picked, this, &TeamScreen::pick_role);
    connect(&session_, &api::Session::changed, this, &TeamScreen::on_session_changed);
    reload();
}

void TeamScreen::reload() {
    if (!load_.begin()) return;
    const auto on_answer = [this, writes = writes_](const api::ListResult& list) {
        const bool outdated = writes != writes_;
        const bool again = load_.end() || outdated;
        if (list.error) {
            error_->show_error(kit::error_text(*list.error), [this] { reload(); });
            load_error_shown_ = true;
            access_.check_forbidden(*list.error);
        } else if (!outdated) {
            members_ = api::read_each(list.items, read_member);
            page_->header()->set_subtitle(
                list.is_cut ? kit::cut_list_text(std::ssize(members_), "Team members") : QString());
            loaded_ = true;
            if (std::exchange(load_error_shown_, false)) error_->clear();
            render_rows();
        }
        if (again) reload();
    };
    api::list_all(access_.client, this, "list_team", access_.params(), on_answer);
}

void TeamScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (loaded_ && !event->spontaneous()) reload();
}

void TeamScreen::on_session_changed() {
    const bool may_be_admin = session_.role_in(access_.organisation_id).value_or(Role::admin) == Role::admin;
    if (!session_.email().isEmpty() && may_be_admin) reload();
}

void TeamScreen::render_rows() {
    table_->set_members(members_, session_.email(), !changing_role_);
}

bool TeamScreen::is_me(const Member& member) const {
    return member.has_email(session_.email());
}

void TeamScreen::pick_role(const Member& member, Role role) {
    if (role == member.role || changing_role_ || !confirm_) return;
    const RoleQuestion question = role_question(member, role, is_me(member));
    confirm_(this, question.title, question.consequence, question.action,
             [this, id = member.id, role] { change_role(id, role); });
}

void TeamScreen::change_role(const QString& id, Role role) {
    // The team may have been read again while the question was open.
    const Member* member = find_by_id(members_, id);
    if (!member || member->role == role || changing_role_) return;
    changing_role_ = true;
    error_->clear();
    render_rows();
    api::call_api(
        access_.client, this, "change_team_member_role", access_.params({{"membership_id", id}}),
        {{"role", api::role_name(role)}},
        [this, mine = is_me(*member)](const api::ApiResult& result) { on_role_changed(result, mine); });
}

void TeamScreen::on_role_changed(const api::ApiResult& result, bool was_mine) {
    changing_role_ = false;
    if (result.error) {
        render_rows();  // The reload may fail as well, and must not leave the pills disabled.
        error_->show_error(kit::error_text(*result.error));
        load_error_shown_ = false;
        access_.check_forbidden(*result.error);
        return reload();
    }
    ++writes_;
    if (const std::optional<Member> changed = read_member(result.value)) {
        if (Member* member = find_by_id(members_, changed->id)) *member = *changed;
    }
    render_rows();
    if (was_mine && access_.on_forbidden) access_.on_forbidden();
}

void TeamScreen::open_add_member() {
    if (dialog_) return;
    dialog_ = new AddMemberDialog(access_, this);
    connect(dialog_, &AddMemberDialog::added, this, &TeamScreen::on_member_added);
    connect(dialog_, &AddMemberDialog::added, dialog_, &QDialog::accept);
    connect(dialog_, &QDialog::finished, this, [this, dialog = dialog_] {
        dialog->deleteLater();
        if (dialog_ == dialog) dialog_ = nullptr;
    });
    dialog_->open();
}

void TeamScreen::on_member_added(const QJsonValue& membership) {
    const std::optional<Member> member = read_member(membership);
    if (!member) return;
    ++writes_;
    if (!find_by_id(members_, member->id)) members_.push_back(*member);
    std::ranges::sort(members_, [](const Member& one, const Member& other) {
        return one.email.compare(other.email, Qt::CaseInsensitive) < 0;
    });
    render_rows();
}

QWidget* make_team_screen(AppContext& context, QWidget* parent) {
    const auto on_forbidden = [&session = context.session] { api::refresh_local_session(&session); };
    return new TeamScreen(context, {.confirm = kit::confirm, .on_forbidden = on_forbidden}, parent);
}

}  // namespace halvorune::desktop::team
