/*
 * Firebird back-end over the client's interface API. It attaches to or creates a database from a
 * parameter block built from the connection parameters or a parsed CREATE DATABASE statement. It
 * keeps raw pointers to every statement and transaction it hands out, so closing or dropping the
 * attachment can detach them first. A reply watchdog is armed for each attachment and also covers
 * close and DROP DATABASE. Script commands are recognised here before plain SQL is prepared. Event
 * registration keeps at most one listener.
 */
#include "FirebirdBackend.h"

#include "FirebirdEngine.h"
#include "FirebirdErrors.h"
#include "FirebirdEventListener.h"
#include "FirebirdStatement.h"
#include "FirebirdTransaction.h"
#include "SqlEscapes.h"

#include <QRegularExpression>

using namespace Firebird;

namespace {

// Only "Yes" or "True" in any case, or "1", after trimming, switch the option on. "on" or "2"
// leave it off.
bool switchIsOn(const QString &v)
{
    const QString s = v.trimmed();
    return s.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
}

// A parameter block built with IXpbBuilder, copied out.
template <typename Fill>
QByteArray buildDpb(Fill fill)
{
    // The builder is disposed on both the normal and the error path. The buffer is copied into a
    // QByteArray before that.
    return FirebirdErrors::guarded([&] {
        FbStatus fs;
        auto *st = fs.get();
        IXpbBuilder *dpb = FirebirdErrors::master()->getUtilInterface()->getXpbBuilder(st, IXpbBuilder::DPB,
                                                                                        nullptr, 0);
        QByteArray out;
        try {
            fill(st, dpb);
            out = QByteArray(reinterpret_cast<const char *>(dpb->getBuffer(st)), int(dpb->getBufferLength(st)));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
        return out;
    });
}

// Credentials from the parameter list. With "OSAuthent=Yes" none are sent:
// Firebird on Linux has no operating-system trusted authentication for remote
// connections (the server's Win_Sspi plugin exists only on Windows), and the
// embedded engine needs no credentials at all; so the client library falls
// back on its own defaults (ISC_USER / ISC_PASSWORD, or the OS user for the
// embedded engine).
void addCredentials(ThrowStatusWrapper *st, IXpbBuilder *dpb, const QString &user, const QString &password)
{
    // Empty values are left out of the block, so no empty user name or password is sent.
    if (!user.isEmpty())
        dpb->insertString(st, isc_dpb_user_name, user.toUtf8().constData());
    if (!password.isEmpty())
        dpb->insertString(st, isc_dpb_password, password.toUtf8().constData());
}

// Reads one token of a CREATE DATABASE statement: a quoted string ('' and ""
// escape their quote) or a word up to white space or "=".
class Tokenizer
{
public:
    explicit Tokenizer(const QString &s) : m_s(s) {}

    bool atEnd()
    {
        skipSpace();
        return m_pos >= m_s.size();
    }
    // Next token; *quoted tells whether it was a quoted string.
    QString next(bool *quoted = nullptr)
    {
        skipSpace();
        if (quoted)
            *quoted = false;
        if (m_pos >= m_s.size())
            return QString();
        const QChar c = m_s.at(m_pos);
        // A quoted token may use either quote kind, and a doubled quote gives one: 'a''b' reads as
        // a'b. Reaching the end without a closing quote throws.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString out;
            ++m_pos;
            while (m_pos < m_s.size()) {
                if (m_s.at(m_pos) == c) {
                    if (m_pos + 1 < m_s.size() && m_s.at(m_pos + 1) == c) {
                        out.append(c);
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    if (quoted)
                        *quoted = true;
                    return out;
                }
                out.append(m_s.at(m_pos++));
            }
            throw FirebirdErrors::error(QStringLiteral("Unterminated string in CREATE DATABASE"),
                                        TDBErrorKind::ekInvalidParams);
        }
        // "=" is a token of its own, so "PAGE_SIZE=8192" reads as PAGE_SIZE, =, 8192.
        if (c == QLatin1Char('=')) {
            ++m_pos;
            return QStringLiteral("=");
        }
        const qsizetype start = m_pos;
        // A word stops at a blank, "=" or a quote, so it never takes in a following string.
        while (m_pos < m_s.size() && !m_s.at(m_pos).isSpace() && m_s.at(m_pos) != QLatin1Char('=')
               && m_s.at(m_pos) != QLatin1Char('\'') && m_s.at(m_pos) != QLatin1Char('"'))
            ++m_pos;
        return m_s.mid(start, m_pos - start);
    }

private:
    void skipSpace()
    {
        while (m_pos < m_s.size() && m_s.at(m_pos).isSpace())
            ++m_pos;
    }
    QString m_s;
    qsizetype m_pos = 0;
};

} // namespace

std::unique_ptr<DbBackend> createFirebirdBackend()
{
    return std::make_unique<FirebirdBackend>();
}

FirebirdBackend::FirebirdBackend()
{
    // The provider is kept for the backend's lifetime and released in the destructor.
    m_provider = FirebirdErrors::master()->getDispatcher();
    // The default transaction exists from construction on. It serves statements created without a
    // transaction.
    m_defaultTransaction = std::make_unique<FirebirdTransaction>(this, TransactionOptions());
}

FirebirdBackend::~FirebirdBackend()
{
    // Statements and transactions still registered after close are detached with true, statements
    // first, before the default transaction and the provider are let go.
    close();
    for (FirebirdStatement *s : std::as_const(m_statements))
        s->detach(true);
    m_statements.clear();
    for (FirebirdTransaction *t : std::as_const(m_transactions))
        t->detach(true);
    m_transactions.clear();
    m_defaultTransaction.reset();
    if (m_provider)
        m_provider->release();
}

QString FirebirdBackend::attachName(const QString &server, const QString &database)
{
    const QString s = server.trimmed();
    // "srv" with "/data/x.fdb" gives "srv:/data/x.fdb". A blank server gives the database name
    // alone.
    return s.isEmpty() ? database : s + QLatin1Char(':') + database;
}

bool FirebirdBackend::hasServerPart(const QString &location)
{
    // A colon at index 2 or later marks a server part: "srv:/db" has it at 3. "C:\db.fdb" has it
    // at 1, so a drive letter is not taken for a server.
    return location.indexOf(QLatin1Char(':')) >= 2;
}

IAttachment *FirebirdBackend::requireAttachment() const
{
    if (!m_attachment)
        throw FirebirdErrors::error(QStringLiteral("The Firebird connection is not open"));
    return m_attachment;
}

void FirebirdBackend::open(const ConnectionParams &params)
{
    // Any earlier attachment, with its statements and transactions, is closed first.
    close();
    const bool osAuth = switchIsOn(params.value(QStringLiteral("OSAuthent")));
    const QString role = params.value(QStringLiteral("RoleName"));
    bool timeoutOk = false;
    // A missing, non-numeric, zero or negative LoginTimeout falls back to the reply time-out.
    const int timeout = params.value(QStringLiteral("LoginTimeout")).toInt(&timeoutOk);
    const QByteArray dpb = buildDpb([&](ThrowStatusWrapper *st, IXpbBuilder *b) {
        // UTF8 matches the toUtf8 encoding used for every string in the block.
        b->insertString(st, isc_dpb_lc_ctype, "UTF8");
        if (!osAuth)
            addCredentials(st, b, params.value(QStringLiteral("User_Name")), params.value(QStringLiteral("Password")));
        if (!role.isEmpty())
            b->insertString(st, isc_dpb_sql_role_name, role.toUtf8().constData());
        // Without a login time-out a frozen server is still bounded by the reply time-out.
        b->insertInt(st, isc_dpb_connect_timeout, timeoutOk && timeout > 0 ? timeout : params.replyTimeoutSeconds());
    });
    attach(attachName(params.value(QStringLiteral("Server")), params.value(QStringLiteral("Database"))), dpb, false,
           params.replyTimeoutSeconds());
}

void FirebirdBackend::attach(const QString &name, const QByteArray &dpb, bool create, int replyTimeoutSeconds)
{
    const QByteArray file = name.toUtf8();
    FirebirdEngine::keepProgramSignals([&] {
        FirebirdErrors::guarded([&] {
            FbStatus fs;
            auto *st = fs.get();
            const auto *buf = reinterpret_cast<const unsigned char *>(dpb.constData());
            // The same path and block either create a new database or attach to an existing one.
            m_attachment = create ? m_provider->createDatabase(st, file.constData(), unsigned(dpb.size()), buf)
                                  : m_provider->attachDatabase(st, file.constData(), unsigned(dpb.size()), buf);
        });
    });
    // In-process (embedded) attachments have no network to wait for: no
    // bound, only interrupt().
    m_watchdog.watch(m_attachment, replyTimeoutSeconds,
                     hasServerPart(name) ? FirebirdReplyWatchdog::Link::Remote
                                         : FirebirdReplyWatchdog::Link::InProcess);
}

DbException FirebirdBackend::lostError(FirebirdReplyWatchdog::Loss why, const QString &detail,
                                       const DbException *cause) const
{
    // A reply time-out names the watchdog's seconds. Any other loss gives the general message.
    // Detail text is appended in parentheses.
    QString message = why == FirebirdReplyWatchdog::Loss::ReplyTimeout
                          ? QStringLiteral("The database server did not answer within %1 seconds; the connection "
                                           "was closed.")
                                .arg(m_watchdog.seconds())
                          : QStringLiteral("The wait for the database server was ended; the connection was closed.");
    if (!detail.isEmpty())
        message += QStringLiteral(" (%1)").arg(detail);
    if (!cause)
        return DbException(dtFirebird, message, TDBErrorKind::ekServerGone);
    // With a cause, its native code, extended code and SQL state are carried over, so callers
    // still see the engine's codes.
    return DbException(dtFirebird, message, TDBErrorKind::ekServerGone, cause->nativeCode(), cause->extendedCode(),
                       cause->sqlState());
}

void FirebirdBackend::close()
{
    // Ending transactions and detaching wait for the server as well.
    {
        // The scope covers ending the transactions and detaching, so these waits are bounded too.
        FirebirdReplyWatchdog::Scope scope(m_watchdog);
        closeAttachment();
    }
    // The watchdog is disarmed once no attachment is left.
    m_watchdog.watch(nullptr, 0);
}

void FirebirdBackend::closeAttachment()
{
    // Events first: the listener's thread uses the attachment.
    m_events.reset();
    // Statements and transactions are detached with false before the attachment goes. They stay in
    // their lists and remain usable objects.
    for (FirebirdStatement *s : std::as_const(m_statements))
        s->detach(false);
    m_defaultTransaction->detach(false);
    for (FirebirdTransaction *t : std::as_const(m_transactions))
        t->detach(false);
    // Even without an attachment, the statements and transactions above have already been
    // detached.
    if (!m_attachment)
        return;
    try {
        FbStatus fs;
        auto *st = fs.get();
        m_attachment->detach(st); // releases the interface on success
    } catch (...) {
        // Connection already lost: just drop our reference.
        m_attachment->release();
    }
    m_attachment = nullptr;
}

std::unique_ptr<BackendTransaction> FirebirdBackend::createTransaction(const TransactionOptions &options)
{
    auto t = std::make_unique<FirebirdTransaction>(this, options);
    // The caller owns the transaction. The raw pointer stays listed until forgetTransaction
    // removes it.
    m_transactions.append(t.get());
    return t;
}

std::unique_ptr<BackendStatement> FirebirdBackend::createStatement(BackendTransaction *transaction)
{
    // A null transaction means the default one. A transaction from another kind of backend is
    // refused.
    auto *fbt = dynamic_cast<FirebirdTransaction *>(transaction);
    if (transaction && !fbt)
        throw FirebirdErrors::error(QStringLiteral("The transaction belongs to another kind of connection"));
    auto s = std::make_unique<FirebirdStatement>(this, fbt ? fbt : m_defaultTransaction.get());
    m_statements.append(s.get());
    return s;
}

void FirebirdBackend::forgetTransaction(FirebirdTransaction *t)
{
    // After removal, every statement is told, so those bound to this transaction drop it.
    m_transactions.removeAll(t);
    // Statements of a transaction that goes away must not reach it later.
    for (FirebirdStatement *s : std::as_const(m_statements))
        s->transactionGone(t);
}

void FirebirdBackend::forgetStatement(FirebirdStatement *s)
{
    m_statements.removeAll(s);
}

bool FirebirdBackend::parseCreateDatabase(const QString &statement, CreateDatabase *out)
{
    // Every statement of a script comes here first: only the first word is
    // looked at unless it is CREATE.
    QString text = SqlEscapes::skipLeadingComments(statement).toString();
    // A quick prefix test. "CREATED ..." passes it but fails the token check below, because the
    // first word read is "CREATED".
    if (!text.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive))
        return false;
    // Trailing semicolons are removed. Otherwise ";" would be read as a word and rejected as an
    // unsupported clause.
    while (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    Tokenizer t(text);
    bool quoted = false;
    if (t.next(&quoted).compare(QLatin1String("CREATE"), Qt::CaseInsensitive) != 0 || quoted)
        return false;
    const QString what = t.next(&quoted);
    // SCHEMA is taken as a synonym of DATABASE. A quoted second word is not a keyword.
    if (quoted
        || (what.compare(QLatin1String("DATABASE"), Qt::CaseInsensitive) != 0
            && what.compare(QLatin1String("SCHEMA"), Qt::CaseInsensitive) != 0))
        return false;

    auto invalid = [](const QString &why) {
        return FirebirdErrors::error(QStringLiteral("CREATE DATABASE: %1").arg(why), TDBErrorKind::ekInvalidParams);
    };
    CreateDatabase result;
    result.path = t.next(&quoted);
    if (!quoted || result.path.isEmpty())
        throw invalid(QStringLiteral("the file name must be a quoted string"));

    auto quotedValue = [&](const char *clause) {
        bool q = false;
        const QString v = t.next(&q);
        if (!q)
            throw invalid(QStringLiteral("%1 needs a quoted string").arg(QLatin1String(clause)));
        return v;
    };
    while (!t.atEnd()) {
        // Clause words are compared in upper case, so "page_size" works.
        const QString word = t.next(&quoted).toUpper();
        if (quoted)
            throw invalid(QStringLiteral("unexpected string"));
        if (word == QLatin1String("USER")) {
            result.user = quotedValue("USER");
        } else if (word == QLatin1String("PASSWORD")) {
            result.password = quotedValue("PASSWORD");
        } else if (word == QLatin1String("PAGE_SIZE")) {
            // Both "PAGE_SIZE 8192" and "PAGE_SIZE = 8192" are accepted.
            QString v = t.next();
            if (v == QLatin1String("="))
                v = t.next();
            bool ok = false;
            result.pageSize = v.toInt(&ok);
            if (!ok)
                throw invalid(QStringLiteral("PAGE_SIZE needs a number"));
        } else if (word == QLatin1String("DEFAULT")) {
            const QString a = t.next().toUpper();
            const QString b = t.next().toUpper();
            if (a != QLatin1String("CHARACTER") || b != QLatin1String("SET"))
                throw invalid(QStringLiteral("DEFAULT must be followed by CHARACTER SET"));
            // The name is taken as written, quoted or not.
            result.charset = t.next();
            if (result.charset.isEmpty())
                throw invalid(QStringLiteral("CHARACTER SET needs a name"));
        } else if (word == QLatin1String("LENGTH")) {
            // "LENGTH [=] n [PAGE[S]]": the initial file length, not needed.
            QString v = t.next();
            // The length value is read and discarded.
            if (v == QLatin1String("="))
                v = t.next();
        } else if (word == QLatin1String("PAGE") || word == QLatin1String("PAGES")) {
            // the optional word after LENGTH n
        } else if (word == QLatin1String("ROLE")) {
            t.next(); // a role name for the creating connection: not applied
        } else {
            // Any other word throws, so a clause this parser does not know is never silently
            // ignored.
            throw invalid(QStringLiteral("unsupported clause %1").arg(word));
        }
    }
    *out = result;
    return true;
}

bool FirebirdBackend::executeScriptCommand(const QString &statement, const ConnectionParams &params)
{
    // isql's DROP DATABASE: removes the attached database and detaches.
    static const QRegularExpression dropDatabase(QStringLiteral("^\\s*DROP\\s+DATABASE\\s*;?\\s*$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    // Only a statement made entirely of DROP DATABASE, with an optional semicolon, matches.
    if (dropDatabase.match(statement).hasMatch()) {
        // Throws when nothing is attached. The same detach order as closeAttachment follows,
        // before the drop.
        IAttachment *attachment = requireAttachment();
        m_events.reset();
        for (FirebirdStatement *s : std::as_const(m_statements))
            s->detach(false);
        m_defaultTransaction->detach(false);
        for (FirebirdTransaction *t : std::as_const(m_transactions))
            t->detach(false);
        // The watchdog bounds the drop as well.
        FirebirdReplyWatchdog::Scope scope(m_watchdog);
        FirebirdErrors::guarded([&] {
            FbStatus fs;
            attachment->dropDatabase(fs.get()); // releases the interface on success
        });
        m_attachment = nullptr;
        m_watchdog.watch(nullptr, 0);
        return true;
    }
    CreateDatabase cd;
    // Not a CREATE DATABASE statement: the caller prepares it as plain SQL.
    if (!parseCreateDatabase(statement, &cd))
        return false;

    // The file name may carry its own server part; otherwise the server of
    // the connection's parameters applies, as for open().
    const QString name = hasServerPart(cd.path) ? cd.path : attachName(params.value(QStringLiteral("Server")), cd.path);
    const bool osAuth = switchIsOn(params.value(QStringLiteral("OSAuthent")));
    QString user = cd.user;
    QString password = cd.password;
    // Credentials come from the statement when it names any. Otherwise they come from the
    // parameters, unless OSAuthent is on, in which case none are sent.
    if (user.isEmpty() && password.isEmpty() && !osAuth) {
        user = params.value(QStringLiteral("User_Name"));
        password = params.value(QStringLiteral("Password"));
    }
    bool timeoutOk = false;
    const int timeout = params.value(QStringLiteral("LoginTimeout")).toInt(&timeoutOk);
    const QByteArray dpb = buildDpb([&](ThrowStatusWrapper *st, IXpbBuilder *b) {
        b->insertString(st, isc_dpb_lc_ctype, "UTF8");
        addCredentials(st, b, user, password);
        // New databases are always created with SQL dialect 3.
        b->insertInt(st, isc_dpb_sql_dialect, 3);
        if (cd.pageSize > 0)
            b->insertInt(st, isc_dpb_page_size, cd.pageSize);
        if (!cd.charset.isEmpty())
            b->insertString(st, isc_dpb_set_db_charset, cd.charset.toUtf8().constData());
        // Without a login time-out a frozen server is still bounded by the reply time-out.
        b->insertInt(st, isc_dpb_connect_timeout, timeoutOk && timeout > 0 ? timeout : params.replyTimeoutSeconds());
        // A user with the administrator role of the security database may
        // create databases when it attaches with that role.
        const QString role = params.value(QStringLiteral("RoleName"));
        if (!role.isEmpty())
            b->insertString(st, isc_dpb_sql_role_name, role.toUtf8().constData());
    });
    // The current attachment is closed before creating. The connection then ends up attached to
    // the new database.
    close();
    attach(name, dpb, true, params.replyTimeoutSeconds());
    return true;
}

void FirebirdBackend::registerEvents(const QStringList &names, EventCallback callback)
{
    // A new registration replaces the old listener. An empty name list only unregisters.
    unregisterEvents();
    if (names.isEmpty())
        return;
    // Needs an open attachment and throws without one.
    m_events = std::make_unique<FirebirdEventListener>(requireAttachment(), names, std::move(callback));
}

void FirebirdBackend::unregisterEvents()
{
    m_events.reset();
}
