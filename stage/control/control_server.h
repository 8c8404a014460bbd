// Serves the stage's controls to one test in another process, on a loopback port: the test's requests run
// on the stage's thread, in order. The program ends when that test's connection closes, or when none has
// come within a minute, so that a stage outlives no test.
#pragma once

#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include "stage/stage.h"

namespace halvorune::stage {

class ControlServer : public QObject {
    Q_OBJECT

public:
    // Listening on return.
    explicit ControlServer(Stage& stage, QObject* parent = nullptr);

    // What stage.json holds under "control": the port, and the token that each request must carry.
    QJsonObject description() const;

signals:
    void finished();

private:
    void take_connection();
    QJsonObject answer(const QByteArray& line);

    Stage& stage_;
    QTcpServer server_;
    QTimer first_connection_deadline_;
    QString token_;
    bool connected_ = false;
};

}  // namespace halvorune::stage
