// No input passes as a genuine ticket, and one that parses is written back as the same bytes.
#include "tests/fuzz/require.h"
#include "tests/support/relay_tickets.h"

namespace halvorune::media {
namespace {

void read(ByteView bytes) {
    const auto ticket = parse_ticket(bytes);
    if (!ticket || ticket->key_id == 0) return;
    const std::vector<std::uint8_t> genuine = stage::sign_ticket(*ticket);
    test::require(std::equal(bytes.begin(), bytes.begin() + ticket_signed_size, genuine.begin()));

    crypto::Ed25519Verifier verifier;
    verifier.add_key(ticket->key_id, stage::ticket_public_key());
    if (check_ticket(bytes, ticket->kind, ticket->stream_id, &verifier)) {
        test::require(std::ranges::equal(bytes, genuine));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read({data, size});

    // Also as changes to a good ticket, which reaches the later checks at once.
    static const std::vector<std::uint8_t> good = stage::sign_ticket(test::viewer_ticket(7));
    std::vector<std::uint8_t> changed = good;
    for (std::size_t i = 0; i + 1 < size; i += 2) changed[data[i] % changed.size()] = data[i + 1];
    read(changed);
    return 0;
}

}  // namespace halvorune::media
