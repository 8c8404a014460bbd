#include "desktop/connection/http/cookie_jar.h"

#include <QDateTime>
#include <QNetworkCookie>

#include <algorithm>
#include <map>
#include <utility>

namespace halvorune::desktop::api {
namespace {

qsizetype size_of(const QNetworkCookie& cookie) {
    return cookie.name().size() + cookie.value().size() + cookie.domain().toUtf8().size() +
           cookie.path().toUtf8().size();
}

// The domain without the dot that marks one open to its subdomains.
QString domain_of(const QNetworkCookie& cookie) {
    QString domain = cookie.domain();
    if (domain.startsWith('.')) domain.remove(0, 1);
    return domain;
}

// A cookie replaces another of the same name, domain and path. Qt's jar keeps a domain with a dot before
// it, whether or not the cookie named one.
QString identity(const QNetworkCookie& cookie) {
    return QString::fromUtf8(cookie.name()) + '\n' + domain_of(cookie) + '\n' + cookie.path();
}

}  // namespace

bool CookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    const bool secure = url.scheme() == u"https";
    QList<QNetworkCookie> taken;
    for (QNetworkCookie cookie : cookies) {
        cookie.normalize(url);  // The domain and path that it takes from the address, as Qt's jar does.
        if ((cookie.isSecure() && !secure) || size_of(cookie) > most_cookie_bytes) continue;
        taken.append(cookie);
    }
    if (taken.isEmpty() || !QNetworkCookieJar::setCookiesFromUrl(taken, url)) return false;
    for (const QNetworkCookie& cookie : taken) used_[identity(cookie)] = ++clock_;
    evict();
    return true;
}

QList<QNetworkCookie> CookieJar::cookiesForUrl(const QUrl& url) const {
    QList<QNetworkCookie> cookies = QNetworkCookieJar::cookiesForUrl(url);
    for (const QNetworkCookie& cookie : std::as_const(cookies)) used_[identity(cookie)] = ++clock_;
    return cookies;
}

void CookieJar::clear() {
    setAllCookies({});
    used_.clear();
}

void CookieJar::evict() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> cookies = allCookies();
    const qsizetype before = cookies.size();
    cookies.removeIf([&](const QNetworkCookie& cookie) {
        return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
    });
    std::map<QString, qsizetype> per_domain;
    for (const QNetworkCookie& cookie : cookies) ++per_domain[domain_of(cookie)];
    const bool crowded =
        std::ranges::any_of(per_domain, [](const auto& each) { return each.second > most_per_domain; });
    const auto used = [this](const QNetworkCookie& cookie) { return used_.value(identity(cookie)); };
    // What is known of cookies gone, which a server that sets and ends new ones would grow without end.
    const bool forgetting = used_.size() > 2 * cookies.size() + most_per_domain;
    if (!crowded && cookies.size() <= most_cookies && !forgetting) {
        if (cookies.size() != before) setAllCookies(cookies);
        return;
    }
    // The longest unused first.
    std::ranges::stable_sort(cookies, {}, used);
    cookies.removeIf([&](const QNetworkCookie& cookie) {
        qsizetype& count = per_domain[domain_of(cookie)];
        if (count <= most_per_domain) return false;
        --count;
        return true;
    });
    if (cookies.size() > most_cookies) cookies.remove(0, cookies.size() - most_cookies);
    QHash<QString, quint64> still_used;
    for (const QNetworkCookie& cookie : cookies) still_used.insert(identity(cookie), used(cookie));
    used_ = std::move(still_used);
    setAllCookies(cookies);
}

}  // namespace halvorune::desktop::api
