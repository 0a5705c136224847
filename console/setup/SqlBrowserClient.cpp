/*
 * Finds SQL Server instances by asking the SQL Server Browser over UDP. search binds one IPv4
 * socket and sends a one-byte broadcast request to each local network's broadcast address and a
 * one-byte direct request to each named host. It then reads answers until the listen time passes
 * or stop() says so. Each datagram goes through parseReply, which cuts the records into key/value
 * pairs and turns each record into a SqlServerInstance through instanceFrom. m_error keeps the
 * last send or lookup failure, and search hands found only names it has not reported yet.
 */
#include "SqlBrowserClient.h"

#include <QDeadlineTimer>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSet>
#include <QUdpSocket>

#include <utility>

namespace {

// The first IPv4 address of a host name (or the address itself).
QHostAddress resolveIPv4(const QString &host)
{
    // A literal address is taken as it is, without a lookup; an IPv6 literal gives a null address.
    // Only names go to the blocking QHostInfo::fromName.
    QHostAddress direct;
    if (direct.setAddress(host))
        return direct.protocol() == QAbstractSocket::IPv4Protocol ? direct : QHostAddress();
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress &a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    }
    return QHostAddress();
}

// pairs holds key, value, key, value. Unknown keys are ignored, a repeated key overwrites the
// earlier value, and a lone last key is skipped by the k + 1 bound. IsClustered counts only "Yes",
// in any case.
SqlServerInstance instanceFrom(const QStringList &pairs)
{
    SqlServerInstance i;
    for (qsizetype k = 0; k + 1 < pairs.size(); k += 2) {
        const QString &key = pairs.at(k);
        const QString &value = pairs.at(k + 1);
        if (key.compare(QLatin1String("ServerName"), Qt::CaseInsensitive) == 0)
            i.serverName = value;
        else if (key.compare(QLatin1String("InstanceName"), Qt::CaseInsensitive) == 0)
            i.instanceName = value;
        else if (key.compare(QLatin1String("IsClustered"), Qt::CaseInsensitive) == 0)
            i.clustered = value.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
        else if (key.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0)
            i.version = value;
        else if (key.compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0)
            i.tcpPort = value;
    }
    return i;
}

} // namespace

bool SqlServerInstance::isDefault() const
{
    return instanceName.compare(QLatin1String("MSSQLSERVER"), Qt::CaseInsensitive) == 0;
}

QString SqlServerInstance::name() const
{
    // A named instance gives "HOST\SQLEXPRESS"; the default instance gives just "HOST".
    return isDefault() ? serverName : serverName + u'\\' + instanceName;
}

QList<SqlServerInstance> SqlBrowserClient::parseReply(QByteArrayView datagram)
{
    QList<SqlServerInstance> result;
    // Three bytes at least: the type byte and the two length bytes.
    if (datagram.size() < 3 || datagram[0] != ServerResponse)
        return result;
    // Little-endian: the bytes 0x10 0x01 give 0x0110, that is 272.
    const qsizetype length = qsizetype(quint8(datagram[1])) | (qsizetype(quint8(datagram[2])) << 8);
    // Bytes past the length are ignored. A length longer than what arrived rejects the whole
    // reply.
    if (length == 0 || length > datagram.size() - 3)
        return result;
    // The records are text in the server's code page; names are ASCII as a
    // rule, and Latin-1 reads any byte.
    const QString data = QString::fromLatin1(datagram.sliced(3, length));
    // Each record is "key;value;" pairs closed by one more ";": an empty key
    // ends a record.
    const QStringList tokens = data.split(u';');
    QStringList pairs;
    // "ServerName;A;InstanceName;B;;" splits into ServerName, A, InstanceName, B, "", "". The
    // first empty token closes the record, and the second finds pairs empty and is skipped. Pairs
    // left when the tokens run out are never turned into an instance.
    for (qsizetype k = 0; k < tokens.size();) {
        if (tokens.at(k).isEmpty()) {
            if (!pairs.isEmpty()) {
                const SqlServerInstance i = instanceFrom(pairs);
                if (!i.serverName.isEmpty() && !i.instanceName.isEmpty())
                    result.append(i);
                pairs.clear();
            }
            ++k;
            continue;
        }
        // The value is taken even when it is empty, so "tcp;;" gives an empty port instead of
        // ending the record. A key without a value gets an empty one.
        pairs << tokens.at(k) << (k + 1 < tokens.size() ? tokens.at(k + 1) : QString());
        k += 2;
    }
    return result;
}

QList<QHostAddress> SqlBrowserClient::broadcastAddresses()
{
    QList<QHostAddress> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &nif : interfaces) {
        const auto flags = nif.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanBroadcast)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = nif.addressEntries();
        for (const QNetworkAddressEntry &e : entries) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.broadcast().isNull()
                && !result.contains(e.broadcast()))
                result.append(e.broadcast());
        }
    }
    return result;
}

bool SqlBrowserClient::search(const std::function<bool()> &stop,
                              const std::function<void(const SqlServerInstance &)> &found)
{
    m_error.clear();
    QUdpSocket socket;
    // Port 0 lets the system choose the local port.
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        m_error = socket.errorString();
        return false;
    }
    int sent = 0;
    if (m_broadcast) {
        const QByteArray request(1, BroadcastRequest);
        for (const QHostAddress &a : broadcastAddresses()) {
            if (socket.writeDatagram(request, a, m_port) == request.size())
                ++sent;
            else
                m_error = socket.errorString();
        }
    }
    const QByteArray unicast(1, UnicastRequest);
    // One unknown host or failed send does not stop the others; m_error keeps only the last
    // failure.
    for (const QString &host : std::as_const(m_hosts)) {
        const QHostAddress a = resolveIPv4(host.trimmed());
        if (a.isNull()) {
            m_error = QStringLiteral("Unknown host %1").arg(host);
            continue;
        }
        if (socket.writeDatagram(unicast, a, m_port) == unicast.size())
            ++sent;
        else
            m_error = socket.errorString();
    }
    // False only when nothing at all went out. Partial failures still return true, with m_error
    // set.
    if (sent == 0) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("No network to ask");
        return false;
    }

    // Keyed by the lower-case name, so an instance that answers both the broadcast and its direct
    // request is reported once.
    QSet<QString> seen;
    const auto readPending = [&]() {
        while (socket.hasPendingDatagrams() && !stop()) {
            // pendingDatagramSize can be -1; qMax turns that into an empty buffer.
            QByteArray datagram(qMax<qint64>(socket.pendingDatagramSize(), 0), Qt::Uninitialized);
            const qint64 n = socket.readDatagram(datagram.data(), datagram.size());
            if (n < 0)
                return;
            datagram.truncate(n);
            for (const SqlServerInstance &i : parseReply(datagram)) {
                if (stop())
                    return;
                const QString key = i.name().toLower();
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                found(i);
            }
        }
    };
    const QDeadlineTimer deadline(m_listenMs);
    while (!deadline.hasExpired() && !stop()) {
        // Short waits, so a request to stop is seen soon.
        if (socket.waitForReadyRead(int(qMin<qint64>(100, qMax<qint64>(deadline.remainingTime(), 1)))))
            readPending();
    }
    // Answers that arrived while the last ones were handled.
    readPending();
    return true;
}
