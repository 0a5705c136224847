#pragma once

#include <QObject>
#include <QString>

#include <optional>

class DiscoveryServer;
class QTimer;

// The connect service: answers the clients' discovery requests from the
// [Server] section of config.ini in the shared settings folder, read anew for
// each request, while the console is not holding the discovery port. When
// the port cannot be bound it tries again every second, without limit and
// without a word, until it can.
class TsqlInfoMain : public QObject
{
    Q_OBJECT
public:
    // port: the discovery port (1047 in service); configFile: the settings
    // file to answer from, empty for config.ini in the shared settings folder.
    explicit TsqlInfoMain(quint16 port, const QString &configFile = QString(),
                          QObject *parent = nullptr);
    ~TsqlInfoMain() override;

    // Determines the settings file and tries to open the listener.
    void ServiceStart();
    bool isListening() const;
    QString settingsFile() const { return m_settingsFile; }

    static constexpr int RetryInterval = 1000; // ms

private:
    void openListener();
    void RetryTimerTimer();
    std::optional<QByteArray> UDPServerUDPRead() const;

    DiscoveryServer *UDPServer;
    QTimer *RetryTimer;
    QString CommonAppData;
    quint16 m_port;
    QString m_configFile;
    QString m_settingsFile;
};
