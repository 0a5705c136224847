/*
 * Sends one plain-text mail over SMTP using libcurl's easy interface. parseAddressList turns the
 * address field into bare recipient addresses. compose builds the headers and a Base64 UTF-8 body,
 * using helpers that flatten line breaks and encode non-ASCII text. send validates the recipients,
 * server name, login policy and sender, builds an smtp or smtps URL and sets up libcurl.
 * readUpload then feeds the composed bytes to libcurl, and an optional atomic flag can cancel the
 * transfer. A failing libcurl code is sorted into a connection or transaction stage and turned
 * into a readable message.
 */
#include "SmtpMailer.h"

#include "CurlGlobal.h"

#include "TextFormat.h"
#include "TextProtection.h"

#include <QHostAddress>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace {

// Seconds; passed as CURLOPT_CONNECTTIMEOUT and CURLOPT_TIMEOUT in send.
constexpr long ConnectTimeoutSeconds = 20;
constexpr long TransferTimeoutSeconds = 120;

// Only printable ASCII 32 to 126 counts. A tab or DEL makes the text take the encoded form, and an
// empty text counts as ASCII.
bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 126 || c.unicode() < 32)
            return false;
    }
    return true;
}

// A header value on one line: line breaks would start headers of their own.
QString oneLine(QString text)
{
    // The CR LF pair is replaced first so that it becomes one space, not two: "a\r\nb" gives "a
    // b".
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// RFC 2047 encoded word for texts that are not plain ASCII.
QByteArray headerText(const QString &text)
{
    const QString line = oneLine(text);
    if (isAscii(line))
        return line.toUtf8();
    // The whole line becomes a single Base64 encoded word in UTF-8.
    return "=?UTF-8?B?" + line.toUtf8().toBase64() + "?=";
}

QByteArray displayName(const QString &name)
{
    const QString line = oneLine(name);
    if (isAscii(line)) {
        QString quoted = line;
        // Backslashes are escaped before quotes, so the backslashes added for quotes are not
        // doubled again. For example, Ann "A" becomes "Ann \"A\"".
        quoted.replace(u'\\', QLatin1String("\\\\"));
        quoted.replace(u'"', QLatin1String("\\\""));
        return '"' + quoted.toUtf8() + '"';
    }
    return headerText(line);
}

// Every break is first reduced to LF and only then widened to CR LF, so an existing CR LF does not
// turn into CR CR LF. For example, "a\r\nb\rc\nd" gives "a\r\nb\r\nc\r\nd".
QByteArray crlfLines(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return t.toUtf8();
}

// The server as the host part of the address; empty when it is no host
// name or IP address (a port, path or login written into the name would
// change where and how the mail goes).
QString hostForUrl(const QString &server)
{
    // IP literals pass as they are, and IPv6 ones get brackets so that the port can follow: "::1"
    // becomes "[::1]".
    const QString host = server.trimmed();
    QHostAddress address;
    if (address.setAddress(host))
        return address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + host + u']' : host;
    // Other names go through IDNA conversion to ASCII, and an empty result means the name could
    // not be converted.
    const QString ace = QString::fromLatin1(QUrl::toAce(host));
    if (ace.isEmpty())
        return QString();
    // Only letters, digits, '.', '-' and '_' may remain. "mail.example.com:25" fails on the colon,
    // so send reports an invalid server name.
    for (QChar c : ace) {
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_') || c.unicode() > 127)
            return QString();
    }
    return ace;
}

// The composed message and how many of its bytes have already been handed to libcurl.
struct Upload {
    QByteArray data;
    qsizetype position = 0;
};

// libcurl's read callback copies at most size * count bytes from the current position. Returning 0
// once all data is out tells libcurl the upload has ended.
size_t readUpload(char *buffer, size_t size, size_t count, void *userData)
{
    auto *upload = static_cast<Upload *>(userData);
    const qsizetype room = qsizetype(size * count);
    const qsizetype n = qMin(room, upload->data.size() - upload->position);
    if (n <= 0)
        return 0;
    memcpy(buffer, upload->data.constData() + upload->position, size_t(n));
    upload->position += n;
    return size_t(n);
}

// libcurl asks about once a second, also while it waits for the server.
int abortRequested(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort the transfer, so setting the flag ends send with a
    // failure. A null pointer never aborts.
    const auto *abort = static_cast<const std::atomic_bool *>(userData);
    return abort && abort->load() ? 1 : 0;
}

// Deleters that let unique_ptr release the easy handle and the recipient list on every return path
// of send.
struct CurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// Codes from resolving, connecting, the URL or TLS setup count as the Create stage; all other
// failures count as the SMTP transaction's Send stage.
bool connectionStage(CURLcode code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_WEIRD_SERVER_REPLY:
        return true;
    default:
        return false;
    }
}

QString errorText(CURLcode code, const char *detailBuffer, const MailSettings &settings)
{
    // The error buffer's detail is preferred over libcurl's general text for the code.
    const QString detail = QString::fromUtf8(detailBuffer).trimmed();
    const QString general = QString::fromUtf8(curl_easy_strerror(code));
    const QString reason = detail.isEmpty() ? general : detail;
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return formatText(textOr(655, QStringLiteral("The certificate of the mail server %s could not be verified "
                                                     "(%s). If the server uses a certificate of your own "
                                                     "certification authority, name its CA file in the e-mail "
                                                     "settings.")),
                          {settings.server, reason});
    case CURLE_USE_SSL_FAILED:
        return formatText(textOr(656, QStringLiteral("The mail server %s does not offer an encrypted connection "
                                                     "(STARTTLS), which \"Use encrypted authentification\" "
                                                     "requires.")),
                          {settings.server});
    case CURLE_SSL_CACERT_BADFILE:
        return formatText(textOr(657, QStringLiteral("The CA file %s could not be read (%s).")),
                          {settings.caFile, reason});
    // Other codes show the general text, with the detail in parentheses only when it adds
    // something different.
    default:
        if (detail.isEmpty() || detail == general)
            return general;
        return general + QStringLiteral(" (") + detail + u')';
    }
}

} // namespace

QStringList SmtpMailer::parseAddressList(const QString &text)
{
    QStringList entries;
    QString current;
    bool quoted = false;
    bool angle = false;
    // First pass: ',' and ';' split entries only outside quotes and angle brackets. A quote inside
    // brackets does not toggle quoting, and a bracket inside quotes is ignored. The separators
    // themselves are dropped.
    for (QChar c : text) {
        if (c == u'"' && !angle)
            quoted = !quoted;
        else if (c == u'<' && !quoted)
            angle = true;
        else if (c == u'>' && !quoted)
            angle = false;
        if ((c == u',' || c == u';') && !quoted && !angle) {
            entries << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The text after the last separator is always added, so ", ;" gives three empty entries, which
    // the second pass drops.
    entries << current;

    QStringList addresses;
    for (const QString &entry : std::as_const(entries)) {
        QString address = entry.trimmed();
        const qsizetype open = address.lastIndexOf(u'<');
        if (open >= 0) {
            const qsizetype close = address.indexOf(u'>', open);
            address = address.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
        }
        // An address is one word on one line.
        if (address.isEmpty() || address.contains(u' ') || address.contains(u'\r') || address.contains(u'\n'))
            continue;
        addresses << address;
    }
    return addresses;
}

QByteArray SmtpMailer::compose(const Message &message, const QDateTime &date)
{
    QByteArray out;
    // Each header is written as "Name: value" followed by CR LF.
    const auto header = [&out](const char *name, const QByteArray &value) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    };
    header("Date", date.toString(Qt::RFC2822Date).toLatin1());
    header("From", displayName(message.senderName) + " <" + oneLine(message.senderAddress).toUtf8() + '>');
    header("To", message.recipients.join(QStringLiteral(", ")).toUtf8());
    header("Subject", headerText(message.subject));
    // The Message-ID pairs a random UUID with this machine's host name, or with localhost when the
    // name is empty.
    QString host = QSysInfo::machineHostName();
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    header("Message-ID", '<' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' + host.toUtf8() + '>');
    header("MIME-Version", "1.0");
    header("Content-Type", "text/plain; charset=UTF-8");
    header("Content-Transfer-Encoding", "base64");
    // An empty line ends the headers; the body follows in Base64 with line breaks, from the
    // TextProtection helper.
    out += "\r\n";
    out += TextProtection::base64WithLineBreaks(crlfLines(message.body));
    out += "\r\n";
    return out;
}

SmtpMailer::Result SmtpMailer::send(const MailSettings &settings, const Message &message,
                                    const std::atomic_bool *abort)
{
    Result result;
    // The checks run in order, and each failure returns ok false with the default Create stage: no
    // recipients, an invalid server name, no easy handle, a refused unencrypted login, and a
    // missing sender address.
    if (message.recipients.isEmpty()) {
        result.error = textOr(658, QStringLiteral("The e-mail address list holds no address."));
        return result;
    }
    const QString host = hostForUrl(settings.server);
    if (host.isEmpty()) {
        result.error = formatText(textOr(659, QStringLiteral("The mail server name %s is not valid.")),
                                  {settings.server});
        return result;
    }
    curlGlobalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.error = QStringLiteral("Out of memory");
        return result;
    }
    CURL *c = curl.get();

    if (settings.refusesPlainLogin()) {
        result.error = formatText(textOr(800, QStringLiteral("The login to the mail server %s would be sent "
                                                             "unencrypted. Tick \"Use encrypted "
                                                             "authentification\", use port 465, or allow the "
                                                             "unencrypted login in the e-mail settings.")),
                                  {settings.server});
        return result;
    }
    if (message.senderAddress.trimmed().isEmpty()) {
        result.error = textOr(801, QStringLiteral("The mail has no sender address: name one in the e-mail "
                                                  "settings."));
        return result;
    }
    const QByteArray url = ((settings.usesImplicitTls() ? QStringLiteral("smtps://") : QStringLiteral("smtp://"))
                            + host + u':' + QString::number(settings.port))
                               .toUtf8();
    const QByteArray from = '<' + oneLine(message.senderAddress).toUtf8() + '>';
    std::unique_ptr<curl_slist, SlistDeleter> recipients;
    // curl_slist_append returns the list head, and null on failure. release followed by reset
    // moves ownership to the returned head without freeing it. On failure the list built so far
    // stays owned and is freed on return.
    for (const QString &r : message.recipients) {
        curl_slist *l = curl_slist_append(recipients.get(), ('<' + r.toUtf8() + '>').constData());
        if (!l) {
            result.error = QStringLiteral("Out of memory");
            return result;
        }
        recipients.release();
        recipients.reset(l);
    }
    // The upload, recipient list and error buffer are used through pointers until
    // curl_easy_perform returns, so they must live in this scope.
    Upload upload{compose(message, QDateTime::currentDateTime()), 0};
    const QByteArray user = settings.userName.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray caFile = settings.caFile.toLocal8Bit();
    char detail[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals, which matters because send runs on a worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Mail goes straight to the server, never through an HTTP proxy of the
    // environment.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, TransferTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
    if (settings.authenticates()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        // Restricts the login to the LOGIN mechanism.
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    if (settings.encrypts()) {
        // CURLUSESSL_ALL makes the transfer fail with CURLE_USE_SSL_FAILED when the server offers
        // no TLS, and errorText reports that code with its own message. TLS 1.2 is the lowest
        // version allowed, and both the certificate and the host name are checked.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // Without a CA file, libcurl's default certificate store is used.
        if (!caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    } else {
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    }

    if (abort) {
        // Progress callbacks are off by default; turning them on lets abortRequested run. The
        // const_cast only fits libcurl's void pointer, since the callback only reads the flag.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abortRequested);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool *>(abort));
    }

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) {
        result.ok = true;
        return result;
    }
    // On failure, the stage comes from connectionStage and the text from errorText.
    result.stage = connectionStage(code) ? Stage::Create : Stage::Send;
    result.error = errorText(code, detail, settings);
    return result;
}
