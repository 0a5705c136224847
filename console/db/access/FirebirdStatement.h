#pragma once

#include "DbBackend.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

namespace Firebird {
class IMessageMetadata;
class IResultSet;
class IStatement;
class ITransaction;
} // namespace Firebird

class FirebirdBackend;
class FirebirdTransaction;

// A prepared Firebird statement (IStatement, dialect 3) running in one
// FirebirdTransaction. Input messages are built from the bound values (text
// as UTF8 VARCHAR, long text and binary data as blobs, integers as BIGINT,
// floating values as DOUBLE PRECISION, dates and times as TIMESTAMP/DATE/TIME);
// result rows are read from the output message into QVariants.
class FirebirdStatement : public BackendStatement
{
public:
    FirebirdStatement(FirebirdBackend *backend, FirebirdTransaction *transaction);
    ~FirebirdStatement() override;

    void prepare(const QString &sql) override;
    void execute(const QList<BoundValue> &values) override;
    qint64 rowsAffected() const override { return m_rowsAffected; }

    int columnCount() const override { return int(m_columns.size()); }
    QString columnName(int index) const override;
    bool fetch() override;
    QVariant value(int index) const override;
    void close() override;

    // Called by the backend before the attachment goes away: releases the
    // statement (it is prepared again from its text on the next execute).
    // With backendGone the backend object itself is being destroyed.
    void detach(bool backendGone);
    // Called by the backend when a transaction object is destroyed: a
    // statement running in it is released and fails from then on.
    void transactionGone(FirebirdTransaction *transaction);

private:
    struct Column {
        QString name;
        unsigned type = 0;
        int subType = 0;
        int scale = 0;
        unsigned length = 0;
        unsigned charSet = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };

    void releaseStatement() noexcept;
    FirebirdTransaction *transaction() const; // throws when it is gone
    void closeCursor() noexcept;
    Firebird::IMessageMetadata *buildInput(const QList<BoundValue> &values, Firebird::ITransaction *tra,
                                           QByteArray *buffer);
    void decodeRow();
    QByteArray readBlob(const void *blobId) const;
    void loadBlob(int index) const;

    FirebirdBackend *m_backend;
    FirebirdTransaction *m_transaction;
    QString m_sql;
    Firebird::IStatement *m_statement = nullptr;
    Firebird::IMessageMetadata *m_inMeta = nullptr;
    Firebird::IMessageMetadata *m_outMeta = nullptr;
    Firebird::IResultSet *m_cursor = nullptr;
    unsigned m_type = 0;
    bool m_hasCursor = false;
    bool m_singletonRow = false; // EXECUTE PROCEDURE: the output row waits for fetch()
    QList<Column> m_columns;
    QByteArray m_outBuffer;
    // The current row; blob columns are read when their value is asked for.
    mutable QList<QVariant> m_row;
    mutable QList<int> m_blobColumns; // columns of m_row still to be read
    qint64 m_rowsAffected = -1;
};
