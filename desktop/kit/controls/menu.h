// A pop-up of rows, and the button that opens one or is one of its rows. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QFrame>

#include <cstdint>

class QScrollArea;
class QVBoxLayout;

namespace halvorune::desktop::kit {

// Paints only a background and a chevron; its owner fills it through `row_layout`.
class MenuButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind : std::uint8_t { trigger = 0, row = 1 };

    explicit MenuButton(Kind kind, QWidget* parent = nullptr);

    // Its menu is showing.
    void set_open(bool open) { set_flag(open_, open); }
    // The row stands for the present choice.
    void set_selected(bool selected) { set_flag(selected_, selected); }
    // The trigger has a border at rest.
    void set_framed(bool framed) { set_flag(framed_, framed); }
    // It opens something, and says so with a chevron.
    void set_interactive(bool interactive);

    bool is_open() const { return open_; }
    bool is_selected() const { return selected_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent*) override { set_flag(hovered_, true); }
    void leaveEvent(QEvent*) override { set_flag(hovered_, false); }
    void focusInEvent(QFocusEvent* event) override;
    // A row also takes Enter, as rows of a menu do.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void set_flag(bool& flag, bool value);

    Kind kind_;
    bool focus_visible_ = false;
    bool hovered_ = false;
    bool open_ = false;
    bool interactive_ = false;
    bool selected_ = false;
    bool framed_ = false;
};

// Shown once: it deletes itself after it has closed, so hold it in a QPointer.
class Menu : public QFrame {
    Q_OBJECT

public:
    explicit Menu(int width, QWidget* parent = nullptr);

    void add_divider();
    void add_heading(const QString& text);
    MenuButton* add_item(const QString& text, const QString& object_name);
    // A scrolling area for the caller's own rows. Call `fit_height` after changing them.
    QVBoxLayout* add_rows(int max_height);
    QVBoxLayout* box() const { return box_; }

    void fit_height();
    // Right edges aligned, as far as the screen allows.
    void open_below(QWidget* anchor);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVBoxLayout* box_;
    QScrollArea* rows_ = nullptr;
    int max_rows_height_ = 0;
};

}  // namespace halvorune::desktop::kit
