#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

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

    // Longest message accepted from a peer; longer input is dropped.
    static constexpr qint64 maximumMessageBytes = 64 * 1024;

signals:
    // On the primary, once per later start: all the messages it sent, in order.
    void messagesReceived(const QStringList& messages);

private:
    void acceptConnections();

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace Platform
