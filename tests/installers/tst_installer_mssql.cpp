// The installer statements as the data module sends them to SQL Server,
// captured by the recording connection (SQL Server cannot run here): the
// back-end escapes, the file streamed as the parameter's bytes, the removal
// of older installers of the same type, and the reading statements.

#include "AnyDBDataU.h"
#include "RecordingBackend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each test starts from a fresh data module whose backend only records statements, so the expected
// SQL texts are the exact strings the module builds for SQL Server.
class TestInstallerMSSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void storeSendsTheFileAndRemovesOlder();
    void storedVersionIsNotSentAgain();
    void failedStoreRollsBack();
    void readingStatements();

private:
    // Shared with the backend factory: the tests script answers and failures on it and read back
    // the statements, bound rows, commits and rollbacks.
    std::shared_ptr<RecordingLog> m_log;
    std::unique_ptr<TAnyDBData> m_dm;
    QTemporaryDir m_dir;
    QString m_file;
    QByteArray m_data;
};

void TestInstallerMSSQL::init()
{
    m_log = std::make_shared<RecordingLog>();
    m_dm = std::make_unique<TAnyDBData>();
    m_dm->setBackendFactory(RecordingBackend::factory(m_log));
    // The open reads the options row; answering with version 17000018, the version it is opened
    // with, lets OpenLicenseDatabase return 0.
    m_log->answer("FROM options", {QStringLiteral("oid"), QStringLiteral("version")},
                  {{QVariant(qint64(1)), QVariant(qint64(17000018))}});
    QCOMPARE(int(m_dm->OpenLicenseDatabase("srv:zublicense", 17000018, "u", "p", "", false, dtMSSQL, false, false)),
             0);
    // Drops what the open sent, so each test sees only its own statements.
    m_log->statements.clear();
    // A zero byte and a 0xff byte at the end make the comparison of the bound bytes cover values a
    // text conversion or a zero terminator would alter.
    m_data = QByteArray(300000, 'x') + QByteArray("\0\x01\xff", 3);
    // The apostrophe must come back doubled, and only the file name without its directory goes
    // into the INSERT.
    m_file = m_dir.filePath(QStringLiteral("O'Neil setup.exe"));
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(m_data);
}

void TestInstallerMSSQL::storeSendsTheFileAndRemovesOlder()
{
    // Version 18003000, third argument 0 and fourth 1 appear as installtype 0 and installmode 1,
    // and only older installers of type 0 are deleted.
    QVERIFY(m_dm->SendClientUpdate(m_file, 18003000, 0, 1));
    const QStringList sql = m_log->statementTexts();
    QCOMPARE(sql, (QStringList{
                      QStringLiteral("SELECT TOP 1 1 FROM updates WHERE version = 18003000 "),
                      QStringLiteral("INSERT INTO updates (filename, version, installmode, installtype, setup) "
                                     "VALUES('O''Neil setup.exe', 18003000, 1, 0, ?)"),
                      QStringLiteral("DELETE FROM updates WHERE version < 18003000 AND installtype = 0"),
                  }));
    // Statement 1 is the INSERT; its one row holds the single streamed parameter.
    const QList<BoundValue> values = m_log->statements.at(1).rows.at(0);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.at(0).type, TParamType::BlobStream);
    QCOMPARE(values.at(0).value.toByteArray(), m_data);
    QCOMPARE(m_log->commits > 0, true);
}

void TestInstallerMSSQL::storedVersionIsNotSentAgain()
{
    // Any row from the existence check counts the version as stored: only that SELECT runs, and
    // the call still returns true.
    m_log->answer("FROM updates WHERE version", {QStringLiteral("x")}, {{QVariant(qint64(1))}});
    QVERIFY(m_dm->SendClientUpdate(m_file, 18003000, 0, 1));
    QCOMPARE(m_log->statementTexts().size(), 1);
}

// A failing insert reports false with the engine's error, and the
// transaction is rolled back: the removal of older installers never runs.
void TestInstallerMSSQL::failedStoreRollsBack()
{
    m_log->failNextStatement(DbException(dtMSSQL, QStringLiteral("disk full"), TDBErrorKind::ekOther, 1105),
                             QStringLiteral("INSERT INTO updates"));
    // Rollbacks accumulate over the test, so only an increase is checked.
    const int rollbacks = m_log->rollbacks;
    QVERIFY(!m_dm->SendClientUpdate(m_file, 18003000, 0, 1));
    QCOMPARE(m_dm->LastDBError(), QStringLiteral("disk full"));
    QCOMPARE(m_dm->LastDBErrorCode(), 1105);
    QVERIFY(m_log->rollbacks > rollbacks);
    QVERIFY(!m_log->statementTexts().join('\n').contains(QLatin1String("DELETE")));
}

void TestInstallerMSSQL::readingStatements()
{
    m_dm->MaxUpdateVersionForMode(2);
    QString save = m_dir.filePath(QStringLiteral("x.tmp"));
    int mode = 0;
    // With no row answered, no installer above 18000003 of type 0 is found.
    QVERIFY(!m_dm->CheckForClientUpdate(save, mode, 18000003));
    QCOMPARE(mode, 1);
    m_dm->StoredInstallers();
    QCOMPARE(m_log->statementTexts(),
             (QStringList{
                 QStringLiteral("SELECT TOP 1 version FROM updates ORDER BY version DESC "),
                 QStringLiteral("SELECT TOP 1 * FROM updates WHERE version > 18000003 AND installtype = 0 ORDER BY "
                                "version DESC "),
                 QStringLiteral("SELECT MAX(version) as version, installtype, installmode FROM updates GROUP BY "
                                "installtype, installmode ORDER BY version DESC"),
             }));
}

QTEST_GUILESS_MAIN(TestInstallerMSSQL)
#include "tst_installer_mssql.moc"
