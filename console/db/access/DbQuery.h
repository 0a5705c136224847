#pragma once

#include "DbBackend.h"
#include "DbBlobStream.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class DbConnection;
class DbTransaction;

// Fetch options per query (what has a meaning for our backends).
struct FetchOptions {
    enum class Cursor { Default, Dynamic, ForwardOnly };
    Cursor cursor = Cursor::Default;
    int rowsetSize = 1000;   // rows a backend fetches per round trip where it can
    int arrayDmlSize = 1000; // rows per batch of array execution
    bool fetchAll = false;   // read the whole result at open
    bool trimStrings = false; // trim trailing blanks of fixed-length text
};

// A named, typed parameter. For array execution a parameter holds one value
// per row (setArrayValue).
class DbParam
{
public:
    DbParam() = default;
    explicit DbParam(const QString &name) : m_name(name) {}

    QString name() const { return m_name; }
    TParamType dataType() const { return m_type; }
    void setDataType(TParamType t) { m_type = t; }

    void setValue(const QVariant &v) { m_value = v; }
    QVariant value() const { return m_value; }
    void setAsWideString(const QString &s) { m_type = TParamType::WideString; m_value = s; }
    void setAsMemo(const QString &s) { m_type = TParamType::Memo; m_value = s; }
    void setAsBlob(const QByteArray &b) { m_type = TParamType::Blob; m_value = b; }
    void setAsInteger(qint64 i) { m_type = TParamType::Integer; m_value = i; }
    void setAsDateTime(const QDateTime &d) { m_type = TParamType::DateTime; m_value = d; }
    // size bytes read from the device (at its current position) while the
    // statement runs, in chunks: a large file never lies in memory whole.
    // The device must stay open until the statement has run.
    void setAsBlobStream(QIODevice *device, qint64 size)
    {
        m_type = TParamType::BlobStream;
        m_value = QVariant::fromValue(DbBlobStream{device, size});
    }
    void clear() { m_value = QVariant(); }

    void setArrayValue(int row, const QVariant &v);
    QVariant arrayValue(int row) const { return row < m_array.size() ? m_array[row] : QVariant(); }

private:
    QString m_name;
    TParamType m_type = TParamType::Auto;
    QVariant m_value;
    QList<QVariant> m_array;
};

// A statement runner on a connection and a transaction. Statement text may
// carry condition escapes ({IF FB}...{fi}, {iif (...)}), expanded for the
// connection's back-end, and named parameters ":name".
class DbQuery
{
public:
    // What the execution error hook decides for a failed statement.
    enum class ErrorAction {
        Raise, // the error propagates (after the connection's error hook)
        Fail,  // stop with failure: the error propagates even when the
               // connection's hook would swallow it; nothing is retried
    };
    using ExecuteErrorHook = std::function<ErrorAction(const DbException &)>;

    DbQuery(DbConnection *connection, DbTransaction *transaction);
    ~DbQuery();

    DbConnection *connection() const { return m_connection; }
    DbTransaction *transaction() const { return m_transaction; }
    void setTransaction(DbTransaction *t);

    void setSQL(const QString &sql);
    QString sql() const { return m_sql; }
    // The statement as sent to the engine (escapes expanded, ":name" -> "?").
    QString expandedSQL() const;

    DbParam &paramByName(const QString &name); // created on first use
    QList<DbParam> params() const;
    void clearParams();

    void setFetchOptions(const FetchOptions &o) { m_fetch = o; }
    FetchOptions fetchOptions() const { return m_fetch; }
    void setExecuteErrorHook(ExecuteErrorHook hook) { m_execHook = std::move(hook); }

    // Runs a statement without reading rows; rowsAffected() tells how many rows changed.
    void execSQL();
    // Array execution: runs the statement for rows offset..times-1 of the
    // array values, sent in batches of FetchOptions::arrayDmlSize rows.
    void execute(int times, int offset = 0);
    qint64 rowsAffected() const { return m_rowsAffected; }

    // Reading.
    void open();
    void close();
    bool active() const;
    bool eof() const;
    void next();
    int fieldCount() const;
    QString fieldName(int index) const;
    int fieldIndex(const QString &name) const; // case-insensitive, -1 when absent
    QVariant field(int index) const;
    QVariant fieldByName(const QString &name) const; // throws DbException for an unknown name
    bool isNull(const QString &name) const;
    qint64 asInteger(const QString &name) const;   // 0 for NULL
    double asFloat(const QString &name) const;
    QString asString(const QString &name) const;   // empty for NULL
    QDateTime asDateTime(const QString &name) const;
    QByteArray asBlob(const QString &name) const;

private:
    friend class DbConnection;
    friend class DbTransaction;
    void prepareIfNeeded();
    void runGuarded(const std::function<void()> &fn);
    QList<BoundValue> boundValues(int row) const; // row -1: the single values
    void readRow();
    void releaseStatement(); // drops the backend statement (connection closes)

    DbConnection *m_connection;
    DbTransaction *m_transaction;
    QString m_sql;
    QList<DbParam> m_params;
    FetchOptions m_fetch;
    ExecuteErrorHook m_execHook;
    std::unique_ptr<BackendStatement> m_stmt;
    QString m_preparedText;
    QStringList m_markerNames;
    QHash<QString, int> m_columns;       // upper-case name -> first column of that name
    // Reading by name: each spelling a caller used, in the order of first use,
    // with its column (or -1); the hash finds an entry's position. Callers read
    // the fields of every row in the same order, so the entry after the last
    // one read is tried first.
    mutable QList<QPair<QString, int>> m_lookupOrder;
    mutable QHash<QString, qsizetype> m_lookups;
    mutable qsizetype m_nextLookup = 0;
    QStringList m_columnNames;
    QList<QVariant> m_row;               // the current row
    QList<QList<QVariant>> m_buffer;     // rows read ahead (fetch-all mode)
    bool m_active = false;
    bool m_eof = true;
    qint64 m_rowsAffected = -1;
};
