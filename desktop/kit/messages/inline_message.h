// Toned texts inside a page, a form or a dialog. UI thread only.
#pragma once

#include <QFrame>

#include <functional>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/style/tones.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

// A strip that is visible exactly while it has a text.
class InlineMessage : public QFrame {
    Q_OBJECT

public:
    explicit InlineMessage(QWidget* parent = nullptr);

    void show_message(const QString& text, MessageTone tone);
    // In the danger tone, and with "Try again" when there is a `retry`. An empty text hides the strip.
    void show_error(const QString& text, std::function<void()> retry = {});
    void clear() { show_message({}, tone_); }
    QString text() const { return label_->full_text(); }
    MessageTone tone() const { return tone_; }

    // An empty label hides the button. Clearing the message is the callback's business.
    void set_action(const QString& label, std::function<void()> callback);
    void set_dismiss(const QString& label, std::function<void()> callback);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Link {
        const char* name;
        LinkTone tone;
        Button* button = nullptr;  // Made when first needed.
        std::function<void()> callback;
    };

    void set_link(Link& link, const QString& label, std::function<void()> callback);

    Label* label_;
    Link action_{"message_action", LinkTone::cyan};
    Link dismiss_{"message_dismiss", LinkTone::muted};
    MessageTone tone_ = MessageTone::danger;
};

// A small note after an icon.
class Hint : public QWidget {
    Q_OBJECT

public:
    Hint(const QString& text, Icon icon, MessageTone tone, QWidget* parent = nullptr);

    Label* label() const { return label_; }

private:
    Label* label_;
};

}  // namespace halvorune::desktop::kit
