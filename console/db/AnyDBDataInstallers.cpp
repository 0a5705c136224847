#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbTransaction.h"
#include "FileVersionInfo.h"
#include "SqlUtils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>
#include <stdexcept>

// The client installers of the registry's updates table. The values formatted
// into the statements are integers, and the installer's file name, cut to its
// column and quoted; the file itself travels as a streamed parameter.

namespace {

constexpr int FileNameLength = 256;
// Room for the row's other columns when an installer must fit into one
// packet of a MySQL server.
constexpr qint64 RowOverhead = 1024;

// The MySQL server's refusal of a streamed value beyond max_allowed_packet.
bool isPacketLimitError(TDriverType backend, const EZubDBError &e)
{
    return backend == dtMySQL
        && (e.nativeCode() == 1153 || e.message().contains(QLatin1String("max_allowed_packet")));
}

// Ends the main transaction when one is open: each operation starts from
// what other connections have committed, and a read leaves no snapshot or
// lock behind (a SQLite reader blocks every writer of the file).
void commitPending(TAnyDBData &dm)
{
    if (dm.Transaction()->active())
        dm.Transaction()->commit();
}

// Opens sql on the main query, after ending the open transaction; the caller
// reads and closes.
DbQuery *openFresh(TAnyDBData &dm, const QString &sql)
{
    DbQuery *q = dm.Query();
    q->close();
    commitPending(dm);
    q->setSQL(sql);
    q->open();
    return q;
}

// The first column of the first row (0 without a row); no transaction stays open.
qint64 firstValue(TAnyDBData &dm, const QString &sql)
{
    DbQuery *q = openFresh(dm, sql);
    const qint64 value = q->eof() ? 0 : q->field(0).toLongLong();
    q->close();
    commitPending(dm);
    return value;
}

// The row just stored must hold the bytes that were checked (the download's
// hash): a file changed on disk after it was fetched, or a value cut on the
// way, is never handed to the clients. Raises on a difference; the caller
// rolls the row back.
void checkStoredInstaller(TAnyDBData &dm, int version, int type, const QByteArray &expectedSha256)
{
    DbQuery *q = dm.Query();
    q->setSQL(QStringLiteral("SELECT setup FROM updates WHERE version = %1 AND installtype = %2")
                  .arg(QString::number(version), QString::number(type)));
    q->open();
    const QByteArray stored = q->eof() ? QByteArray() : q->asBlob(QStringLiteral("setup"));
    q->close();
    if (QCryptographicHash::hash(stored, QCryptographicHash::Sha256) != expectedSha256)
        throw std::runtime_error("The installer stored in the database differs from the file that was downloaded "
                                 "(SHA-256 mismatch); it was not stored.");
}

// The installer file as the statement reads it: reports the bytes read
// through the data module's work signals (about every percent) and ends the
// stream with an error once the work is cancelled, which rolls the store
// back.
class InstallerSource : public QIODevice
{
public:
    InstallerSource(TAnyDBData &dm, QFile &file) : m_dm(dm), m_file(file) {}

    bool open(OpenMode mode) override
    {
        m_position = 0;
        m_reported = -1;
        return QIODevice::open(mode);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override
    {
        if (!m_file.seek(pos) || !QIODevice::seek(pos))
            return false;
        m_position = pos;
        return true;
    }
    // Announces the size (the start of the stream).
    void begin()
    {
        m_reported = -1;
        Q_EMIT m_dm.OnWorkBegin(&m_dm, m_file.size());
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_dm.workCancelled()) {
            setErrorString(QStringLiteral("Cancelled"));
            return -1;
        }
        const qint64 n = m_file.read(data, maxSize);
        if (n < 0) {
            setErrorString(m_file.errorString());
            return -1;
        }
        m_position += n;
        const qint64 total = m_file.size();
        const qint64 step = qMax<qint64>(1, total / 100);
        if (m_reported < 0 || m_position - m_reported >= step || m_position == total) {
            m_reported = m_position;
            Q_EMIT m_dm.OnWorkProgress(&m_dm, m_position);
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    TAnyDBData &m_dm;
    QFile &m_file;
    qint64 m_position = 0;
    qint64 m_reported = -1;
};

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

QString TAnyDBData::installerTooLargeText(qint64 size, qint64 limit)
{
    QString text = QStringLiteral("The installer (%1 MB) is larger than the database server accepts").arg(megabytes(size));
    if (limit > 0)
        text += QStringLiteral(" (max_allowed_packet = %1 MB)").arg(megabytes(limit));
    return text
        + QStringLiteral(". Raise max_allowed_packet on the server above the installer's size (for example "
                         "max_allowed_packet=%1M in the [mysqld] section of its configuration, or SET GLOBAL "
                         "max_allowed_packet by an administrator) and store it again; the clients need the same "
                         "setting to read it.")
              .arg((size + RowOverhead) / (1024 * 1024) + 1);
}

bool TAnyDBData::installerFitsServer(qint64 size)
{
    if (m_database->driverType() != dtMySQL)
        return true;
    const qint64 limit = firstValue(*this, QStringLiteral("SELECT @@max_allowed_packet"));
    if (limit <= 0 || size + RowOverhead <= limit)
        return true;
    rememberError(installerTooLargeText(size, limit));
    return false;
}

bool TAnyDBData::SendClientUpdate(const QString &AFileName, int AVer, int AType, int AMode,
                                  const QByteArray &expectedSha256)
{
    try {
        QFile file(AFileName);
        bool stored = true;
        // A large installer over a slow link: each chunk may take longer
        // than an ordinary call's reply limit.
        const LongWorkScope longWork(*this);
        // One transaction: the check, the new row, its bytes checked, the
        // removal of the older ones; run again from the start after a write
        // conflict.
        runRetryingWrite([&] {
            if (firstValue(*this, QStringLiteral("SELECT {IF FB}FIRST 1{fi}{IF MSSQL}TOP 1{fi} 1 FROM updates WHERE "
                                                 "version = %1 {IF SQLite}LIMIT 1{fi}{IF MySQL}LIMIT 1{fi}")
                                      .arg(AVer)))
                return;
            if (!file.isOpen() && !file.open(QIODevice::ReadOnly)) {
                rememberError(QStringLiteral("Cannot open %1: %2").arg(AFileName, file.errorString()));
                stored = false;
                return;
            }
            if (!installerFitsServer(file.size())) {
                stored = false;
                return;
            }
            if (workCancelled()) {
                rememberError(QStringLiteral("Storing the installer was cancelled"));
                stored = false;
                return;
            }
            file.seek(0);
            InstallerSource source(*this, file);
            source.open(QIODevice::ReadOnly);
            source.begin();
            // One pass over the template: a "%2" in the file name stays text.
            m_query->setSQL(QStringLiteral("INSERT INTO updates (filename, version, installmode, installtype, setup) "
                                           "VALUES('%1', %2, %3, %4, :FILEDATA)")
                                .arg(sqlText(QFileInfo(AFileName).fileName(), FileNameLength), QString::number(AVer),
                                     QString::number(AMode), QString::number(AType)));
            m_query->paramByName(QStringLiteral("FILEDATA")).setAsBlobStream(&source, file.size());
            try {
                m_query->execSQL();
            } catch (...) {
                m_query->clearParams(); // the parameter points at the file of this call
                throw;
            }
            m_query->clearParams();
            if (!expectedSha256.isEmpty())
                checkStoredInstaller(*this, AVer, AType, expectedSha256);
            m_query->setSQL(
                QStringLiteral("DELETE FROM updates WHERE version < %1 AND installtype = %2").arg(AVer).arg(AType));
            m_query->execSQL();
        });
        if (stored)
            return true;
    } catch (const EZubDBError &e) {
        if (isPacketLimitError(m_database->driverType(), e))
            rememberError(installerTooLargeText(QFileInfo(AFileName).size(), 0), e.kind(), e.nativeCode());
        else
            rememberError(e.message(), e.kind(), e.nativeCode());
    } catch (const std::exception &e) {
        rememberError(e);
    }
    // Nothing of a failed store stays behind.
    discardMainWork();
    return false;
}

int TAnyDBData::MaxUpdateVersionForMode(int AMode)
{
    Q_UNUSED(AMode);
    try {
        return int(firstValue(*this, QStringLiteral("SELECT {IF FB}FIRST 1{fi}{IF MSSQL}TOP 1{fi} version FROM updates "
                                                    "ORDER BY version DESC {IF SQLite}LIMIT 1{fi}{IF MySQL}LIMIT 1{fi}")));
    } catch (const std::exception &e) {
        rememberError(e);
        return 0;
    }
}

bool TAnyDBData::CheckForClientUpdate(QString &SavePath, int &InstallMode)
{
    return CheckForClientUpdate(SavePath, InstallMode, programFileVersionNumber());
}

bool TAnyDBData::CheckForClientUpdate(QString &SavePath, int &InstallMode, int ownVersion)
{
    try {
        openFresh(*this, QStringLiteral("SELECT {IF FB}FIRST 1{fi}{IF MSSQL}TOP 1{fi} * FROM updates WHERE version > %1 "
                                        "AND installtype = 0 ORDER BY version DESC {IF SQLite}LIMIT 1{fi}{IF MySQL}LIMIT 1{fi}")
                             .arg(ownVersion));
        if (m_query->eof()) {
            m_query->close();
            commitPending(*this);
            InstallMode = 1;
            return false;
        }
        InstallMode = int(m_query->asInteger(QStringLiteral("installmode")));
        if (!m_query->isNull(QStringLiteral("filename"))) {
            // The saved file takes the stored file's extension (or none).
            const QString stored = QFileInfo(m_query->asString(QStringLiteral("filename"))).fileName();
            const qsizetype storedDot = stored.lastIndexOf(u'.');
            const qsizetype slash = SavePath.lastIndexOf(u'/');
            const qsizetype dot = SavePath.lastIndexOf(u'.');
            const QString base = dot > slash ? SavePath.left(dot) : SavePath;
            SavePath = base + (storedDot >= 0 ? stored.mid(storedDot) : QString());
        }
        const QByteArray setup = m_query->asBlob(QStringLiteral("setup"));
        m_query->close();
        commitPending(*this);
        QSaveFile out(SavePath);
        if (!out.open(QIODevice::WriteOnly) || out.write(setup) != setup.size() || !out.commit()) {
            rememberError(QStringLiteral("Cannot write %1: %2").arg(SavePath, out.errorString()));
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        rememberError(e);
        return false;
    }
}

void TAnyDBData::SetInstallMode(int mode)
{
    runRegistryStatement(QStringLiteral("UPDATE updates SET installmode = %1").arg(mode));
}

void TAnyDBData::DeleteInstallers()
{
    runRegistryStatement(QStringLiteral("DELETE FROM updates"));
}

void TAnyDBData::SetMaxZubVer(int version)
{
    runRegistryStatement(QStringLiteral("UPDATE options SET maxzubver = %1").arg(version));
}

QList<TAnyDBData::TInstallerRow> TAnyDBData::StoredInstallers()
{
    QList<TInstallerRow> rows;
    try {
        openFresh(*this, QStringLiteral("SELECT MAX(version) as version, installtype, installmode FROM updates GROUP BY "
                                        "installtype, installmode ORDER BY version DESC"));
        while (!m_query->eof()) {
            TInstallerRow r;
            r.version = int(m_query->asInteger(QStringLiteral("version")));
            r.installType = int(m_query->asInteger(QStringLiteral("installtype")));
            r.installMode = int(m_query->asInteger(QStringLiteral("installmode")));
            rows.append(r);
            m_query->next();
        }
        m_query->close();
        commitPending(*this);
    } catch (const std::exception &e) {
        rememberError(e);
        rows.clear();
    }
    return rows;
}

int TAnyDBData::CountOutdatedClients(int winVersion, int macVersion, int *total)
{
    return raisingZubErrors([&] {
        const int outdated = int(firstValue(*this, QStringLiteral("SELECT COUNT(*) FROM users WHERE prod = 0 AND ((os = 0 "
                                                                  "AND ver < %1) OR (os = 1 AND ver < %2))")
                                                       .arg(winVersion)
                                                       .arg(macVersion)));
        if (total)
            *total = int(firstValue(*this, QStringLiteral("SELECT COUNT(*) FROM users")));
        return outdated;
    });
}

int TAnyDBData::OldestClientVersion()
{
    if (!IsConnected())
        return 0;
    try {
        return int(firstValue(*this, QStringLiteral("SELECT MIN(ver) FROM users WHERE os = 0 AND prod = 0")));
    } catch (const std::exception &e) {
        rememberError(e);
        return 0;
    }
}
