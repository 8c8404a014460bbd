// Reading a list that the service gives a page at a time. UI thread only.
#pragma once

#include <QJsonArray>

#include <functional>

#include "desktop/api/api_client.h"

namespace halvorune::desktop::api {

inline constexpr int page_size = 100;
inline constexpr int most_pages = 50;
// What `most_pages` hold when the service keeps to `page_size`. One that sends longer pages is cut here too.
inline constexpr int most_items = page_size * most_pages;
// What the items that a list keeps may take in memory, their texts reckoned in UTF-16: a few huge items
// are cut as a great many small ones are.
inline constexpr qsizetype most_bytes = qsizetype{64} << 20;

// About what `value` takes in memory once it is read into texts.
qsizetype held_bytes(const QJsonValue& value);
// How many of `items`, from the first, fit beside the `held` bytes that a list keeps already within
// `most_bytes`; `held` grows by what they take. For readers that walk the pages themselves.
qsizetype items_that_fit(const QJsonArray& items, qsizetype& held);

struct ListResult {
    QJsonArray items;  // Empty after an error.
    std::optional<ApiError> error;
    bool is_cut = false;  // The list goes on after `items`.
};

// Reads every page, and stops without an error after `most_pages`, `most_items` or `most_bytes`. When
// `context` is destroyed the reading stops and `done` isn't called.
void list_all(ApiClient& client, QObject* context, const QString& operation, const QJsonObject& params,
              std::function<void(ListResult)> done);

// The whole list or nothing: the result's value is the array of all items, and a list that goes on after
// `most_pages`, `most_items` or `most_bytes` fails with "too_many_pages"; a page without an array of items is
// a "bad_response".
QFuture<ApiResult> read_whole_list(ApiClient& client, const QString& operation, const QJsonObject& params);

}  // namespace halvorune::desktop::api
