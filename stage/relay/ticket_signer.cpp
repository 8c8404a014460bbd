#include "stage/relay/ticket_signer.h"

#include "crypto/openssl.h"

namespace halvorune::stage {
namespace {

using crypto::Ed25519Verifier;

void write_id(ByteWriter& writer, std::string_view id) {
    std::array<std::uint8_t, media::ticket_id_size> field{};
    std::ranges::copy(id.substr(0, field.size()), field.begin());
    writer.append(field);
}

void sign(ByteView message, MutableByteView signature) {
    constexpr auto seed = bytes_from_hex<Ed25519Verifier::key_size>(STAGE_PRIVATE_KEY);
    const crypto::Owned<EVP_PKEY> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    const crypto::Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    std::size_t size = signature.size();
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) != 1) {
        crypto::fail("crypto: couldn't sign a ticket");
    }
}

}  // namespace

std::array<std::uint8_t, Ed25519Verifier::key_size> ticket_public_key() {
    return bytes_from_hex<Ed25519Verifier::key_size>(STAGE_PUBLIC_KEY);
}

std::vector<std::uint8_t> sign_ticket(const media::MediaTicket& ticket) {
    constexpr std::uint8_t reserved = 0;
    std::vector<std::uint8_t> bytes(media::ticket_size);

    ByteWriter writer(bytes);
    writer.append(media::ticket_magic)
        .write(media::ticket_version, ticket.kind, ticket.key_id != 0 ? ticket.key_id : ticket_key_id,
               ticket.stream_id, ticket.issued_at_ms, ticket.expires_at_ms);
    write_id(writer, ticket.organisation_id);
    write_id(writer, ticket.channel_id);
    write_id(writer, ticket.stream_ref);
    write_id(writer, ticket.holder_id);
    write_id(writer, ticket.session_ref);
    writer.write(ticket.watermark_code, ticket.audience, reserved);

    const MutableByteView whole(bytes);
    sign(whole.first(media::ticket_signed_size), whole.subspan(media::ticket_signed_size));
    return bytes;
}

}  // namespace halvorune::stage
