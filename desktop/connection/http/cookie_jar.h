// The cookies that a client was given, kept in memory within the bounds that browsers keep (RFC 6265
// §6.1): 50 a domain, 3,000 in all, 4,096 bytes each. Past a bound, what goes first is what RFC 6265 §5.3
// names: the expired, then the cookies of a domain that holds more than its share, then any, the one used
// longest ago first. A cookie marked Secure that came over plain HTTP is ignored (RFC 6265bis), as anyone
// on the way could have set it. Domains, paths and expiry are Qt's jar's. UI thread only.
#pragma once

#include <QHash>
#include <QNetworkCookieJar>

namespace halvorune::desktop::api {

class CookieJar final : public QNetworkCookieJar {
public:
    static constexpr qsizetype most_per_domain = 50;
    static constexpr qsizetype most_cookies = 3000;
    static constexpr qsizetype most_cookie_bytes = 4096;  // Of its name, value and attributes.

    using QNetworkCookieJar::QNetworkCookieJar;

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;
    // Counts as a use of each.
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;

    void clear();

private:
    void evict();

    mutable QHash<QString, quint64> used_;  // When each was last set or sent, by its identity.
    mutable quint64 clock_ = 0;
};

}  // namespace halvorune::desktop::api
