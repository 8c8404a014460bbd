// The bytes of datagrams, parity and tickets.
#include <gmock/gmock.h>

#include <bit>
#include <random>

#include "crypto/ticket_verifier.h"
#include "media/transport/parity/gf256.h"
#include "media/transport/parity/gf256_matrix.h"
#include "media/transport/parity/reed_solomon.h"
#include "tests/media/transport/datagrams.h"

namespace halvorune::media {
namespace {

using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::EndsWith;
using testing::SizeIs;

constexpr FragmentHeader example{.stream_id = 7,
                                 .frame_count = 5,
                                 .flags = sealed_flag | key_frame_flag,
                                 .capture_ns = 1'000'000'000,
                                 .epoch = 0x11223344,
                                 .key_id = 1};

std::string hex(ByteView bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += {"0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 15]};
    return text;
}

std::vector<std::string> hex_datagrams(ByteView frame) {
    std::vector<std::string> texts;
    for (const Bytes& datagram : datagrams_of(example, frame)) texts.push_back(hex(datagram));
    return texts;
}

Bytes with_byte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

Bytes with_size(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(Fragment, MatchesVectorsWorkedOutByHand) {
    const auto ending = [](std::size_t size, const char* tag) {
        return AllOf(SizeIs(2 * size), EndsWith(tag));
    };
    EXPECT_THAT(hex_datagrams(Bytes{'h', 'e', 'l', 'l', 'o'}),
                ElementsAre("4856575002010700000005000000000001000103ffff0500000000ca9a3b00000000443322110100"
                            "e7de3108934d1d212a9854ecc8f82282785982f492",
                            ending(1208, "da371e8b5d83dbeb7c86fea3d9b1f097")));
    EXPECT_THAT(hex_datagrams(counting_bytes(2000)),
                ElementsAre(ending(1208, "33f79b2cbd3d3f86c24688232446b0f8"),
                            ending(904, "7f1807581e9c222f68993b803bd3970a"),
                            ending(1208, "eb2753ac0589a57d60f1cd70a399c3bd")));
}

// So that the relay is at work on a frame while the rest of it is sealed.
TEST(Fragment, EachLeavesAsSoonAsItIsSealedAndARefusalEndsItsBatch) {
    std::vector<std::size_t> sends;
    std::vector<std::uint16_t> offered;
    const auto socket = [&](std::span<const ByteView> batch) {
        sends.push_back(batch.size());
        std::size_t accepted = 0;
        for (const ByteView datagram : batch) {
            offered.push_back(parse_fragment(datagram)->header.index);
            if (offered.back() == 2) break;  // The send buffer is full.
            ++accepted;
        }
        return accepted;
    };
    crypto::Aead cipher(test::media_key().bytes);
    const auto burst = Fragmenter(0.2).send_frame(example, counting_bytes(74'000), cipher, socket);

    std::vector<std::uint16_t> expected = {0, 1, 2};
    for (std::uint16_t index = 64; index < 65 + 13; ++index) expected.push_back(index);
    EXPECT_THAT(sends, Each(1));
    EXPECT_EQ(offered, expected)
        << "the rest of the first 64 are dropped, the last data and the parity are not";
    EXPECT_EQ(burst->datagrams, 78U);
    EXPECT_EQ(burst->accepted, 2U + 1 + 13);
}

TEST(Fragment, ReaderNamesTheFirstFault) {
    const Bytes good = datagrams_of(example, counting_bytes(2000))[1];
    ASSERT_TRUE(parse_fragment(good));
    const std::pair<Bytes, WireError> cases[] = {
        {with_size(good, 9), WireError::too_short},        {with_size(good, 39), WireError::too_short},
        {with_size(good, 903), WireError::wrong_size},     {with_size(good, 1208), WireError::wrong_size},
        {with_byte(good, 0, 'X'), WireError::bad_magic},   {with_byte(good, 4, 3), WireError::bad_version},
        {with_byte(good, 5, 9), WireError::bad_type},      {with_byte(good, 5, 2), WireError::wrong_type},
        {with_byte(good, 14, 3), WireError::bad_field},    // An index past k + m.
        {with_byte(good, 16, 3), WireError::bad_field},    // A k that does not suit the size.
        {with_byte(good, 18, 255), WireError::bad_field},  // k + m above 256.
        {with_byte(good, 19, 1), WireError::missing_flag}, {with_byte(good, 19, 0x0a), WireError::bad_field},
        {with_byte(good, 19, 6), WireError::bad_field},  // Padding with parity.
        {with_byte(good, 39, 1), WireError::bad_field},
    };
    for (const auto& [datagram, error] : cases) {
        const auto parsed = parse_fragment(datagram);
        EXPECT_TRUE(!parsed && parsed.error() == error) << hex(datagram).substr(0, 80);
    }
}

// Both ends share these writers and readers, so only fixed bytes show a field that is out of place.
TEST(Messages, HaveTheirFieldsInWireOrder) {
    const auto check = [](auto write, auto parse, const auto& message, const std::string& type_and_body) {
        MessageBuffer buffer{};
        const Bytes datagram(buffer.begin(), buffer.begin() + write(message, buffer));
        EXPECT_EQ(hex(datagram),
                  "4856575002" + type_and_body.substr(0, 2) + "07000000" + type_and_body.substr(3));

        const auto parsed = parse(datagram);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(hex(ByteView(buffer).first(write(*parsed, buffer))), hex(datagram));
        EXPECT_FALSE(parse(with_size(datagram, datagram.size() - 1)));
        EXPECT_FALSE(parse(with_size(datagram, datagram.size() + 1)));
        EXPECT_EQ(write(message, std::span(buffer).first(datagram.size() - 1)), 0U);
    };
    const Bytes ticket = {0xaa, 0xbb};
    check(write_probe, parse_probe, ClockProbe{7, 1, 2, 3, 4},
          "02 01000000020000000000000003000000000000000400000000000000");
    check(write_receive_report, parse_receive_report, ReceiveReport{7, 1, 2, 3, 4, 5, 6},
          "03 01000000020000000000000003000000000000000400000005000600");
    check(write_control, parse_control, Control{7, 1, ticket}, "04 010000000200aabb");
    check(write_verdict, parse_verdict, Verdict{7, 1, VerdictCode::revoked, 9},
          "05 0100000005000900000000000000");
    check(write_viewer_report, parse_viewer_report,
          ViewerReport{7, 1, 2, 3, 4, 5, {12.34, 7000.0, -1.0}, 6, true},
          "06 0100000002000300040005007b00feffffff060000000100");
    check(write_quality_report, parse_quality_report, QualityReport{7, 1, 2, 3, {0.05, {}, 6553.4}, 4},
          "07 01000000020003000100fffffeff0400000000000000");
    check(write_key_request, parse_key_request, KeyRequest{7, 1}, "08 010000000200");
}

TEST(Parity, CountFollowsTheShareUpToTheLimit) {
    const std::pair<std::size_t, std::size_t> cases[] = {{1, 1},    {5, 1},    {6, 2},   {100, 20},
                                                         {212, 43}, {213, 42}, {254, 1}, {255, 0}};
    for (const auto& [k, m] : cases) EXPECT_EQ(parity_count(k, 0.2), m) << k;
    EXPECT_EQ(parity_count(10, 0), 0U);
    EXPECT_EQ(parity_count(10, std::nan("")), 0U);
}

TEST(Parity, SurvivesTheLossOfAnyMFragmentsButNoMore) {
    constexpr std::size_t length = 70;
    std::mt19937 random(1);
    for (const auto& [k, m] : {std::pair<std::size_t, std::size_t>{1, 1}, {3, 5}, {20, 4}, {200, 56}}) {
        Bytes original(k * length);
        std::ranges::generate(original, std::ref(random));
        Bytes parity(m * length, 0xff);
        ASSERT_TRUE(encode_parity(original, parity, length));

        for (std::size_t trial = 0; trial < 20; ++trial) {
            const std::size_t lost = m + trial % 2;
            std::vector<bool> present(k + m, true);
            std::fill_n(present.begin(), lost, false);
            std::shuffle(present.begin(), present.end(), random);
            Bytes data = original;
            for (std::size_t i = 0; i < data.size(); ++i) data[i] = present[i / length] ? data[i] : 0xee;

            ASSERT_EQ(recover_fragments(data, parity, present, length), lost == m);
            ASSERT_EQ(data == original, lost == m);
        }
    }
}

// Every kernel that this processor runs gives the bytes of a plain loop over the product table, for any
// number of rows (in and beyond one pass) and lengths that leave a partial step, on unaligned buffers.
TEST(Parity, EveryMatrixKernelGivesTheProductsOfThePlainLoop) {
    struct Shape {
        std::size_t rows, columns, length;
    };
    const Shape shapes[] = {{1, 1, 1},    {2, 3, 31},    {4, 5, 64},      {5, 2, 65},    {7, 9, 95},
                            {6, 17, 128}, {13, 11, 200}, {20, 100, 1152}, {56, 200, 191}};
    const auto& mul = gf256_tables().mul;
    std::mt19937 random(7);
    for (const auto& [rows, columns, length] : shapes) {
        Gf256Matrix matrix(rows, columns);
        std::vector<Bytes> sources;
        for (std::size_t column = 0; column < columns; ++column) {
            for (std::size_t row = 0; row < rows; ++row)
                matrix.set(row, column, random() % 4 == 0 ? random() % 2 : random() % 256);
            sources.push_back(Bytes(length + 1));
            std::ranges::generate(sources.back(), std::ref(random));
        }
        std::vector<Bytes> expected(rows, Bytes(length));
        for (std::size_t row = 0; row < rows; ++row) {
            for (std::size_t column = 0; column < columns; ++column) {
                for (std::size_t j = 0; j < length; ++j)
                    expected[row][j] ^= mul[matrix.coefficient(row, column)][sources[column][j + 1]];
            }
        }
        std::vector<const std::uint8_t*> source_bytes;
        for (const Bytes& source : sources) source_bytes.push_back(source.data() + 1);

        for (const auto& [name, multiply] : gf256_matrix_kernels()) {
            std::vector<Bytes> products(rows, Bytes(length + 2, 0xee));
            std::vector<std::uint8_t*> product_bytes;
            for (Bytes& product : products) product_bytes.push_back(product.data() + 1);
            multiply(matrix, source_bytes, product_bytes, length);
            for (std::size_t row = 0; row < rows; ++row) {
                ASSERT_EQ(Bytes(products[row].begin() + 1, products[row].end() - 1), expected[row])
                    << name << ": " << rows << " x " << columns << ", length " << length << ", row " << row;
                ASSERT_EQ(products[row].front(), 0xee) << name;
                ASSERT_EQ(products[row].back(), 0xee) << name;
            }
        }
    }
}

// The affine kernels run only where the processor has the instruction, so their tables are held against
// its definition here: bit i of the result is the parity of the byte and byte 7 - i of the matrix.
TEST(Parity, AffineMatricesMultiplyInThisField) {
    const Gf256Tables& tables = gf256_tables();
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            unsigned transformed = 0;
            for (unsigned i = 0; i < 8; ++i) {
                const auto row = static_cast<std::uint8_t>(tables.affine[a] >> (8 * (7 - i)));
                transformed |= (std::popcount(static_cast<unsigned>(row & byte)) & 1U) << i;
            }
            ASSERT_EQ(transformed, tables.mul[a][byte]) << a << " x " << byte;
        }
    }
}

TEST(Parity, RefusesFragmentsOfNoLengthAndViewsOfTwoLengths) {
    Bytes data(8), parity(4);
    EXPECT_FALSE(encode_parity(data, parity, 0));
    EXPECT_FALSE(recover_fragments(data, parity, std::vector<bool>(3, true), 0));
    EXPECT_THROW(gf256_mul_add(data, parity, 7), std::invalid_argument);
    EXPECT_THROW(gf256_mul_add(parity, data, 0), std::invalid_argument);
}

TEST(MediaTicket, ReadsWhatWasSignedAndNamesEachFault) {
    MediaTicket ticket = test::viewer_ticket(7);
    const Bytes good = stage::sign_ticket(ticket);
    std::ranges::copy(ByteView(good).last(64), ticket.signature.begin());
    EXPECT_EQ(*parse_ticket(good), ticket);

    using enum TicketParseError;
    const Bytes sender = stage::sign_ticket(test::sender_ticket(7));
    const std::pair<Bytes, TicketParseError> cases[] = {
        {Bytes(4), too_short},
        {with_byte(good, 0, 'X'), bad_magic},
        {with_byte(good, 4, 2), bad_version},
        {with_size(good, 187), too_short},
        {with_size(good, 189), too_long},
        {with_byte(good, 5, 3), bad_field},      // Kind.
        {with_byte(good, 28, 0), bad_field},     // An identifier that only begins like an absent one.
        {with_byte(good, 49, 'A'), bad_field},   // A capital after the prefix.
        {with_byte(good, 64, 'X'), bad_field},   // An unknown prefix.
        {with_byte(good, 121, 6), bad_field},    // A Watermark code of nine digits.
        {with_byte(good, 122, 2), bad_field},    // A Watermark code for the team.
        {with_byte(good, 123, 1), bad_field},    // The reserved byte.
        {with_byte(sender, 122, 1), bad_field},  // A sender with an audience.
    };
    for (const auto& [bytes, error] : cases) {
        const auto parsed = parse_ticket(bytes);
        EXPECT_TRUE(!parsed && parsed.error() == error) << hex(bytes);
    }
}

TEST(MediaTicket, IsCheckedAgainstTheBuiltInKey) {
    const auto verifier = crypto::shared_ticket_verifier();
    const auto fault = [&](const Bytes& bytes) {
        const auto checked = check_ticket(bytes, TicketKind::viewer, 7, verifier.get());
        return checked ? std::nullopt : std::optional(checked.error());
    };
    MediaTicket ticket = test::viewer_ticket(7);
    const Bytes good = stage::sign_ticket(ticket);
    EXPECT_EQ(fault(good), std::nullopt);
    EXPECT_EQ(fault({}), TicketFault::malformed);
    EXPECT_EQ(fault(stage::sign_ticket(test::viewer_ticket(8))), TicketFault::not_for_this_stream);
    EXPECT_EQ(fault(stage::sign_ticket(test::sender_ticket(7))), TicketFault::not_for_this_stream);
    EXPECT_EQ(fault(with_byte(good, 6, 9)), TicketFault::unknown_key);
    EXPECT_EQ(fault(with_byte(good, 118, 0)), TicketFault::bad_signature);
    EXPECT_EQ(check_ticket(good, TicketKind::viewer, 7, nullptr).error(), TicketFault::no_keys);
    ticket.watermark_code = 0;
    EXPECT_EQ(fault(stage::sign_ticket(ticket)), TicketFault::no_watermark_code);
}

}  // namespace
}  // namespace halvorune::media
