// Edits a Channel's run sheet, one title to a line, under what the Channel has shown today and what it
// shows now. Its owner loads and saves. UI thread only.
#pragma once

#include <QStringList>

#include "desktop/kit/forms/text_field.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/messages/dialog.h"
#include "desktop/screens/control/channels/channel_info.h"

namespace halvorune::desktop::control {

// The lines that are not blank, trimmed.
QStringList split_titles(const QString& text);

class RunSheetDialog : public kit::Dialog {
    Q_OBJECT

public:
    RunSheetDialog(const ChannelInfo& channel, QWidget* parent);

    // Until then nothing can be typed or saved: saving would erase a run sheet that nobody has seen.
    void set_titles(const QStringList& titles);
    void set_done(const QStringList& titles);

    const QString& channel_id() const { return channel_id_; }
    QStringList titles() const { return split_titles(editor_->raw_text()); }

    // Does nothing during a save, whose answer would be lost with the dialog.
    void reject() override;

private:
    QString channel_id_;
    kit::Stack* done_;
    QList<QWidget*> done_titles_;
    kit::TextField* editor_;
};

}  // namespace halvorune::desktop::control
