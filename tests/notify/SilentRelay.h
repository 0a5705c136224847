#pragma once

// A mail relay that accepts TCP connections and never answers
// (silent_relay.py, a process of its own on a free loopback port). It counts
// the connections it accepted; stop() closes them, which ends a client's
// wait with an error.

#include "SmtpTestServer.h"

#include <QDeadlineTimer>
#include <QProcess>

class SilentRelay
{
public:
    SilentRelay()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(SmtpTestServer::python(), {QStringLiteral(ZUB_TEST_SOURCE_DIR "/silent_relay.py")});
        if (!m_process.waitForStarted(10000))
            return;
        QDeadlineTimer deadline(10000);
        while (m_process.state() == QProcess::Running && !m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(200);
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("READY "))
            m_port = line.mid(6).toInt();
    }

    ~SilentRelay() { stop(); }

    int port() const { return m_port; }

    // Connections accepted so far (reads what the relay reported; does not
    // wait).
    int accepted()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("ACCEPTED "))
                m_accepted = line.mid(9).toInt();
        }
        return m_accepted;
    }

    // Closes every connection and ends the relay.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
    int m_port = 0;
    int m_accepted = 0;
};
