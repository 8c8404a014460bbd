// A Channel's note to its Viewers, as it is shown and as it is edited. UI thread only.
#pragma once

#include <QFrame>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/forms/form_field.h"
#include "desktop/kit/messages/inline_message.h"

class QHBoxLayout;
class QVBoxLayout;

namespace halvorune::desktop::kit {

class NoteBanner : public QFrame {
    Q_OBJECT

public:
    explicit NoteBanner(QWidget* parent = nullptr);

    // An empty note hides the banner.
    void set_note(const QString& note);
    QString note() const { return note_->full_text(); }
    void set_kicker(const QString& text) { kicker_->set_text(text); }
    // A rounded box with the note beside the icon, instead of the full strip.
    void set_compact(bool compact);
    // The compact box in the strip's smaller type.
    void set_dense(bool dense);
    // Offers Edit and Remove, in the full strip only.
    void set_editable(bool editable);
    // Where a wrapped note would take too much height: one line, cut with an ellipsis, and then the whole
    // note in the tool tip.
    void set_one_line(bool one_line);
    // The height with the note on one line, whatever its length and whether it keeps to one line now.
    int one_line_height() const;

signals:
    void edit_clicked();
    void remove_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();
    void show_tool_tip();

    QVBoxLayout* column_;
    QHBoxLayout* row_;
    IconView* icon_;
    Label* kicker_;
    Label* note_;
    Button* edit_;
    Button* remove_;
    bool compact_ = false;
    bool dense_ = false;
    bool editable_ = false;
    bool one_line_ = false;
};

// Its owner binds `field`, `message` and `post_button` to a Form, and hides the editor when done.
class NoteEditor : public QFrame {
    Q_OBJECT

public:
    explicit NoteEditor(int max_length = 140, QWidget* parent = nullptr);

    // Prepares a new edit of the current note.
    void start(const QString& current);
    void update_count();
    QString text() const { return input_->text(); }

    TextField* input() const { return input_; }
    FormField* field() const { return field_; }
    InlineMessage* message() const { return message_; }
    Button* cancel_button() const { return cancel_; }
    Button* post_button() const { return post_; }

signals:
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLayout* make_header();
    QLayout* make_buttons();

    int max_length_;
    Label* count_;
    TextField* input_;
    FormField* field_;
    InlineMessage* message_;
    Button* cancel_;
    Button* post_;
};

}  // namespace halvorune::desktop::kit
