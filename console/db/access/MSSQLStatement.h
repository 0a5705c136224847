#pragma once

#include "DbBackend.h"

#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

class MSSQLSession;

// A statement of an ODBC connection. With parameters it is prepared once
// (SQLPrepare) and executed with values bound by type; without parameters it
// runs directly (SQLExecDirect), which every statement of a batch accepts.
// Rows are read with SQLGetData, long values in chunks, one at a time as
// the caller fetches them; SQL Server without MARS serves one result per
// connection, so when anything else is sent on the connection first, the
// rest of the rows is read into memory then (MSSQLSession::settleCursor).
// A caller that reads its result to the end first holds one row at a time.
class MSSQLStatement : public BackendStatement
{
public:
    MSSQLStatement(std::shared_ptr<MSSQLSession> session, BackendTransaction *transaction);
    ~MSSQLStatement() override;

    void prepare(const QString &sql) override;
    void execute(const QList<BoundValue> &values) override;
    qint64 rowsAffected() const override { return m_rowsAffected; }

    int columnCount() const override { return int(m_columns.size()); }
    QString columnName(int index) const override;
    bool fetch() override;
    QVariant value(int index) const override { return m_row.value(index); }
    void close() override;

private:
    struct Column {
        QString name;
        short sqlType = 0;
        short decimals = 0;
    };
    struct Param;

    void *handle();
    void check(short rc, const QString &what);
    void bindParameters(const QList<BoundValue> &values);
    short putStreams(const QList<BoundValue> &values);
    void describeColumns(short count);
    // Reads one row into m_row; false at the end of the first result.
    bool readRow();
    // After the last row: the later results of a batch (their errors
    // surface here), then the cursor is closed.
    void finishResults();
    // Reads the rows still on the wire into m_rows (another statement is
    // about to use the connection).
    void bufferRest();
    QVariant readColumn(int index);
    QByteArray readLong(int index, short cType, bool *isNull);

    std::shared_ptr<MSSQLSession> m_session;
    BackendTransaction *m_transaction;
    void *m_stmt = nullptr;
    QString m_sql;
    bool m_prepared = false;
    bool m_cursorOpen = false;
    bool m_streaming = false; // rows of the first result still on the wire
    std::vector<Param> m_params;
    std::vector<Column> m_columns;
    QList<QVariantList> m_rows;
    qsizetype m_next = 0;
    qint64 m_fetched = 0; // rows read from the wire
    QVariantList m_row;
    QByteArray m_chunk;
    qint64 m_rowsAffected = -1;
};
