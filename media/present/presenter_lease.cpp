#include "media/present/presenter_lease.h"

namespace halvorune::media {

PresenterLease::PresenterLease(Presenter& presenter, PresenterCallbacks callbacks) : presenter_(presenter) {
    const std::scoped_lock lock(presenter_.lease_mutex_);
    presenter_.lease_ = this;
    blank();
    presenter_.set_callbacks(std::move(callbacks));
}

PresenterLease::~PresenterLease() {
    const std::scoped_lock lock(presenter_.lease_mutex_);
    if (presenter_.lease_ != this) return;
    presenter_.lease_ = nullptr;
    blank();
    presenter_.set_callbacks({});
}

bool PresenterLease::held() const {
    const std::scoped_lock lock(presenter_.lease_mutex_);
    return presenter_.lease_ == this;
}

// The watermark goes first, so that no picture is ever drawn without it.
void PresenterLease::present(std::shared_ptr<const Picture> picture, Watermark watermark) {
    const std::scoped_lock lock(presenter_.lease_mutex_);
    if (presenter_.lease_ != this) return;
    presenter_.set_watermark(watermark);
    presenter_.set_state(PresenterState::live);
    presenter_.present(std::move(picture));
}

void PresenterLease::freeze() {
    const std::scoped_lock lock(presenter_.lease_mutex_);
    if (presenter_.lease_ == this) presenter_.set_state(PresenterState::frozen);
}

void PresenterLease::clear() {
    const std::scoped_lock lock(presenter_.lease_mutex_);
    if (presenter_.lease_ == this) blank();
}

void PresenterLease::blank() {
    presenter_.set_state(PresenterState::blank);
    presenter_.set_watermark({});
}

}  // namespace halvorune::media
