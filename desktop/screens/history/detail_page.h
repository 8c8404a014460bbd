// Everything that is known of one Broadcast. The page never changes: another is built in its place. UI thread
// only.
#pragma once

#include "desktop/kit/layout/page.h"
#include "desktop/screens/history/broadcast.h"

namespace halvorune::desktop::history {

class DetailPage : public kit::Page {
    Q_OBJECT

public:
    // A Broadcast that is still live has lasted until `now`.
    DetailPage(const Broadcast& broadcast, const QString& channel_name, const QString& error,
               const QDateTime& now);

signals:
    void back_requested();
};

}  // namespace halvorune::desktop::history
