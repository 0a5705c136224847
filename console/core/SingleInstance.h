#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Keeps the console to one instance per user: the first instance listens on
// a local socket named "zubvantry" in the user's runtime folder; a later
// start connects to it, asks it to raise its window and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &name = QStringLiteral("zubvantry"), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's full path: the runtime folder + name (Qt's default place
    // when there is no runtime folder).
    static QString socketPath(const QString &name);

    // True when another instance took the request to raise its window.
    bool notifyRunningInstance(int timeoutMs = 2000);
    // Starts listening; a socket left by an ended process is replaced.
    bool listen();

signals:
    void raiseRequested();

private:
    void readRequest();

    QString m_path;
    QLocalServer *m_server = nullptr;
};
