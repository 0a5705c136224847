/*
 * Copies a parameter's device into a sink in bounded chunks, so a large value never sits in memory
 * whole.
 */
#include "DbBlobStream.h"

#include "DbException.h"

#include <QIODevice>

#include <vector>

namespace DbBlobStreams {

DbBlobStream fromValue(const QVariant &value)
{
    return value.canConvert<DbBlobStream>() ? value.value<DbBlobStream>() : DbBlobStream();
}

void pump(TDriverType type, const DbBlobStream &stream, qint64 chunkSize,
          const std::function<void(const char *data, qint64 length)> &sink)
{
    if (!stream.device || !stream.device->isReadable())
        throw DbException(type, QStringLiteral("The data to send cannot be read"), TDBErrorKind::ekOther);
    // The buffer is the smaller of chunkSize and size, but at least one byte: size 10 with chunk
    // 4096 gives 10 bytes.
    std::vector<char> buffer(size_t(qMax<qint64>(1, qMin(chunkSize, stream.size))));
    qint64 left = stream.size;
    // With size 0 the loop never runs and sink is never called.
    while (left > 0) {
        const qint64 want = qMin<qint64>(left, qint64(buffer.size()));
        const qint64 got = stream.device->read(buffer.data(), want);
        // A read of 0 before size bytes have arrived counts as early end, not as a wait.
        if (got <= 0) {
            const QString why = got < 0 ? stream.device->errorString() : QStringLiteral("the data ended early");
            throw DbException(type, QStringLiteral("Reading the data to send failed: %1").arg(why),
                              TDBErrorKind::ekOther);
        }
        sink(buffer.data(), got);
        left -= got;
    }
}

} // namespace DbBlobStreams
