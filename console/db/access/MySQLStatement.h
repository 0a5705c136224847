#pragma once

#include "DbBackend.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

class MySQLSession;
struct st_mysql_stmt;
struct st_mysql_res;

// A statement of a MySQL connection. Runs as a server-side prepared
// statement (binary protocol, values bound by type); statements the server
// cannot prepare (error 1295) run over the text protocol instead, without
// parameters. Result rows are buffered on the client when the statement
// runs, so other statements can use the connection while rows are read.
class MySQLStatement : public BackendStatement
{
public:
    MySQLStatement(std::shared_ptr<MySQLSession> session, BackendTransaction *transaction);
    ~MySQLStatement() override;

    void prepare(const QString &sql) override;
    void execute(const QList<BoundValue> &values) override;
    qint64 rowsAffected() const override { return m_rowsAffected; }

    int columnCount() const override { return int(m_names.size()); }
    QString columnName(int index) const override { return m_names.value(index); }
    bool fetch() override;
    QVariant value(int index) const override { return m_row.value(index); }
    void close() override;

    // True when the statement runs over the text protocol.
    bool usesTextProtocol() const { return m_textMode; }

private:
    struct Buffers;

    void releaseStatement();
    void executePrepared(const QList<BoundValue> &values);
    void executeText(const QList<BoundValue> &values);
    void bindParameters(const QList<BoundValue> &values);
    void sendLongData(const QList<BoundValue> &values);
    void bindResult();
    bool fetchPrepared();
    bool fetchText();
    void beginTransaction();

    std::shared_ptr<MySQLSession> m_session;
    BackendTransaction *m_transaction;
    QByteArray m_sql;
    st_mysql_stmt *m_stmt = nullptr;
    bool m_textMode = false;
    bool m_hasPreparedResult = false;
    st_mysql_res *m_textResult = nullptr;
    std::unique_ptr<Buffers> m_buffers;
    QStringList m_names;
    QVariantList m_row;
    qint64 m_rowsAffected = -1;
};
