// The right to put pictures on a presenter. The newest lease holds it, and an older one falls silent: a tile
// that changes stream is briefly claimed by two engines, and the one that leaves must not disturb the other.
// Any thread may use a lease.
#pragma once

#include "media/present/presenter.h"

namespace halvorune::media {

class PresenterLease {
public:
    // Starts blank.
    explicit PresenterLease(Presenter& presenter, PresenterCallbacks callbacks = {});
    // Leaves the presenter blank, with none of the callbacks running.
    ~PresenterLease();
    PresenterLease(const PresenterLease&) = delete;
    PresenterLease& operator=(const PresenterLease&) = delete;

    const Presenter& presenter() const { return presenter_; }
    bool held() const;

    // Shows the picture as live, under the watermark.
    void present(std::shared_ptr<const Picture> picture, Watermark watermark = {});
    void freeze();
    // Takes the picture and the watermark away.
    void clear();

private:
    void blank();

    Presenter& presenter_;
};

}  // namespace halvorune::media
