// The program's only text editor. It filters what is typed, but leaves judging it to Form. UI thread only.
#pragma once

#include <QWidget>

#include "desktop/kit/forms/text_filter.h"
#include "desktop/kit/icons/icons.h"
#include "desktop/kit/text/label.h"

class QLineEdit;
class QPlainTextEdit;

namespace halvorune::desktop::kit {

class TextField : public QWidget {
    Q_OBJECT

public:
    enum class Size : std::uint8_t {
        medium = 0,
        small = 1,
        large = 2,
        extra_large = 3,
        headline = 4,
        code = 5
    };

    struct Options {
        QString placeholder;
        Size size = Size::large;
        int max_length = 0;          // 0: no limit.
        QRegularExpression allowed;  // Characters that don't match are dropped.
        bool single_line = true;     // Line breaks are not kept, and Return submits.
        bool breaks_to_spaces = false;
        bool counts_code_points = false;  // Else UTF-16 code units.
        bool counter = false;
        bool multi_line = false;  // An editor several lines high.
        int lines = 3;
        bool trim = true;
        bool password = false;  // Never trimmed.
        bool monospace = false;
        Icon leading_icon = Icon::none;
        bool clearable = false;
        bool amber = false;  // The look of a note.
    };

    explicit TextField(const Options& options, QWidget* parent = nullptr);
    explicit TextField(QWidget* parent = nullptr);
    ~TextField() override;

    QString text() const;
    QString raw_text() const;
    // Never emits `edited`.
    void set_text(const QString& text);
    QString normalise(const QString& text) const { return filter_.apply(text); }
    QString counter_text() const;

    QString error() const { return error_label_->full_text(); }
    void set_error(const QString& error);

    void set_placeholder(const QString& placeholder);
    void set_read_only(bool read_only);
    void set_monospace(bool monospace);
    void set_type_size(int height, int px);

    // Also the field's focus proxy.
    QWidget* editor() const;
    // Null when the field is multi-line.
    QLineEdit* line_edit() const { return line_edit_; }

signals:
    void edited(const QString& text);  // By the user; the raw text.
    void left();
    void submitted();
    void escaped();  // While this is connected, Escape goes no further.

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void make_line_edit();
    void make_text_edit();
    void add_clear_action();
    void restyle();
    void write(const QString& text, std::optional<int> cursor = std::nullopt);
    void on_text_changed();
    bool handle_key(int key);

    Options options_;
    TextFilter filter_;
    QLineEdit* line_edit_ = nullptr;
    QPlainTextEdit* text_edit_ = nullptr;
    Label* error_label_;
    Label* counter_label_;
    bool updating_ = false;  // The field itself is writing to the editor.
};

}  // namespace halvorune::desktop::kit
