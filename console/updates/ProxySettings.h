#pragma once

#include <QProcessEnvironment>
#include <QString>

// The console's proxy settings, one set for the whole process: the Online
// Updates page edits them on the main thread, the update check refreshes
// them from the system at its start on its own thread, and every HTTP
// request reads them. Access goes through a lock, so a request always sees
// one consistent set.
namespace ProxySettings {

enum Mode {
    ModeSystem0 = 0, // behaves like ModeSystem
    ModeManual = 1,
    ModeSystem = 2, // obtained from the system (default)
};

struct Values {
    int mode = ModeSystem;
    QString server;    // proxy host; empty means "no proxy"
    int port = 80;     // 0: the proxy's default port
    QString userName;
    QString password;

    bool manual() const { return mode == ModeManual; }
    bool operator==(const Values &) const = default;
};

Values current();
void setCurrent(const Values &values);

// The system's proxy configuration: the first of the environment variables
// https_proxy, HTTPS_PROXY, http_proxy and HTTP_PROXY that is set. User name
// and password always come back empty (credentials in the variable are not
// taken over).
struct SystemProxy {
    QString server;
    int port = 0;
};
SystemProxy ReadSystemProxySettings(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// One proxy value as the variables hold it: "host", "host:port",
// "scheme://[user:password@]host[:port][/]", or a bracketed IPv6 address.
// A port that is not a number gives no proxy; no port gives port 0.
SystemProxy parseProxyValue(const QString &value);

// Where a proxy server of the settings is reached: the server field may be
// typed as "host:port" (the port there wins over the port field), as
// "scheme://host[:port]", as a bracketed IPv6 address with or without a port,
// or as a bare IPv6 address (more than one colon; the port field counts).
struct Endpoint {
    QString host; // without brackets
    int port = 0; // 0: the proxy's default port
    bool isIpv6() const { return host.contains(u':'); }
};
Endpoint proxyEndpoint(const QString &server, int port);

// In system mode (0 or 2), replaces server, port, user name and password
// by the system's configuration; in manual mode does nothing.
void RefreshProxySettings(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

} // namespace ProxySettings
