#include "desktop/api/paging.h"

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
    int pages = 0;
};

void read_next_page(const std::shared_ptr<PageWalk>& walk) {
    walk->params["limit"] = page_size;
    transform(walk->client.call(walk->operation, walk->params, {}), [walk](const ApiResult& page) {
        if (!walk->is_wanted()) return;
        if (page.error) return walk->done(page, false);
        if (walk->is_strict && !page.value["items"].isArray())
            return walk->done({.status = page.status, .error = bad_response(page, "page of a list")}, false);

        const QJsonArray items = page.value["items"].toArray();
        const qsizetype room = most_items - walk->items.size();
        for (qsizetype i = 0; i < std::min(room, items.size()); ++i) walk->items.append(items[i]);
        const QString cursor = page.value["next_cursor"].toString();
        const bool goes_on = !cursor.isEmpty() || items.size() > room;
        if (!goes_on || items.size() >= room || ++walk->pages == most_pages)
            return walk->done({.status = page.status, .value = walk->items}, goes_on);
        walk->params["cursor"] = cursor;
        read_next_page(walk);
    });
}

}  // namespace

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
