// From the JSON of an answer to a record. A reader is a function from a QJsonValue to an optional record.
#pragma once

#include <QJsonArray>

#include <type_traits>
#include <vector>

#include "desktop/api/api_error.h"
#include "desktop/api/futures.h"

namespace halvorune::desktop::api {

template <typename Reader>
using RecordOf = typename std::invoke_result_t<Reader, QJsonValue>::value_type;

// The call's own error, else the record, else "bad_response".
template <typename Reader>
Result<RecordOf<Reader>> read_as(const ApiResult& result, Reader read, const QString& type_name) {
    if (result.error) return *result.error;
    auto record = read(result.value);
    if (!record) return bad_response(result, type_name);
    return std::move(*record);
}

template <typename Reader>
QFuture<Result<RecordOf<Reader>>> read_as(QFuture<ApiResult> answer, Reader read, const QString& type_name) {
    return transform(std::move(answer),
                     [read, type_name](const ApiResult& result) { return read_as(result, read, type_name); });
}

// The reader of an array whose every item `read` accepts.
template <typename Reader>
auto list_of(Reader read) {
    return [read](const QJsonValue& json) -> std::optional<std::vector<RecordOf<Reader>>> {
        std::vector<RecordOf<Reader>> records;
        for (const QJsonValue item : json.toArray()) {
            auto record = read(item);
            if (!record) return std::nullopt;
            records.push_back(std::move(*record));
        }
        return records;
    };
}

// The items that `read` accepts, in their order.
template <typename Reader>
std::vector<RecordOf<Reader>> read_each(const QJsonArray& items, Reader read) {
    std::vector<RecordOf<Reader>> records;
    for (const QJsonValue item : items) {
        if (auto record = read(item)) records.push_back(std::move(*record));
    }
    return records;
}

// For an answer that says nothing beyond its success: true, or the call's error.
inline QFuture<Result<bool>> succeeded(QFuture<ApiResult> answer) {
    return transform(std::move(answer), [](const ApiResult& result) -> Result<bool> {
        if (result.error) return *result.error;
        return true;
    });
}

}  // namespace halvorune::desktop::api
