// The editor that stands in for a Channel's name in its table row. UI thread only.
#pragma once

#include "desktop/api/organisation_access.h"
#include "desktop/kit/forms/form.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/screens/channels/channel_row.h"

namespace halvorune::desktop::channels {

class RenameCell : public kit::Stack {
    Q_OBJECT

public:
    RenameCell(const api::OrganisationAccess& access, const ChannelRow& row, const QString& draft);

    QString draft() const { return name_->raw_text(); }
    bool is_saving() const { return form_->is_saving(); }
    bool has_focus() const { return name_->editor()->hasFocus(); }
    // With the cursor at the end of the text.
    void take_focus();

signals:
    void renamed(const QJsonValue& channel);
    // Never while saving.
    void cancelled();

private:
    void connect_form(const api::OrganisationAccess& access, const QString& channel_id);
    void cancel();

    kit::TextField* name_;
    kit::Button* cancel_;
    kit::Label* error_;
    kit::Form* form_;
};

}  // namespace halvorune::desktop::channels
