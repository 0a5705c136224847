// Load on the connect service over loopback, beside a bare UDP echo (socat)
// on the same machine as the physical reference. Prints answered requests
// per second, losses and latency p50/p99; asserts nothing.
//
//   bench_discovery [--seconds=S] [--rates=r1,r2,...] [--burst=N] [--service=PATH]
//
// Paced: requests at a fixed rate for S seconds. Burst: N requests back to
// back, repeated, each burst drained before the next. The client is one
// thread that sleeps between sends, so it leaves the CPU to the service.
// Answers are matched to requests in order (loopback keeps the order and the
// service answers one request after the other).

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d)
{
    // Microseconds as a double, so parts of a microsecond are kept.
    return std::chrono::duration<double, std::micro>(d).count();
}

// Figures of one run; print derives the loss and answers per second from them.
struct Result
{
    long sent = 0;
    long answered = 0;
    double seconds = 0;  // first send to last answer
    double p50 = 0, p99 = 0, max = 0; // microseconds
};

// One nonblocking UDP socket on loopback that sends the same request to one target port and counts
// the answers.
class Client
{
public:
    explicit Client(quint16 target) : m_target(target)
    {
        // Nonblocking, so drain can read until the queue is empty and then stop.
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // 8 MiB of receive buffer, so bursts of answers are not dropped before drain reads them.
        // SO_RCVBUFFORCE takes effect only with CAP_NET_ADMIN, and SO_RCVBUF is capped by the
        // system maximum.
        int big = 8 << 20;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        // Port 0 in the zeroed address lets the kernel pick the local port, which getsockname
        // reads back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        // The request ends with this socket's own port number, for example where_are_you:40123.
        m_request = "where_are_you:" + QByteArray::number(ntohs(a.sin_port));
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_to.sin_port = htons(m_target);
    }
    ~Client() { ::close(m_fd); }

    // For an echo, one answer has the request's length; answers that arrive
    // merged count once per request length.
    void setUnit(qsizetype unit) { m_unit = unit; }

    void send()
    {
        ::sendto(m_fd, m_request.constData(), size_t(m_request.size()), 0,
                 reinterpret_cast<const sockaddr *>(&m_to), sizeof m_to);
    }

    // Reads what is there; returns the number of answers.
    int drain()
    {
        // 64 KiB holds the largest UDP datagram, so no answer is cut.
        char buf[65536];
        int n = 0;
        for (;;) {
            // recv fails with EAGAIN once the queue is empty; any failure ends the drain.
            const ssize_t r = ::recv(m_fd, buf, sizeof buf, 0);
            if (r < 0)
                return n;
            // With a 19-byte unit a 38-byte datagram counts as 2 answers and a 10-byte one as 1.
            // Without a unit each datagram is one.
            n += m_unit > 0 ? int(std::max<ssize_t>(1, r / m_unit)) : 1;
        }
    }

    bool wait(std::chrono::nanoseconds timeout)
    {
        pollfd p{m_fd, POLLIN, 0};
        // The timeout splits into seconds and nanoseconds: 1.5e9 ns gives {1, 500000000}.
        timespec ts{long(timeout.count() / 1000000000), long(timeout.count() % 1000000000)};
        // True only when data is ready; a timeout or an error gives false.
        return ::ppoll(&p, 1, &ts, nullptr) > 0;
    }

    bool probe()
    {
        // Up to 100 tries of 50 ms, about 5 s, give a just-started service time to bind its port.
        for (int i = 0; i < 100; ++i) {
            send();
            if (wait(std::chrono::milliseconds(50)) && drain() > 0)
                return true;
        }
        return false;
    }

    QByteArray request() const { return m_request; }

private:
    int m_fd;
    quint16 m_target;
    sockaddr_in m_to{};
    QByteArray m_request;
    qsizetype m_unit = 0;
};

void percentiles(std::vector<double> &lat, Result &r)
{
    // With no latencies the percentile fields stay 0.
    if (lat.empty())
        return;
    std::sort(lat.begin(), lat.end());
    // For 1000 latencies p50 is lat[500] and p99 is lat[990]. The min keeps small samples in
    // range, so with 50 latencies p99 is lat[49], the maximum.
    r.p50 = lat[lat.size() / 2];
    r.p99 = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
    r.max = lat.back();
}

// Collects answers until none came for 200 ms, recording arrival times.
void collect(Client &c, const std::vector<Clock::time_point> &sentAt, std::vector<double> &lat,
             long &answered, Clock::time_point &last)
{
    // Every answer of one drain gets the same arrival time. Answers beyond the number sent are
    // counted but get no latency.
    while (c.wait(std::chrono::milliseconds(200))) {
        const int n = c.drain();
        const auto now = Clock::now();
        for (int k = 0; k < n; ++k, ++answered)
            if (answered < long(sentAt.size()))
                lat.push_back(micros(now - sentAt[size_t(answered)]));
        last = now;
    }
}

Result paced(Client &c, double rate, double seconds)
{
    Result r;
    // At 20000/s over 2 s this is 40000 requests, one every 50000 ns.
    const long total = long(rate * seconds);
    std::vector<Clock::time_point> sentAt;
    sentAt.reserve(size_t(total));
    std::vector<double> lat;
    lat.reserve(size_t(total));
    const auto interval = std::chrono::nanoseconds(long(1e9 / rate));
    const auto start = Clock::now();
    auto last = start;
    while (r.sent < total) {
        // Due times count from start, so a late send does not push later ones back; when behind,
        // requests go back to back until caught up.
        const auto due = start + interval * r.sent;
        auto now = Clock::now();
        if (now >= due) {
            sentAt.push_back(now);
            c.send();
            ++r.sent;
            continue;
        }
        // Between sends the socket is waited on only until the next due time, so answers are read
        // while sending goes on.
        if (c.wait(due - now)) {
            const int n = c.drain();
            now = Clock::now();
            for (int k = 0; k < n; ++k, ++r.answered)
                if (r.answered < long(sentAt.size()))
                    lat.push_back(micros(now - sentAt[size_t(r.answered)]));
            last = now;
        }
    }
    collect(c, sentAt, lat, r.answered, last);
    // Seconds run from the start to the last answer collected.
    r.seconds = std::chrono::duration<double>(last - start).count();
    percentiles(lat, r);
    return r;
}

Result burst(Client &c, int size, double seconds)
{
    Result r;
    std::vector<double> lat;
    const auto start = Clock::now();
    auto last = start;
    double busy = 0;
    // Bursts repeat until the seconds have passed; a burst begun near the end still runs to
    // completion.
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        // sentAt and answered are per burst, so answers are matched within their own burst, while
        // latencies add up across bursts.
        std::vector<Clock::time_point> sentAt;
        sentAt.reserve(size_t(size));
        long answered = 0;
        const auto t0 = Clock::now();
        for (int i = 0; i < size; ++i) {
            sentAt.push_back(Clock::now());
            c.send();
        }
        auto end = t0;
        collect(c, sentAt, lat, answered, end);
        // busy adds the span from each burst's first send to its last answer. The 200 ms of
        // silence ending collect is left out, so answers/s is over working time. A burst with no
        // answer adds 0.
        busy += std::chrono::duration<double>(end - t0).count();
        r.sent += size;
        r.answered += answered;
        last = end;
    }
    (void)last;
    r.seconds = busy;
    percentiles(lat, r);
    return r;
}

void print(const char *target, const QString &mode, const Result &r)
{
    // 39800 answered of 40000 sent shows 0.50% lost; answers/s divides answered by seconds.
    std::printf("%-8s %-16s %9ld %9ld %7.2f%% %11.0f %9.1f %9.1f %9.1f\n", target, qPrintable(mode), r.sent,
                r.answered, r.sent ? 100.0 * double(r.sent - r.answered) / double(r.sent) : 0.0,
                r.seconds > 0 ? double(r.answered) / r.seconds : 0.0, r.p50, r.p99, r.max);
    std::fflush(stdout);
}

quint16 freePort()
{
    // The kernel picks a port for a socket bound to port 0, which is closed again so that the
    // service or socat can bind that port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    double seconds = 2;
    QList<double> rates{5000, 20000, 50000};
    int burstSize = 200;
    QString servicePath = QStringLiteral(ZUB_SERVICE_BIN);
    for (const QString &a : app.arguments().mid(1)) {
        if (a.startsWith("--seconds="))
            seconds = a.mid(10).toDouble();
        else if (a.startsWith("--burst="))
            burstSize = a.mid(8).toInt();
        else if (a.startsWith("--service="))
            servicePath = a.mid(10);
        else if (a.startsWith("--rates=")) {
            rates.clear();
            for (const QString &r : a.mid(8).split(u','))
                rates << r.toDouble();
        }
    }
    // A timer slack of 1 ns lets ppoll wake close to each due time instead of within the default
    // 50 µs.
    prctl(PR_SET_TIMERSLACK, 1UL);

    QTemporaryDir dir;
    const QString config = dir.filePath("config.ini");
    {
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        // The settings file handed to the service, its lines ended with CR LF.
        f.write("[Server]\r\nOSAuth=0\r\nDriver=1\r\nPhrasesLocation=SRV01:C:\\Data\\zubphrases.mdf\r\n"
                "Location=SRV01:zublicense\r\nStatsLocation=SRV01:zubstats\r\n");
    }
    const quint16 servicePort = freePort();
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(servicePath, {"--port=" + QString::number(servicePort), "--config=" + config});
    // Started only means the process runs; probe later waits until it answers.
    if (!service.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(servicePath));
        return 1;
    }

    QProcess echo;
    const quint16 echoPort = freePort();
    const QString socat = QStandardPaths::findExecutable("socat");
    if (!socat.isEmpty()) {
        echo.setProcessChannelMode(QProcess::ForwardedChannels);
        // One socket in, the same socket out through a pipe: a bare echo.
        echo.start(socat, {"-b", "65536", "UDP4-LISTEN:" + QString::number(echoPort) + ",bind=127.0.0.1", "PIPE"});
        echo.waitForStarted();
    }

    std::printf("discovery on loopback: %g s per paced rate, bursts of %d\n", seconds, burstSize);
    std::printf("%-8s %-16s %9s %9s %8s %11s %9s %9s %9s\n", "target", "mode", "sent", "answered", "lost",
                "answers/s", "p50 us", "p99 us", "max us");

    struct Target
    {
        const char *name;
        quint16 port;
        bool echo;
    };
    QList<Target> targets{{"service", servicePort, false}};
    // The echo target is added only when socat is running.
    if (echo.state() == QProcess::Running)
        targets.append({"echo", echoPort, true});
    else
        std::printf("socat not found: no echo reference\n");

    for (const Target &t : targets) {
        // One client per target: socat's echo stays with its first peer.
        Client c(t.port);
        // The echo returns the request itself, so the request's length is the unit for merged
        // answers.
        if (t.echo)
            c.setUnit(c.request().size());
        // A target that gives no answer within the probe's tries is skipped.
        if (!c.probe()) {
            std::printf("%-8s does not answer\n", t.name);
            continue;
        }
        for (double rate : rates)
            print(t.name, QStringLiteral("paced %1/s").arg(rate), paced(c, rate, seconds));
        print(t.name, QStringLiteral("burst %1").arg(burstSize), burst(c, burstSize, seconds));
    }

    // Each process is asked to terminate, then waited on for up to 5 s.
    service.terminate();
    service.waitForFinished(5000);
    if (echo.state() == QProcess::Running) {
        echo.terminate();
        echo.waitForFinished(5000);
    }
    return 0;
}
