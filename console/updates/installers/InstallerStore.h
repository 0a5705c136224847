#pragma once

#include "TConnectionTarget.h"
#include "ZubExceptions.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Stores a client installer in the registry database on a worker thread,
// with a data module of its own opened on the main connection's target: a
// large file never holds the window. One store at a time. The bytes sent
// come back as progress, the outcome through finished(), both on the
// owner's thread. Cancel stops the stream; the store runs in one
// transaction, so a cancelled store leaves nothing behind.
//
// The file's bytes are what is stored: its SHA-256 is taken on the worker
// (or given: the hash of a download), and the stored value is checked
// against it.
class InstallerStore : public QObject
{
    Q_OBJECT
public:
    struct Request {
        TConnectionTarget target;
        QString fileName;
        int version = 0;
        int type = 0;
        int mode = 0;
        // The hash the file must have (of the bytes downloaded); empty: the
        // file's own, taken before it is stored.
        QByteArray sha256;
    };
    struct Outcome {
        bool stored = false;
        bool cancelled = false;
        // The file's bytes are not those of the given hash: nothing stored.
        bool fileChanged = false;
        QString error;
        TDBErrorKind kind = TDBErrorKind::ekOther;
        int code = 0;
    };

    explicit InstallerStore(QObject *parent = nullptr);
    // Cancels a running store and waits for it.
    ~InstallerStore() override;

    // Starts the store; false while one runs.
    bool start(const Request &request);
    bool busy() const { return m_thread != nullptr; }
    // Stops the running store (its outcome: cancelled, nothing stored).
    void cancel();

Q_SIGNALS:
    // Bytes sent of the file's size.
    void progress(qint64 done, qint64 total);
    void finished(const InstallerStore::Outcome &outcome);

private:
    void done(const Outcome &outcome);

    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic_bool> m_cancel;
    qint64 m_total = 0; // the running store's size (worker only)
};

Q_DECLARE_METATYPE(InstallerStore::Outcome)
