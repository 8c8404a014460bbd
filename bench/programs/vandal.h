// A UDP proxy in front of the relay that, when asked, adds rubbish to what it forwards in both directions:
// random bytes, and cut or corrupted copies of real datagrams.
#pragma once

#include <QUdpSocket>

#include <map>
#include <random>

namespace halvorune::bench {

class Vandal {
public:
    Vandal();

    quint16 port() const { return front_.localPort(); }

    quint16 relay_port = 0;
    bool active = false;

private:
    QUdpSocket& back_for(quint16 client_port);
    void forward(QUdpSocket& from, const QByteArray& datagram, quint16 to_port);
    QByteArray spoil(QByteArray datagram);

    QUdpSocket front_;
    std::map<quint16, QUdpSocket> backs_;  // The relay tells its peers apart by their ports.
    std::mt19937 random_{1};
};

}  // namespace halvorune::bench
