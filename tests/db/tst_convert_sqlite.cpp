// The SQLite user functions of the phrase conversion on a real keyed phrases
// file, opened and created through the data module: the three that every
// connect provides, and the five of the upgrade, active only around the
// upgrade's statements.

#include "AnyDBDataU.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "MacroVectors.h"
#include "Secrets.h"
#include "SqlUtils.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The three functions the upgrade's statements call; the same list is passed to
// activateSQLiteFunctions and deactivateSQLiteFunctions, and each name must fail to resolve
// outside that window.
const QStringList UpgradeFunctions = {QStringLiteral("UTF8CONVERT"), QStringLiteral("ENCRYPTPLAINMACROS"),
                                      QStringLiteral("ENCRYPTRTFMACROS")};
// The two re-encoding functions, activated on their own in reencodeStatements and checked
// separately from the upgrade's three.
const QStringList ReencodeFunctions = {QStringLiteral("UPDENCRYPTPLAINMACROS"),
                                       QStringLiteral("UPDENCRYPTRTFMACROS")};

} // namespace

// init runs before each test slot, so every test gets its own temporary directory and a freshly
// created phrases file; cleanup undoes settings and tears both down again.
class TestConvertSqlite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void functionsOfEveryConnect();
    void utf8Convert_data();
    void utf8Convert();
    void encryptStatements();
    void reencodeStatements();
    void keyAndVectorFromSettings();

private:
    // Runs one query on the data module's shared query object and returns the first column of the
    // first row, or a null QVariant when there is no row; :arg is bound as a wide string only when
    // arg is valid.
    QVariant scalar(const QString &sql, const QVariant &arg = QVariant());
    void exec(const QStringList &statements);
    // plain and rtf1 of the phrase of item id.
    QPair<QVariant, QVariant> phrase(const QString &id);
    // True when a one-argument call of the function throws DbException, which is how an
    // unregistered SQLite function shows up here.
    bool callFails(const QString &function);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir, and reset before it in cleanup, so the database is closed before the
    // directory holding its file is removed.
    std::unique_ptr<TAnyDBData> m_dm;
    QString m_file;
};

void TestConvertSqlite::init()
{
    // A new directory per test means no test sees rows or functions left by another.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("phrases.db"));
    m_dm = std::make_unique<TAnyDBData>();
    // A missing file is created from the schema script, with the first level.
    QCOMPARE(m_dm->OpenPhrasesDatabase(m_file, ZubUserRole, false, dtSQLite, true, false), 0);
}

void TestConvertSqlite::cleanup()
{
    // Clears the key and vector that keyAndVectorFromSettings stores, so later tests encrypt with
    // the built-in values again.
    Secrets::resetAll();
    m_dm.reset();
    m_dir.reset();
}

QVariant TestConvertSqlite::scalar(const QString &sql, const QVariant &arg)
{
    DbQuery *q = m_dm->Query();
    // The query object is shared by all helpers, so any result still open from an earlier call is
    // closed before the SQL is replaced.
    q->close();
    q->setSQL(sql);
    if (arg.isValid())
        q->paramByName(QStringLiteral("arg")).setAsWideString(arg.toString());
    q->open();
    const QVariant v = q->eof() ? QVariant() : q->field(0);
    q->close();
    // Each helper commits its own work, so every call leaves no transaction open for the next one.
    m_dm->CommitTransaction();
    return v;
}

void TestConvertSqlite::exec(const QStringList &statements)
{
    DbQuery *q = m_dm->Query();
    for (const QString &sql : statements) {
        q->close();
        q->setSQL(sql);
        // Statements run in list order within one transaction; a throwing statement leaves the
        // earlier ones uncommitted.
        q->execSQL();
    }
    m_dm->CommitTransaction();
}

QPair<QVariant, QVariant> TestConvertSqlite::phrase(const QString &id)
{
    DbQuery *q = m_dm->Query();
    q->close();
    q->setSQL(QStringLiteral("SELECT plain, rtf1 FROM phrases WHERE id = '%1'").arg(id));
    q->open();
    // Both fields are copied before close, which discards the row.
    const QPair<QVariant, QVariant> row(q->field(0), q->field(1));
    q->close();
    m_dm->CommitTransaction();
    return row;
}

bool TestConvertSqlite::callFails(const QString &function)
{
    try {
        scalar(QStringLiteral("SELECT %1('x')").arg(function));
    } catch (const DbException &) {
        try {
            // The failed call leaves the transaction in error; it is rolled back so the next query
            // can run, and a failing rollback is ignored.
            m_dm->Transaction()->rollback();
        } catch (...) {
        }
        return true;
    }
    return false;
}

void TestConvertSqlite::functionsOfEveryConnect()
{
    // Upper-case hex in 8-4-4-4-12 groups, 36 characters with the dashes, which the size check
    // repeats.
    const QRegularExpression guid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString first = scalar(QStringLiteral("SELECT NEWID(0)")).toString();
    QVERIFY2(guid.match(first).hasMatch(), qPrintable(first));
    QCOMPARE(first.size(), 36);
    // Two calls in a row must give different values, so NEWID is not cached per statement.
    QVERIFY(first != scalar(QStringLiteral("SELECT NEWID(0)")).toString());
    // Both case functions must map accented and umlaut letters, not only ASCII.
    QCOMPARE(scalar(QStringLiteral("SELECT LOWERUNICODE(:arg)"), QStringLiteral("ÄÖÜ École")).toString(),
             QStringLiteral("äöü école"));
    QCOMPARE(scalar(QStringLiteral("SELECT UPPERUNICODE(:arg)"), QStringLiteral("äöü école")).toString(),
             QStringLiteral("ÄÖÜ ÉCOLE"));

    // The schema's default of data.id calls NEWID without an argument.
    exec({QStringLiteral("INSERT INTO data (\"desc\") VALUES ('new item')")});
    // No id was inserted, so the value found here can only come from the column default.
    const QString id = scalar(QStringLiteral("SELECT id FROM data WHERE \"desc\" = 'new item'")).toString();
    QVERIFY2(guid.match(id).hasMatch(), qPrintable(id));

    // The upgrade's functions are not there outside the upgrade.
    for (const QString &f : UpgradeFunctions + ReencodeFunctions)
        QVERIFY2(callFails(f), qPrintable(f));

    // A new connect to the same file provides them again.
    QCOMPARE(m_dm->OpenPhrasesDatabase(m_file, ZubUserRole, false, dtSQLite, false, false), 0);
    // The database was reopened without the create flag, so NEWID here comes from the new
    // connect's registration.
    QVERIFY(guid.match(scalar(QStringLiteral("SELECT NEWID(0)")).toString()).hasMatch());
}

void TestConvertSqlite::utf8Convert_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8 read as ANSI") << QStringLiteral("GrÃ¼ÃŸe") << QStringLiteral("Grüße");
    QTest::newRow("euro sign (bytes 0x80-0x9F)") << QStringLiteral("â‚¬ 5") << QStringLiteral("€ 5");
    QTest::newRow("plain ASCII") << QStringLiteral("plain") << QStringLiteral("plain");
    // Its ANSI bytes are no UTF-8: it was right already.
    QTest::newRow("correct text stays") << QStringLiteral("Grüße") << QStringLiteral("Grüße");
    // Characters outside the code page cannot have come from a misread.
    QTest::newRow("outside the code page") << QStringLiteral("日本 Ã¼") << QStringLiteral("日本 Ã¼");
}

void TestConvertSqlite::utf8Convert()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Only UTF8CONVERT is registered for this test; the other upgrade functions stay absent.
    m_dm->activateSQLiteFunctions({QStringLiteral("UTF8CONVERT")});
    QCOMPARE(scalar(QStringLiteral("SELECT UTF8CONVERT(:arg)"), text).toString(), expected);
    // A NULL argument yields NULL rather than an empty string.
    QVERIFY(scalar(QStringLiteral("SELECT UTF8CONVERT(NULL)")).isNull());
}

void TestConvertSqlite::encryptStatements()
{
    const QString abc = MacroVectors::Abc;
    // Row A holds misread text plus a date macro in both columns, B an insert macro with no rtf, C
    // nothing at all, so each branch of the upgrade is covered.
    exec({QStringLiteral("INSERT INTO data (id, \"desc\") VALUES ('A', 'DateÃ¼'), ('B', 'b'), ('C', 'c')"),
          QStringLiteral("INSERT INTO phrases (id, lid, plain, rtf1) VALUES ('A', 1, 'GrÃ¼ÃŸe {#date abc}', "
                         "'{\\rtf1 \\{#date abc\\}}')"),
          QStringLiteral("INSERT INTO phrases (id, lid, plain, rtf1) VALUES ('B', 1, '{#insert abc}', NULL)"),
          QStringLiteral("INSERT INTO phrases (id, lid, plain, rtf1) VALUES ('C', 1, NULL, NULL)")});

    // The upgrade's statements, with their functions active around them.
    m_dm->activateSQLiteFunctions(UpgradeFunctions);
    // The text is repaired before the macros are encrypted, so the encryption sees the corrected
    // plain text; the IS NOT NULL guards keep NULL columns untouched.
    exec({QStringLiteral("UPDATE data SET \"desc\" = UTF8CONVERT(\"desc\");"),
          QStringLiteral("UPDATE phrases SET \"plain\" = UTF8CONVERT(\"plain\") WHERE \"plain\" IS NOT NULL;"),
          QStringLiteral("UPDATE phrases SET \"plain\" = ENCRYPTPLAINMACROS(\"plain\") WHERE \"plain\" IS NOT NULL;"),
          QStringLiteral("UPDATE phrases SET \"rtf1\" = ENCRYPTRTFMACROS(\"rtf1\") WHERE \"rtf1\" IS NOT NULL;")});
    m_dm->deactivateSQLiteFunctions(UpgradeFunctions);

    // For A the text is repaired and the date macro's argument abc is replaced by
    // MacroVectors::Abc, in rtf inside its escaped braces as well.
    QCOMPARE(phrase(QStringLiteral("A")),
             qMakePair(QVariant(QStringLiteral("Grüße {#date %1}").arg(abc)),
                       QVariant(QStringLiteral("{\\rtf1 \\{#date %1\\}}").arg(abc))));
    // The insert macro's argument is not encrypted, and B's NULL rtf stays NULL.
    QCOMPARE(phrase(QStringLiteral("B")).first.toString(), QStringLiteral("{#insert abc}"));
    QVERIFY(phrase(QStringLiteral("B")).second.isNull());
    QVERIFY(phrase(QStringLiteral("C")).first.isNull());
    QCOMPARE(scalar(QStringLiteral("SELECT \"desc\" FROM data WHERE id = 'A'")).toString(), QStringLiteral("Dateü"));
    // After deactivation each upgrade function fails again, and the repeated deactivation below
    // must not throw.
    for (const QString &f : UpgradeFunctions)
        QVERIFY2(callFails(f), qPrintable(f));
    // Deactivating what is not active is no error.
    m_dm->deactivateSQLiteFunctions(UpgradeFunctions);
}

void TestConvertSqlite::reencodeStatements()
{
    const QString abc = MacroVectors::Abc;
    // Written by the encoder that kept only "insert" and "msgbox" in plain.
    exec({QStringLiteral("INSERT INTO data (id) VALUES ('A'), ('B')"),
          QStringLiteral("INSERT INTO phrases (id, lid, plain, rtf1) VALUES ('A', 1, '{#embed %1} {#date %1}', "
                         "'\\{#embed %1\\}')")
              .arg(abc),
          QStringLiteral("INSERT INTO phrases (id, lid, plain, rtf1) VALUES ('B', 1, 'no macro', 'no macro')")});

    m_dm->activateSQLiteFunctions(ReencodeFunctions);
    // LIKE '%{#%' picks only values containing a macro opener, so row B is never passed to the
    // functions.
    exec({QStringLiteral("UPDATE phrases SET \"plain\" = UPDENCRYPTPLAINMACROS(\"plain\") WHERE \"plain\" LIKE '%{#%';"),
          QStringLiteral("UPDATE phrases SET \"rtf1\" = UPDENCRYPTRTFMACROS(\"rtf1\") WHERE \"rtf1\" LIKE '%{#%';")});
    m_dm->deactivateSQLiteFunctions(ReencodeFunctions);

    // The embed macro's argument is turned back into abc while the date macro keeps its encrypted
    // argument, in plain and rtf alike.
    QCOMPARE(phrase(QStringLiteral("A")),
             qMakePair(QVariant(QStringLiteral("{#embed abc} {#date %1}").arg(abc)),
                       QVariant(QStringLiteral("\\{#embed abc\\}"))));
    // Row B, without a macro, comes back unchanged in both columns.
    QCOMPARE(phrase(QStringLiteral("B")),
             qMakePair(QVariant(QStringLiteral("no macro")), QVariant(QStringLiteral("no macro"))));
    for (const QString &f : ReencodeFunctions)
        QVERIFY2(callFails(f), qPrintable(f));
}

void TestConvertSqlite::keyAndVectorFromSettings()
{
    // The settings replace the built-in key and vector: a key of 19
    // characters selects AES-192.
    Secrets::setValue(Secrets::MacroCipherKey, QStringLiteral("0123456789abcdefXYZ"));
    // Both settings are stored before the function is activated and called.
    Secrets::setValue(Secrets::MacroCipherIV, QStringLiteral("iv"));
    m_dm->activateSQLiteFunctions({QStringLiteral("ENCRYPTPLAINMACROS")});
    // With these settings the date argument abc must become MacroVectors::Abc192 instead of the
    // built-in key's Abc.
    QCOMPARE(scalar(QStringLiteral("SELECT ENCRYPTPLAINMACROS(:arg)"), QStringLiteral("{#date abc}")).toString(),
             QStringLiteral("{#date %1}").arg(MacroVectors::Abc192));
}

QTEST_GUILESS_MAIN(TestConvertSqlite)
#include "tst_convert_sqlite.moc"
