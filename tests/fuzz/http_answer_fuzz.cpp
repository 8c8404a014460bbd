// The reader of HTTP answers, over anything at all. Whatever comes, it takes no more than it is given, keeps
// no more body than its bound, stops once it has an outcome, and reads the same however the bytes are cut.
#include <algorithm>

#include "desktop/connection/http/http_message.h"
#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"

namespace halvorune::desktop::api {
namespace {

struct Read {
    AnswerReader::Outcome outcome;
    int status;
    QByteArray body;
    bool keeps;
    qsizetype taken = 0;
};

// In pieces of `piece` bytes, the first shorter by `offset`, as the network might cut them.
Read read(QByteArrayView bytes, AnswerReader::Limits limits, qsizetype piece, qsizetype offset) {
    AnswerReader reader(limits);
    qsizetype taken = 0;
    for (qsizetype at = 0, size = std::max<qsizetype>(1, piece - offset); at < bytes.size();
         at += size, size = piece) {
        const QByteArrayView slice = bytes.sliced(at, std::min(size, bytes.size() - at));
        const bool reading = reader.outcome() == AnswerReader::Outcome::reading;
        const qsizetype took = reader.read(slice);
        test::require(took >= 0 && took <= slice.size() && (reading || took == 0));
        test::require(reader.body().size() <= limits.most_body_bytes);
        taken += took;
    }
    reader.end();
    return {reader.outcome(), reader.status(), reader.body(), reader.keeps_connection(), taken};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    constexpr qint64 bounds[] = {0, 1, 16, 4096};
    const AnswerReader::Limits limits{.most_body_bytes = bounds[data[0] & 3],
                                      .partial_body = (data[0] & 4) != 0,
                                      .bodiless = (data[0] & 8) != 0};
    const qsizetype piece = 1 + data[1] % 64;
    const QByteArray bytes = test::bytes_of(data + 2, size - 2);

    const Read whole = read(bytes, limits, bytes.size() + 1, 0);
    const Read cut = read(bytes, limits, piece, data[0] >> 4);
    test::require(whole.outcome == cut.outcome && whole.status == cut.status && whole.body == cut.body &&
                  whole.keeps == cut.keeps);
    if (whole.outcome == AnswerReader::Outcome::done) test::require(whole.taken == cut.taken);
    return 0;
}

}  // namespace halvorune::desktop::api
