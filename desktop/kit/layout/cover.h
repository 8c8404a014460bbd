// Keeps one widget laid over the whole of another. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

namespace halvorune::desktop::kit {

// Makes `cover` a child of `target`, and lives as long as `cover`.
class Cover : public QObject {
    Q_OBJECT

public:
    Cover(QWidget* cover, QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QWidget* cover_;
    QPointer<QWidget> target_;
};

inline Cover* overlay(QWidget* cover, QWidget* target) {
    return new Cover(cover, target);
}

}  // namespace halvorune::desktop::kit
