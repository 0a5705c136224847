#pragma once

#include <QVariant>

// Declared type of a statement parameter. Auto takes the type from the value.
enum class TParamType : int {
    Auto,
    WideString, // text up to a column's length (UTF-8 / NVARCHAR)
    Memo,       // long text (BLOB SUB_TYPE TEXT, TEXT, NVARCHAR(MAX))
    Blob,       // binary (QByteArray)
    Integer,    // 32/64-bit integer
    Float,      // double
    DateTime,   // QDateTime / QDate
    BlobStream, // binary read from a device while the statement runs (DbBlobStream)
};

// One parameter value as handed to a backend: a null QVariant is SQL NULL.
struct BoundValue {
    TParamType type = TParamType::Auto;
    QVariant value;
    bool operator==(const BoundValue &o) const { return type == o.type && value == o.value; }
};
