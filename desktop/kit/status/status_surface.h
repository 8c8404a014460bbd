// The full-screen status view of a stream. Every size in it follows its width. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/layout/flow.h"
#include "desktop/kit/status/big_status.h"
#include "desktop/kit/status/metric.h"
#include "desktop/kit/style/tones.h"
#include "desktop/kit/video/video_frame.h"

namespace halvorune::desktop::kit {

class TextField;

class StatusSurface : public QWidget {
    Q_OBJECT

public:
    explicit StatusSurface(QWidget* parent = nullptr);

    void set_tone(StatusTone tone);
    StatusTone tone() const { return tone_; }
    void set_heading(const QString& eyebrow, const QString& title);
    void set_sub(const QString& text);
    void set_note(const QString& text);
    BigStatus* big_status() const { return big_status_; }
    VideoFrame* preview() const { return preview_; }

    // Always makes new widgets, so call it only when the labels change.
    std::vector<Metric*> set_metrics(const QStringList& labels);
    const std::vector<Metric*>& metrics() const { return metrics_; }
    Button* add_action(const QString& text, bool emphasised);
    // Above the note, and below what was added before.
    void add_to_body(QWidget* widget);

    // Calls the hook with the surface's width: now, and at every resize.
    void track_width(std::function<void(int)> hook);
    // These make the caller's widget follow the width, for as long as it exists.
    void fit_field_label(Label* label);
    void fit_go_live(Button* button);
    void fit_title_field(TextField* field);

protected:
    // A widget of the body that shows or hides changes what fits.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Action {
        Button* button;
        bool emphasised;
    };

    QLayout* make_header();
    QLayout* make_body();
    QLayout* make_bottom_row();
    void apply_colours();
    void refit();
    void fit_status(int width);
    void fit_rest(int width);
    bool too_high() const;
    void set_bottom_shown(bool shown);
    void refit_soon();

    StatusTone tone_ = StatusTone::ready;
    Label* eyebrow_;
    Label* title_;
    BigStatus* big_status_;
    Label* sub_;
    Label* note_;
    VideoFrame* preview_;
    QHBoxLayout* actions_row_;
    QVBoxLayout* body_;
    // Wraps onto a second line rather than run into the preview.
    Flow* metrics_row_;
    QHBoxLayout* bottom_row_;
    std::vector<Metric*> metrics_;
    std::vector<Action> actions_;
    std::vector<QPointer<Label>> fitted_labels_;
    std::vector<std::function<void(int)>> width_hooks_;
    bool refit_pending_ = false;
};

// The fixed look of a secondary action beside the go-live button.
void fit_stop_button(Button* button);

}  // namespace halvorune::desktop::kit
