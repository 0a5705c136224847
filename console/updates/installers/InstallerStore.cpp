/*
 * Runs one installer store on a QThread built from a lambda: the worker hashes the file, opens its
 * own data module on the request's target, streams the file and fills a shared Outcome. The cancel
 * flag and the outcome are shared pointers captured by the worker, so they outlive a later reset
 * of m_cancel. When the thread ends, a queued connection brings control back to this object's
 * thread, where done joins and deletes the thread and then emits finished.
 */
#include "InstallerStore.h"

#include "AnyDBDataU.h"

#include <QCryptographicHash>
#include <QFile>
#include <QThread>

namespace {

// The SHA-256 of a file, read in pieces; empty when it cannot be read.
QByteArray fileSha256(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Empty both when the file cannot be opened and when reading fails partway; the worker reports
    // either as "Cannot read".
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return QByteArray();
    return hash.result();
}

} // namespace

InstallerStore::InstallerStore(QObject *parent) : QObject(parent)
{
    // Registration lets Outcome be carried by queued signal connections.
    qRegisterMetaType<InstallerStore::Outcome>();
}

InstallerStore::~InstallerStore()
{
    if (!m_thread)
        return;
    // Disconnecting first keeps the finished handler from calling done during destruction; the
    // flag then stops the stream, and wait joins the thread before it is deleted.
    m_thread->disconnect(this);
    m_cancel->store(true);
    m_thread->wait();
    delete m_thread;
}

bool InstallerStore::start(const Request &request)
{
    // A second start while one runs is refused, not queued.
    if (m_thread)
        return false;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    auto outcome = std::make_shared<Outcome>();
    m_cancel = cancel;
    // The worker emits progress through this object while it lives: the
    // destructor waits for the worker before the object goes.
    m_thread = QThread::create([this, request, cancel, outcome] {
        Outcome &o = *outcome;
        const QByteArray own = fileSha256(request.fileName);
        if (own.isEmpty()) {
            o.error = QStringLiteral("Cannot read %1").arg(request.fileName);
            return;
        }
        // With a given hash, a mismatch marks fileChanged and nothing is stored. Either way, own
        // is passed on to SendClientUpdate.
        if (!request.sha256.isEmpty() && own != request.sha256) {
            o.fileChanged = true;
            return;
        }
        // Checked after hashing, which can take long on a large file, so a cancel that came
        // meanwhile opens no connection.
        if (cancel->load()) {
            o.cancelled = true;
            return;
        }
        // A data module of the worker's own, on the main connection's target.
        TAnyDBData dm;
        dm.setWorkCancel(cancel);
        // DirectConnection runs these handlers on the worker, so progress is emitted from the
        // worker thread and queued to receivers on other threads; m_total is written and read only
        // here.
        QObject::connect(&dm, &TAnyDBData::OnWorkBegin, &dm, [this](QObject *, qint64 total) {
            m_total = total;
            Q_EMIT progress(0, total);
        }, Qt::DirectConnection);
        QObject::connect(&dm, &TAnyDBData::OnWorkProgress, &dm, [this](QObject *, qint64 done) {
            Q_EMIT progress(done, m_total);
        }, Qt::DirectConnection);
        try {
            dm.OpenConnectionTarget(request.target);
        } catch (const EZubDBError &e) {
            o.error = e.message();
            o.kind = e.kind();
            o.code = e.nativeCode();
            return;
        }
        o.stored = dm.SendClientUpdate(request.fileName, request.version, request.type, request.mode, own);
        if (!o.stored) {
            // Records whether the cancel flag was set, so a cancelled stream is told apart from a
            // database error.
            o.cancelled = cancel->load();
            o.error = dm.LastDBError();
            o.kind = dm.LastDBErrorKind();
            o.code = dm.LastDBErrorCode();
        }
        dm.CloseDatabase();
    });
    m_thread->setObjectName(QStringLiteral("InstallerStore"));
    // Queued so done runs on this object's thread after the worker has returned; capturing outcome
    // again keeps it alive until then.
    connect(m_thread, &QThread::finished, this, [this, outcome] { done(*outcome); }, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

void InstallerStore::cancel()
{
    if (m_cancel)
        m_cancel->store(true);
}

void InstallerStore::done(const Outcome &outcome)
{
    if (m_thread) {
        // finished has already fired, so wait only joins the ending thread before it is deleted.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // Cleared before emitting, so busy() is already false and a finished handler can start the
    // next store.
    m_cancel.reset();
    Q_EMIT finished(outcome);
}
