#pragma once

#include "DbBackend.h"
#include "FirebirdErrors.h"
#include "FirebirdReplyWatchdog.h"

#include <QList>

#include <memory>

namespace Firebird {
class IAttachment;
class IProvider;
} // namespace Firebird

class FirebirdEventListener;
class FirebirdStatement;
class FirebirdTransaction;

// The Firebird backend over the OO API of libfbclient (Firebird 3).
//
// Location: "Server=" + "Database="; with a server part the database is
// attached as "server:path" over TCP ("server/port" passes through), without
// one the path is opened in-process by the embedded engine. The connection
// character set is always UTF8.
//
// Transactions are real Firebird transactions, any number in parallel on one
// attachment. The backend keeps track of its transactions and statements so
// that close() can commit and release them before the attachment goes away.
class FirebirdBackend : public DbBackend
{
public:
    FirebirdBackend();
    ~FirebirdBackend() override;

    TDriverType driverType() const override { return dtFirebird; }

    void open(const ConnectionParams &params) override;
    void close() override;
    bool isOpen() const override { return m_attachment != nullptr; }

    std::unique_ptr<BackendTransaction> createTransaction(const TransactionOptions &options) override;
    std::unique_ptr<BackendStatement> createStatement(BackendTransaction *transaction) override;

    bool executeScriptCommand(const QString &statement, const ConnectionParams &params) override;

    bool supportsEvents() const override { return true; }
    void registerEvents(const QStringList &names, EventCallback callback) override;
    void unregisterEvents() override;
    void setReplyLimit(int seconds) override { m_watchdog.setSeconds(seconds); }
    // Over TCP the attachment is aborted (the connection is lost: true);
    // in-process the call under way is cancelled (false). See
    // FirebirdReplyWatchdog::interrupt.
    bool interrupt() override { return m_watchdog.interrupt(); }

    // A parsed "CREATE DATABASE 'path' [USER 'u'] [PASSWORD 'p'] [PAGE_SIZE [=] n]
    // [DEFAULT CHARACTER SET x]" statement ("CREATE SCHEMA" is the same).
    struct CreateDatabase {
        QString path;
        QString user;
        QString password;
        int pageSize = 0;
        QString charset;
    };
    // False when the statement is no CREATE DATABASE; throws DbException
    // (ekInvalidParams) when it is one but cannot be read.
    static bool parseCreateDatabase(const QString &statement, CreateDatabase *out);

    // The name handed to the client library: "server:path", or the path alone.
    static QString attachName(const QString &server, const QString &database);
    // Whether a location carries a server part: a colon at position 3 or later.
    static bool hasServerPart(const QString &location);

    // For the backend's own classes.
    Firebird::IAttachment *attachment() const { return m_attachment; }
    void forgetTransaction(FirebirdTransaction *t);
    void forgetStatement(FirebirdStatement *s);
    // The open attachment; throws DbException when the connection is closed.
    Firebird::IAttachment *requireAttachment() const;

    // Runs a call that waits for the server: Firebird exceptions become
    // DbException, and on a connection over TCP the wait is bounded by the
    // reply time-out ("ReplyTimeout="). When the bound runs out, or another
    // thread interrupts, the connection is closed under the call, which then
    // fails as ekServerGone; so does every later call, at once.
    template <typename F>
    auto call(F &&fn) -> decltype(fn())
    {
        FirebirdReplyWatchdog::Scope scope(m_watchdog);
        if (scope.lost() != FirebirdReplyWatchdog::Loss::None)
            throw lostError(scope.lost(), QString());
        try {
            return FirebirdErrors::guarded(std::forward<F>(fn));
        } catch (const DbException &e) {
            if (scope.lost() != FirebirdReplyWatchdog::Loss::None)
                throw lostError(scope.lost(), e.message(), &e);
            throw;
        }
    }
    // The same bound for calls that must not throw (commit at close).
    FirebirdReplyWatchdog &watchdog() { return m_watchdog; }

private:
    void attach(const QString &name, const QByteArray &dpb, bool create, int replyTimeoutSeconds);
    // The error of a call on an attachment that was aborted; the cause is
    // the client library's error of the call, if it got that far.
    DbException lostError(FirebirdReplyWatchdog::Loss why, const QString &detail,
                          const DbException *cause = nullptr) const;
    void closeAttachment();

    Firebird::IProvider *m_provider = nullptr;
    Firebird::IAttachment *m_attachment = nullptr;
    std::unique_ptr<FirebirdTransaction> m_defaultTransaction;
    std::unique_ptr<FirebirdEventListener> m_events;
    QList<FirebirdTransaction *> m_transactions;
    QList<FirebirdStatement *> m_statements;
    FirebirdReplyWatchdog m_watchdog;
};

// The factory's entry for back-end 0.
std::unique_ptr<DbBackend> createFirebirdBackend();
