// The look and behaviour that every dialog shares, and the ready-made confirmation. UI thread only.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/kit/text/label.h"

class QVBoxLayout;

namespace halvorune::desktop::kit {

class Form;

class Dialog : public QDialog {
    Q_OBJECT

public:
    Dialog(const QString& title, const QString& submit_text, QWidget* parent = nullptr,
           ButtonVariant submit_variant = ButtonVariant::primary);
    ~Dialog() override;

    void set_subtitle(const QString& text) { subtitle_->set_text_or_hide(text); }
    // An empty text hides the error line.
    void show_error(const QString& text) { error_->set_text_or_hide(text); }
    void set_busy(bool busy, const QString& busy_text = {});
    // When off, there is no Cancel, and Escape and closing do nothing.
    void set_dismissable(bool dismissable);
    // When on, the dialog is modal and dims its parent's window.
    void set_blocking(bool blocking);
    // The form then drives the submit button, and shows its failures in the strip that this returns.
    InlineMessage* attach_form(Form* form, const QString& busy_text);

    QVBoxLayout* body() const { return body_; }
    Button* cancel_button() const { return cancel_; }
    Button* submit_button() const { return submit_; }

    void reject() override;
    void setVisible(bool visible) override;

signals:
    void submitted();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLayout* make_header(const QString& title);
    QLayout* make_buttons();
    QRect room() const;
    void fit();
    // In the middle of the parent's window, or of the screen when there is no parent.
    void centre();
    void drop_scrim();

    QVBoxLayout* column_;
    Label* subtitle_;
    QVBoxLayout* body_;
    Label* error_;
    InlineMessage* form_message_ = nullptr;
    Button* cancel_;
    Button* submit_;
    QPointer<QWidget> host_;  // The parent's window, while the dialog is shown.
    QPointer<QWidget> scrim_;
    bool dismissable_ = true;
    bool blocking_ = true;
};

// A question and its consequence. Return presses Cancel, never the action.
class ConfirmDialog : public Dialog {
    Q_OBJECT

public:
    ConfirmDialog(const QString& title, const QString& consequence, const QString& action,
                  QWidget* parent = nullptr);

    // When on, the action only emits `submitted`, and the owner closes the dialog once the work is done.
    void set_keep_open(bool keep_open) { keep_open_ = keep_open; }

private:
    bool keep_open_ = false;
};

// Returns at once; `on_confirm` runs later, if the user takes the action. The dialog deletes itself.
ConfirmDialog* confirm(QWidget* parent, const QString& title, const QString& consequence,
                       const QString& action, std::function<void()> on_confirm);

// How a screen is given `confirm`.
using ConfirmFactory = std::function<void(QWidget* parent, const QString& title, const QString& consequence,
                                          const QString& action, std::function<void()> on_confirm)>;

}  // namespace halvorune::desktop::kit
