// Reading fields by name on a real SQLite file: any order, repeated names,
// other spellings and unknown names, row after row, and after the query is
// opened again on other columns.

#include "DbConnection.h"
#include "DbException.h"
#include "DbQuery.h"
#include "DbTransaction.h"

#include <QTemporaryDir>
#include <QTest>

class TestDbAccessNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Every later step puts the database file in this directory.
        QVERIFY(m_dir.isValid());
        m_connection.params().add(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
        m_connection.params().add(QStringLiteral("Database"), m_dir.filePath(QStringLiteral("names.sqlite")));
        // The file does not exist yet in the fresh directory, so this open mode has to create it.
        m_connection.params().add(QStringLiteral("OpenMode"), QStringLiteral("CreateUTF8"));
        m_connection.open();
        DbTransaction t(&m_connection);
        DbQuery q(&m_connection, &t);
        // users gets three rows, and cons gets one row, for uid 2 only.
        for (const char *sql : {"CREATE TABLE users (uid INTEGER PRIMARY KEY, comp TEXT, ver INTEGER)",
                                "CREATE TABLE cons (uid INTEGER, connected INTEGER)",
                                "INSERT INTO users VALUES (1, 'PC-1', 10), (2, 'PC-2', 20), (3, 'PC-3', 30)",
                                "INSERT INTO cons VALUES (2, -1)"}) {
            q.setSQL(QString::fromLatin1(sql));
            q.execSQL();
        }
        t.commit();
    }

    // Each read is checked against the value read by column index.
    void readByName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("columns"); // -1: unknown name
        // The join's columns are uid, comp, ver, uid, connected; index 3 is cons.uid, which no
        // name is ever expected to reach.
        QTest::newRow("in order") << QStringList{"uid", "comp", "ver", "uid", "connected"}
                                  << QList<int>{0, 1, 2, 0, 4};
        QTest::newRow("reversed") << QStringList{"connected", "ver", "comp", "uid"} << QList<int>{4, 2, 1, 0};
        QTest::newRow("each name twice") << QStringList{"comp", "comp", "ver", "ver", "connected", "connected"}
                                         << QList<int>{1, 1, 2, 2, 4, 4};
        // Names match whatever their case, so all three spellings of comp give column 1.
        QTest::newRow("other spellings") << QStringList{"COMP", "comp", "Comp", "UID", "Connected"}
                                         << QList<int>{1, 1, 1, 0, 4};
        QTest::newRow("unknown name between") << QStringList{"comp", "nosuch", "ver", "nosuch"}
                                              << QList<int>{1, -1, 2, -1};
        QTest::newRow("one name only") << QStringList{"ver"} << QList<int>{2};
    }

    void readByName()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, columns);
        DbTransaction t(&m_connection);
        DbQuery q(&m_connection, &t);
        // The join repeats "uid": reading by name gives the first of them.
        q.setSQL(QStringLiteral("SELECT * FROM users LEFT OUTER JOIN cons ON (users.uid = cons.uid) ORDER BY users.uid"));
        // The same SQL is opened twice, so the name lookup must answer alike after a reopen.
        for (int pass = 0; pass < 2; ++pass) {
            q.open();
            QCOMPARE(q.fieldCount(), 5);
            int rows = 0;
            // The LEFT OUTER JOIN keeps users 1 and 3 with NULL cons columns, so every pass reads
            // 3 rows.
            while (!q.eof()) {
                for (qsizetype i = 0; i < names.size(); ++i) {
                    QCOMPARE(q.fieldIndex(names[i]), columns[i]);
                    // For an unknown name, fieldIndex gives -1 and fieldByName must throw.
                    if (columns[i] < 0) {
                        QVERIFY_THROWS_EXCEPTION(DbException, q.fieldByName(names[i]));
                        continue;
                    }
                    // Each value read by name must equal the value read by index on every row,
                    // including the NULLs of rows 1 and 3.
                    QCOMPARE(q.fieldByName(names[i]), q.field(columns[i]));
                }
                ++rows;
                q.next();
            }
            QCOMPARE(rows, 3);
            q.close();
        }
        t.commit();
    }

    // Opening the query again on other columns forgets the names read before.
    void reopenOnOtherColumns()
    {
        DbTransaction t(&m_connection);
        DbQuery q(&m_connection, &t);
        q.setSQL(QStringLiteral("SELECT uid, comp FROM users WHERE uid = 1"));
        q.open();
        QCOMPARE(q.asString(QStringLiteral("comp")), QStringLiteral("PC-1"));
        QCOMPARE(q.asInteger(QStringLiteral("uid")), 1);
        q.close();
        // The aliases are swapped, so "comp" now names the integer uid, read as the text "2", and
        // "uid" names 'PC-2'.
        q.setSQL(QStringLiteral("SELECT comp AS uid, uid AS comp FROM users WHERE uid = 2"));
        q.open();
        QCOMPARE(q.asString(QStringLiteral("comp")), QStringLiteral("2"));
        QCOMPARE(q.asString(QStringLiteral("uid")), QStringLiteral("PC-2"));
        q.close();
        q.setSQL(QStringLiteral("SELECT ver FROM users WHERE uid = 3"));
        q.open();
        // The third query has only ver, so comp from the queries before is unknown.
        QCOMPARE(q.fieldIndex(QStringLiteral("comp")), -1);
        QCOMPARE(q.asInteger(QStringLiteral("ver")), 30);
        q.close();
        t.commit();
    }

    // Closes the one connection that every test function shares.
    void cleanupTestCase() { m_connection.close(); }

private:
    QTemporaryDir m_dir;
    DbConnection m_connection;
};

QTEST_GUILESS_MAIN(TestDbAccessNames)
#include "tst_dbaccess_names.moc"
