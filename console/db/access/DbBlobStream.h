#pragma once

#include "DbTypes.h"

#include <QMetaType>
#include <QVariant>

#include <functional>

class QIODevice;

// A binary parameter value that a backend reads from a device while the
// statement runs, chunk by chunk (Firebird blob segments, MariaDB long data,
// ODBC data at execution, SQLite incremental blob I/O), so that a large file
// is never held in memory whole. The device belongs to the caller and stays
// open until the statement has run; size bytes are read from its current
// position.
struct DbBlobStream {
    QIODevice *device = nullptr;
    qint64 size = 0;

    bool operator==(const DbBlobStream &o) const { return device == o.device && size == o.size; }
};
Q_DECLARE_METATYPE(DbBlobStream)

namespace DbBlobStreams {

// The stream a parameter value holds (device null when it holds none).
DbBlobStream fromValue(const QVariant &value);

// Reads the stream in chunks of at most chunkSize bytes and hands each to
// sink. Throws DbException (back-end type, ekOther) when the device fails or
// ends before size bytes.
void pump(TDriverType type, const DbBlobStream &stream, qint64 chunkSize,
          const std::function<void(const char *data, qint64 length)> &sink);

} // namespace DbBlobStreams
