/*
 * Answers HTTP requests on the loopback address from a table of paths. A test fills routes, points
 * its client at endpoint() and lets the Qt event loop run, since connections and requests arrive
 * as signals. The route is looked up when a request comes in, so a change to the table holds from
 * the next request on.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <string>

// A registry on this machine: each path answers as the test says.
class LocalRegistryServer {
public:
    enum class Behaviour { serve, notModified, drip, redirect };
    struct Route {
        Behaviour behaviour = Behaviour::serve;
        std::string body; // for a redirect: where to (the Location)
    };

    LocalRegistryServer()
    {
        // No port is named, so the system picks a free one; endpoint() reads it back.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(server.serverPort()); }

    std::map<std::string, Route> routes;
    int requests() const { return m_requests; }

private:
    void answer(QTcpSocket* socket)
    {
        // What one readyRead brings is taken as one whole request and counted once, whatever its
        // path.
        const QByteArray request = socket->readAll();
        ++m_requests;
        // "GET /a HTTP/1.1" gives "/a"; without a second word the path is empty.
        const QByteArray path = request.split(' ').value(1);
        const auto it = routes.find(path.toStdString());
        // An unknown path is a 200 with the body "missing", not a 404.
        const Route route = it == routes.end() ? Route{Behaviour::serve, "missing"} : it->second;
        if (route.behaviour == Behaviour::notModified) {
            socket->write("HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (route.behaviour == Behaviour::redirect) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + QByteArray::fromStdString(route.body)
                          + "\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (route.behaviour == Behaviour::drip) {
            // One byte at a time, never idle long enough for an inactivity time-out.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n");
            // A child of the socket, so the dripping ends with the connection.
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            // At 50 ms a byte, the promised 500 bytes take about 25 seconds.
            timer->start(50);
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(qsizetype(route.body.size())) + "\r\n\r\n");
        socket->write(route.body.data(), qint64(route.body.size()));
    }

    QTcpServer server;
    int m_requests = 0;
};
