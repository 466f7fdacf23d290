#pragma once

#include "Platform/Sockets/UniqueFd.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>

class QLocalSocket;
class QLockFile;
class QSocketNotifier;

namespace Platform {

// One running instance per user. The first start listens on a local socket
// in the user's private temporary folder; a later start hands its messages
// (file paths) to it and is told to exit.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, secondary, failed };

    // `socketPath` empty: "<user temporary folder>/halvana-tessaro.instance".
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // Becomes the primary instance, or, when one already answers, sends it
    // `messages` (one per line) and returns secondary. failed: no safe place
    // for the socket, or it cannot listen; the caller runs on its own then.
    Role start(const QStringList& messages);

    const QString& socketPath() const { return m_path; }
    bool isListening() const { return m_listener.isValid(); }
    int peerCount() const { return static_cast<int>(m_peers.size()); }

    // Longest message accepted from a peer; longer input is dropped.
    static constexpr qint64 maximumMessageBytes = 64 * 1024;
    // Peers heard at once; a new one pushes out the one waiting longest, so
    // idle connections never keep a later start out.
    static constexpr int maximumPeers = 32;
    // A peer that has not finished by then is dropped.
    static constexpr std::chrono::milliseconds peerTimeout{5000};
    // After an error of the listening socket, or with no descriptor left.
    static constexpr std::chrono::milliseconds retryDelay{250};

signals:
    // On the primary, once per later start: all the messages it sent, in order.
    void messagesReceived(const QStringList& messages);

private:
    bool listen();
    void acceptConnections();
    void retryLater(bool listenAgain);
    void adopt(UniqueFd fd);
    void forget(QLocalSocket* peer);

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    UniqueFd m_listener;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::deque<QLocalSocket*> m_peers; // oldest first
};

} // namespace Platform
