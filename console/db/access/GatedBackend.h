#pragma once

#include "DbBackend.h"

#include <atomic>
#include <memory>

// A backend around an engine's backend that sends every call that may wait
// for the server through DbCallGate (off the window's thread), and tells
// ServerSilenceWatch while a call waits, so that a server that stops
// answering is noticed within seconds and the waiting call is ended.
// Statements and transactions it hands out are wrapped the same way; local
// reads (values of the current row, column names) run where they are made.
class GatedBackend : public DbBackend
{
public:
    explicit GatedBackend(std::unique_ptr<DbBackend> engine);
    ~GatedBackend() override;

    // Whether DbBackend::create wraps every new backend (the console turns
    // it on at start; off by default).
    static void setEnabled(bool on);
    static bool enabled();
    static std::unique_ptr<DbBackend> wrapIfEnabled(std::unique_ptr<DbBackend> engine);

    DbBackend *engine() const { return m_engine.get(); }

    // When the call in flight on this connection or one of its statements
    // and transactions began, and a number that tells calls apart.
    struct CallState {
        std::atomic<qint64> startedMs{0}; // 0: no call in flight
        std::atomic<quint64> number{0};
        int depth = 0; // nested calls of the thread that runs them
    };
    const std::shared_ptr<CallState> &callState() const { return m_calls; }

    TDriverType driverType() const override;
    void open(const ConnectionParams &params) override;
    void close() override;
    bool isOpen() const override;
    std::unique_ptr<BackendTransaction> createTransaction(const TransactionOptions &options) override;
    std::unique_ptr<BackendStatement> createStatement(BackendTransaction *transaction) override;
    bool executeScriptCommand(const QString &statement, const ConnectionParams &params) override;
    void setAutocommit(bool on) override;
    void setIsolation(TIsolation isolation) override;
    void setReplyLimit(int seconds) override;
    bool supportsEvents() const override;
    void registerEvents(const QStringList &names, EventCallback callback) override;
    void unregisterEvents() override;
    void registerFunction(const QString &name, ScalarFunction fn) override;
    void unregisterFunction(const QString &name) override;
    bool interrupt() override;

private:
    std::unique_ptr<DbBackend> m_engine;
    std::shared_ptr<CallState> m_calls;
};
