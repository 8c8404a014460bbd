#include "bench/programs/vandal.h"

#include <QNetworkDatagram>
#include <QVariant>

#include "media/transport/wire/header.h"

namespace halvorune::bench {
namespace {

constexpr int type_offset = 5;

void listen(QUdpSocket& socket, std::function<void(const QNetworkDatagram&)> on_datagram) {
    socket.bind(QHostAddress::LocalHost);
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
    QObject::connect(&socket, &QUdpSocket::readyRead, [&socket, on_datagram = std::move(on_datagram)] {
        while (socket.hasPendingDatagrams()) on_datagram(socket.receiveDatagram());
    });
}

}  // namespace

Vandal::Vandal() {
    listen(front_,
           [this](const QNetworkDatagram& in) { forward(back_for(in.senderPort()), in.data(), relay_port); });
}

QUdpSocket& Vandal::back_for(quint16 client_port) {
    const auto [back, is_new] = backs_.try_emplace(client_port);
    if (is_new) {
        listen(back->second,
               [this, client_port](const QNetworkDatagram& in) { forward(front_, in.data(), client_port); });
    }
    return back->second;
}

void Vandal::forward(QUdpSocket& from, const QByteArray& datagram, quint16 to_port) {
    if (active && datagram.size() > type_offset && random_() % 4 == 0) {
        from.writeDatagram(spoil(datagram), QHostAddress::LocalHost, to_port);
    }
    from.writeDatagram(datagram, QHostAddress::LocalHost, to_port);
}

QByteArray Vandal::spoil(QByteArray datagram) {
    const auto anywhere = [&] { return static_cast<qsizetype>(random_() % datagram.size()); };
    // Only fragments are sealed: a well-formed lie in any other datagram is an attack, not rubbish.
    const bool is_sealed = datagram[type_offset] == static_cast<char>(media::DatagramType::fragment);
    switch (random_() % 3) {
        case 0:
            return datagram.left(
                std::min<qsizetype>(anywhere(), is_sealed ? datagram.size() : media::header_size));
        case 1:
            if (!is_sealed) break;
            datagram[anywhere()] ^= static_cast<char>(1 << random_() % 8);
            return datagram;
        default: break;
    }
    datagram.resize(static_cast<qsizetype>(random_() % 2000));
    for (char& byte : datagram) byte = static_cast<char>(random_());
    return datagram;
}

}  // namespace halvorune::bench
