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
// Rows are read with SQLGetData, long values in chunks, and buffered when
// the statement runs, so the connection is free again at once.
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
    void readAllRows();
    QVariant readColumn(int index);
    QByteArray readLong(int index, short cType, bool *isNull);

    std::shared_ptr<MSSQLSession> m_session;
    BackendTransaction *m_transaction;
    void *m_stmt = nullptr;
    QString m_sql;
    bool m_prepared = false;
    bool m_cursorOpen = false;
    std::vector<Param> m_params;
    std::vector<Column> m_columns;
    QList<QVariantList> m_rows;
    qsizetype m_next = 0;
    QVariantList m_row;
    QByteArray m_chunk;
    qint64 m_rowsAffected = -1;
};
