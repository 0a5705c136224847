#pragma once

// Shared by the phrases upgrade tests: the data module with the steps within
// reach, what each step adds (so the creation script can be taken back to an
// older generation), and the comparison of an upgraded database with a
// freshly created one.

#include "AnyDBDataU.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbTestSql.h"
#include "DbTransaction.h"
#include "SchemaSnapshot.h"
#include "SqlEscapes.h"

#include <QMultiHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <algorithm>

namespace PhrasesUpgradeFixture {

// The data module with the phrases steps within reach: the tests open a
// database of an older generation (its options row at the current version,
// so the open itself changes nothing) and run the steps from the version
// they stand for. The open's upgrade frame writes the new version when the
// steps return true.
class PhrasesUpgradeProbe : public TAnyDBData
{
public:
    PhrasesUpgradeProbe()
    {
        connect(this, &TAnyDBData::OnUpgradeScriptError,
                [this](QObject *, const QString &message) { scriptErrors << message; });
    }

    QStringList scriptErrors;

    bool runSteps(int fromVersion, TDriverType type)
    {
        if (type == dtSQLite) {
            // The conversion functions' results are tested with their own
            // code; here their statements only need them to exist.
            for (const char *name : {"UTF8CONVERT", "ENCRYPTPLAINMACROS", "ENCRYPTRTFMACROS", "UPDENCRYPTPLAINMACROS",
                                     "UPDENCRYPTRTFMACROS"})
                Database()->registerFunction(QLatin1String(name), [](const QVariant &v) { return v; });
        }
        return runPhrasesUpgradeSteps(fromVersion, type);
    }
};

// What the steps add on SQLite and MySQL: a table's columns, or a whole
// table (no columns), and the version below which the step runs. (Firebird
// databases before version 16 are not upgraded, and from 16 on nothing is
// added there.)
struct Addition {
    int below;
    QString table;
    QStringList columns;
};

inline QList<Addition> additions(TDriverType type)
{
    if (type == dtFirebird)
        return {};
    const auto cols = [](std::initializer_list<const char *> names) {
        QStringList out;
        for (const char *n : names)
            out << QLatin1String(n);
        return out;
    };
    QList<Addition> list = {
        {11000048, QStringLiteral("userstats"), {}},
        {12000031, QStringLiteral("levels"), {}},
        {12000031, QStringLiteral("datalevels"), {}},
        {12000031, QStringLiteral("editusers"), {}},
        {12000031, QStringLiteral("data"), cols({"editlid"})},
        {12000031, QStringLiteral("folders"), cols({"istemplate"})},
        {12000031, QStringLiteral("phrases"), cols({"lid"})},
        {12000031, QStringLiteral("embfiles"), cols({"lid"})},
        {12000031, QStringLiteral("datahistory"), cols({"lid"})},
        {13000011, QStringLiteral("data"), cols({"tag", "restorepath"})},
        {13000011, QStringLiteral("phrases"), cols({"rtf1", "rtfd"})},
        {13000011, QStringLiteral("phraseshistory"), cols({"rtf1", "rtfd"})},
        {13000051, QStringLiteral("editusers"), cols({"uguid"})},
        {13005010, QStringLiteral("vars"), {}},
        {15000004, QStringLiteral("folders"), cols({"constr", "querystr", "fieldmap", "cachedyndata", "cachedate"})},
        {15000004, QStringLiteral("phrases"), cols({"lang"})},
        {15000004, QStringLiteral("data"), cols({"comment"})},
        {15000004, QStringLiteral("datahistory"), cols({"comment"})},
        {15000004, QStringLiteral("tags"), {}},
        {15000004, QStringLiteral("taglevels"), {}},
        {15000004, QStringLiteral("datatags"), {}},
        {15000004, QStringLiteral("comments"), {}},
        {16000086, QStringLiteral("options"), cols({"historynum", "historydays"})},
        {16000156, QStringLiteral("files"), cols({"hubchrowid"})},
        {16002000, QStringLiteral("synclog"), {}},
        {16002001, QStringLiteral("deleteditems"), cols({"desc", "datatype"})},
        {17000000, QStringLiteral("data"), cols({"pastetarget", "pasteparams"})},
        {17000004, QStringLiteral("data"), cols({"hint"})},
        {17000009, QStringLiteral("datahistory"), cols({"pastetarget", "pasteparams", "hint"})},
    };
    if (type == dtSQLite)
        list.append({18000003, QStringLiteral("levels"), cols({"abbr"})});
    return list;
}

// The creation script of a back-end (SQLite or MySQL) as it stood at version:
// its statements without the tables and columns that later steps add, and
// without the indexes, constraints, procedures and triggers on them.
inline QStringList creationAt(TDriverType type, int version)
{
    QStringList lines;
    if (!TAnyDBData::LoadScriptResource(QStringLiteral("CREATEDB%1").arg(int(type)), lines))
        return {};
    QSet<QString> goneTables;
    QMultiHash<QString, QString> goneColumns;
    for (const Addition &a : additions(type)) {
        if (version >= a.below)
            continue;
        if (a.columns.isEmpty())
            goneTables << a.table;
        for (const QString &c : a.columns)
            goneColumns.insert(a.table, c);
    }
    static const QRegularExpression table(QStringLiteral("^CREATE TABLE (\\w+) \\(\\n(.*)\\n\\)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression index(QStringLiteral("^CREATE (UNIQUE )?INDEX \\w+ ON (\\w+) \\(([^)]*)\\)"));
    static const QRegularExpression body(QStringLiteral("^CREATE (TRIGGER|PROCEDURE)"));
    static const QRegularExpression word(QStringLiteral("\\w+"));
    const auto mentionsGone = [&](const QString &tableName, const QString &text) {
        for (auto m = word.globalMatch(text); m.hasNext();) {
            if (goneColumns.contains(tableName, m.next().captured(0)))
                return true;
        }
        return false;
    };

    QStringList out;
    for (const QString &raw : DbScript::split(lines.join(QLatin1Char('\n')), type)) {
        const QString statement = SqlEscapes::skipLeadingComments(raw).toString();
        if (const auto m = index.match(statement); m.hasMatch()) {
            if (!goneTables.contains(m.captured(2)) && !mentionsGone(m.captured(2), m.captured(3)))
                out << statement;
            continue;
        }
        if (body.match(statement).hasMatch()) {
            // The engine checks the names in a body: one that names
            // something gone belongs to a later generation.
            bool keep = true;
            for (auto m = word.globalMatch(statement); keep && m.hasNext();) {
                const QString w = m.next().captured(0);
                keep = !goneTables.contains(w) && !std::any_of(goneColumns.cbegin(), goneColumns.cend(),
                                                               [&](const QString &c) { return c == w; });
            }
            if (keep)
                out << statement;
            continue;
        }
        const auto m = table.match(statement);
        if (!m.hasMatch()) {
            out << statement;
            continue;
        }
        const QString name = m.captured(1);
        if (goneTables.contains(name))
            continue;
        QStringList columns;
        for (QString line : m.captured(2).split(QLatin1Char('\n'))) {
            line = line.trimmed();
            if (line.endsWith(QLatin1Char(',')))
                line.chop(1);
            // Every generation before the MySQL tables' primary keys: the
            // invisible key column is not there, and the deleted items'
            // counter was a unique key only.
            if (type == dtMySQL) {
                const QString key = TAnyDBData::mySQLInvisibleKeyColumn();
                if (line.startsWith(key + QLatin1Char(' ')) || line == QStringLiteral("PRIMARY KEY (%1)").arg(key))
                    continue;
                if (name == QLatin1String("deleteditems"))
                    line.replace(QLatin1String("AUTO_INCREMENT PRIMARY KEY"), QLatin1String("AUTO_INCREMENT UNIQUE KEY"));
            }
            QString first = line.section(QLatin1Char(' '), 0, 0);
            first.remove(QLatin1Char('"')).remove(QLatin1Char('`'));
            // Table constraints name their columns in brackets.
            const bool constraint = first == QLatin1String("FOREIGN") || first == QLatin1String("UNIQUE");
            if (constraint ? mentionsGone(name, line.section(QLatin1Char(')'), 0, 0))
                           : goneColumns.contains(name, first))
                continue;
            columns << line;
        }
        out << QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(name, columns.join(QStringLiteral(",\n  ")));
    }
    return out;
}

// Runs statements of a creation script one by one on a connection.
inline void runStatements(DbConnection *c, TDriverType type, const QStringList &statements)
{
    DbTransaction t(c);
    DbScript script(c, &t);
    for (const QString &statement : statements) {
        script.setText(type == dtMySQL ? QStringLiteral("DELIMITER $$\n%1\n$$\nDELIMITER ;\n").arg(statement)
                                       : statement);
        script.execute();
    }
}

// The first rows of a database of the generation of version, and rows the
// steps must carry through: a folder, a phrase and (from the language levels
// on) its level text.
inline QStringList someRows(TDriverType type, int version)
{
    const QString desc = type == dtMySQL ? QStringLiteral("`desc`") : QStringLiteral("\"desc\"");
    const bool levels = version >= 12000031;
    QStringList rows{QStringLiteral("INSERT INTO options (version) VALUES(%1)").arg(TAnyDBData::PhrasesVersion)};
    if (levels)
        rows << QStringLiteral("INSERT INTO levels (lid, %1, hk) VALUES(1, '', 0)").arg(desc);
    rows << QStringLiteral("INSERT INTO data (id, datatype, %1, icon) VALUES ('f1', 3, 'folder', 1)").arg(desc)
         << QStringLiteral("INSERT INTO folders (id, info) VALUES ('f1', 'info')")
         << QStringLiteral("INSERT INTO data (id, pid, datatype, %1) VALUES ('p1', 'f1', 4, 'phrase')").arg(desc);
    if (levels) {
        rows << QStringLiteral("INSERT INTO phrases (id, lid, plain) VALUES ('p1', 1, 'plain text')")
             << QStringLiteral("INSERT INTO datalevels (id, lid, %1) VALUES ('p1', 1, 'level text')").arg(desc);
    } else {
        rows << QStringLiteral("INSERT INTO phrases (id, plain) VALUES ('p1', 'plain text')");
    }
    return rows;
}

// The rows after the upgrade: everything belongs to the first level, which
// exists once; icons of databases before the levels moved by 12.
inline void checkSomeRows(DbConnection *c, int version)
{
    QCOMPARE(DbTestSql::integer(c, QStringLiteral("SELECT COUNT(*) FROM data")), 2);
    QCOMPARE(DbTestSql::scalar(c, QStringLiteral("SELECT plain FROM phrases WHERE id = 'p1'")).toString(),
             QStringLiteral("plain text"));
    QCOMPARE(DbTestSql::integer(c, QStringLiteral("SELECT lid FROM phrases WHERE id = 'p1'")), 1);
    QCOMPARE(DbTestSql::integer(c, QStringLiteral("SELECT COUNT(*) FROM levels")), 1);
    QCOMPARE(DbTestSql::integer(c, QStringLiteral("SELECT hk FROM levels WHERE lid = 1")), 0);
    QCOMPARE(DbTestSql::integer(c, QStringLiteral("SELECT icon FROM data WHERE id = 'f1'")), version < 12000031 ? 13 : 1);
}

// The upgraded database has the tables, columns and types of a fresh one.
inline void compareSchemas(DbConnection *upgraded, const SchemaSnapshot &fresh)
{
    const SchemaSnapshot got = SchemaSnapshot::read(upgraded, SchemaSnapshot::Detail::Full);
    const QStringList differences = got.differences(fresh);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

} // namespace PhrasesUpgradeFixture
