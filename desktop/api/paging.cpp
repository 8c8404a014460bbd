#include "desktop/api/paging.h"

#include <algorithm>

namespace halvorune::desktop::api {
namespace {

// One walk through a list, handed from each page's answer to the next.
struct PageWalk {
    ApiClient& client;
    QString operation;
    QJsonObject params;
    bool is_strict = false;  // A page without items is an error, not an empty page.
    std::function<bool()> is_wanted;
    std::function<void(const ApiResult& all, bool is_cut)> done;
    QJsonArray items;
    qsizetype bytes = 0;
    int pages = 0;
};

// Keeps what fits of a page, and says whether something was left out.
bool keep(PageWalk& walk, const QJsonArray& items) {
    const qsizetype taken = std::min(items_that_fit(items, walk.bytes), most_items - walk.items.size());
    for (qsizetype i = 0; i < taken; ++i) walk.items.append(items[i]);
    return taken < items.size();
}

void read_next_page(const std::shared_ptr<PageWalk>& walk) {
    walk->params["limit"] = page_size;
    transform(walk->client.call(walk->operation, walk->params, {}), [walk](const ApiResult& page) {
        if (!walk->is_wanted()) return;
        if (page.error) return walk->done(page, false);
        if (walk->is_strict && !page.value["items"].isArray())
            return walk->done({.status = page.status, .error = bad_response(page, "page of a list")}, false);

        const bool is_cut = keep(*walk, page.value["items"].toArray());
        const QString cursor = page.value["next_cursor"].toString();
        const bool goes_on = is_cut || !cursor.isEmpty();
        if (!goes_on || is_cut || walk->items.size() == most_items || ++walk->pages == most_pages)
            return walk->done({.status = page.status, .value = walk->items}, goes_on);
        walk->params["cursor"] = cursor;
        read_next_page(walk);
    });
}

}  // namespace

qsizetype held_bytes(const QJsonValue& value) {
    constexpr qsizetype per_value = 16;
    switch (value.type()) {
        case QJsonValue::String: return per_value + 2 * value.toString().size();
        case QJsonValue::Array: {
            qsizetype bytes = per_value;
            for (const QJsonValue element : value.toArray()) bytes += held_bytes(element);
            return bytes;
        }
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            qsizetype bytes = per_value;
            for (auto member = object.begin(); member != object.end(); ++member)
                bytes += per_value + 2 * member.key().size() + held_bytes(member.value());
            return bytes;
        }
        default: return per_value;
    }
}

qsizetype items_that_fit(const QJsonArray& items, qsizetype& held) {
    qsizetype count = 0;
    for (const QJsonValue item : items) {
        const qsizetype size = held_bytes(item);
        if (size > most_bytes - held) break;
        held += size;
        ++count;
    }
    return count;
}

void list_all(ApiClient& client, QObject* context, const QString& operation, const QJsonObject& params,
              std::function<void(ListResult)> done) {
    read_next_page(std::make_shared<PageWalk>(PageWalk{
        .client = client,
        .operation = operation,
        .params = params,
        .is_wanted = [context = QPointer<QObject>(context)] { return !context.isNull(); },
        .done =
            [done = std::move(done)](const ApiResult& all, bool is_cut) {
                done(all.error ? ListResult{.error = all.error}
                               : ListResult{.items = all.value.toArray(), .is_cut = is_cut});
            },
    }));
}

QFuture<ApiResult> read_whole_list(ApiClient& client, const QString& operation, const QJsonObject& params) {
    const Promise<ApiResult> promise;
    read_next_page(std::make_shared<PageWalk>(PageWalk{
        .client = client,
        .operation = operation,
        .params = params,
        .is_strict = true,
        .is_wanted = [] { return true; },
        .done =
            [promise](const ApiResult& all, bool is_cut) {
                const ApiError too_long{.status = all.status,
                                        .code = "too_many_pages",
                                        .message = "The list is too long to read"};
                promise.resolve(is_cut ? ApiResult{.status = all.status, .error = too_long} : all);
            },
    }));
    return promise.future();
}

}  // namespace halvorune::desktop::api
