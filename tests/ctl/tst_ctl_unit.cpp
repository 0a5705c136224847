// zubvantryctl's pieces without a database: the output formats read back
// by parsers, the argument reading, the check's thresholds and back-end
// names; and the program itself without settings.

#include "CheckCommand.h"
#include "CtlArgs.h"
#include "CtlRun.h"
#include "CtlTable.h"
#include "SchemaCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TestCtlUnit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jsonReadsBack();
    void csvQuoting_data();
    void csvQuoting();
    void tableAligns();
    void args_data();
    void args();
    void thresholds_data();
    void thresholds();
    void drivers();
    void programWithoutSettings();
};

void TestCtlUnit::jsonReadsBack()
{
    QString text;
    QTextStream out(&text);
    CtlTable t(out, CtlTable::Format::Json, {{QStringLiteral("name"), {}}, {QStringLiteral("n"), {}},
                                              {QStringLiteral("b"), {}}, {QStringLiteral("none"), {}},
                                              {QStringLiteral("money"), {}}});
    const QString awkward = QStringLiteral("OFFICE\\PC \"1\"\n\ttab\x01 ü €");
    t.row({awkward, qint64(1) << 40, true, QVariant(), 12.5});
    t.row({QString(), 0, false, QVariant(), 0.0});
    t.end();
    out.flush();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray rows = doc.array();
    QCOMPARE(rows.size(), 2);
    const QJsonObject first = rows[0].toObject();
    QCOMPARE(first.value(QStringLiteral("name")).toString(), awkward);
    QCOMPARE(first.value(QStringLiteral("n")).toInteger(), qint64(1) << 40);
    QCOMPARE(first.value(QStringLiteral("b")).toBool(), true);
    QVERIFY(first.value(QStringLiteral("none")).isNull());
    QCOMPARE(first.value(QStringLiteral("money")).toDouble(), 12.5);

    QString empty;
    QTextStream e(&empty);
    CtlTable none(e, CtlTable::Format::Json, {{QStringLiteral("x"), {}}});
    none.end();
    e.flush();
    QVERIFY(QJsonDocument::fromJson(empty.toUtf8()).isArray());
    QCOMPARE(QJsonDocument::fromJson(empty.toUtf8()).array().size(), 0);
}

void TestCtlUnit::csvQuoting_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringLiteral("PC1") << QStringLiteral("PC1");
    QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
    QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
    QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
    QTest::newRow("backslash") << QStringLiteral("D\\C\\U") << QStringLiteral("D\\C\\U");
}

void TestCtlUnit::csvQuoting()
{
    QFETCH(QString, field);
    QFETCH(QString, written);
    QCOMPARE(CtlTable::csvField(field), written);
}

void TestCtlUnit::tableAligns()
{
    QString text;
    QTextStream out(&text);
    CtlTable t(out, CtlTable::Format::Table,
               {{QStringLiteral("uid"), QStringLiteral("UID"), true}, {QStringLiteral("c"), QStringLiteral("CLIENT")},
                {QStringLiteral("w"), QStringLiteral("W")}});
    t.row({7, QStringLiteral("OFFICE\\PC1\\anna"), true});
    t.row({1234, QStringLiteral("X"), false});
    t.end();
    out.flush();
    QCOMPARE(text, QStringLiteral(" UID  CLIENT           W\n"
                                  "   7  OFFICE\\PC1\\anna  yes\n"
                                  "1234  X                no\n"));
}

void TestCtlUnit::args_data()
{
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QStringList>("operands");
    QTest::newRow("value after") << QStringList{QStringLiteral("--keep"), QStringLiteral("5"), QStringLiteral("PC1")} << true
                                 << QStringLiteral("5") << QStringList{QStringLiteral("PC1")};
    QTest::newRow("value inline") << QStringList{QStringLiteral("--keep=7")} << true << QStringLiteral("7") << QStringList{};
    QTest::newRow("short yes") << QStringList{QStringLiteral("-y"), QStringLiteral("a")} << true << QString()
                               << QStringList{QStringLiteral("a")};
    QTest::newRow("end of options") << QStringList{QStringLiteral("--"), QStringLiteral("--keep")} << true << QString()
                                    << QStringList{QStringLiteral("--keep")};
    QTest::newRow("missing value") << QStringList{QStringLiteral("--keep")} << false << QString() << QStringList{};
    QTest::newRow("unknown") << QStringList{QStringLiteral("--frob")} << false << QString() << QStringList{};
    QTest::newRow("flag with value") << QStringList{QStringLiteral("--yes=1")} << false << QString() << QStringList{};
}

void TestCtlUnit::args()
{
    QFETCH(QStringList, argv);
    QFETCH(bool, ok);
    QFETCH(QString, keep);
    QFETCH(QStringList, operands);
    CtlArgs a(argv, {QStringLiteral("keep")}, {QStringLiteral("yes")}, {{QLatin1Char('y'), QStringLiteral("yes")}});
    QCOMPARE(a.ok(), ok);
    if (!ok) {
        QVERIFY(!a.errorText().isEmpty());
        return;
    }
    QCOMPARE(a.value(QStringLiteral("keep")), keep);
    QCOMPARE(a.operands(), operands);
}

void TestCtlUnit::thresholds_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("warning");
    QTest::addColumn<qint64>("critical");
    QTest::addColumn<int>("state");
    QTest::newRow("none set") << qint64(100) << qint64(-1) << qint64(-1) << int(CheckCommand::Ok);
    QTest::newRow("at warning") << qint64(5) << qint64(5) << qint64(10) << int(CheckCommand::Ok);
    QTest::newRow("above warning") << qint64(6) << qint64(5) << qint64(10) << int(CheckCommand::Warning);
    QTest::newRow("above critical") << qint64(11) << qint64(5) << qint64(10) << int(CheckCommand::Critical);
    QTest::newRow("critical only") << qint64(1) << qint64(-1) << qint64(0) << int(CheckCommand::Critical);
}

void TestCtlUnit::thresholds()
{
    QFETCH(qint64, value);
    QFETCH(qint64, warning);
    QFETCH(qint64, critical);
    QFETCH(int, state);
    QCOMPARE(CheckCommand::thresholdState(value, warning, critical), state);
}

void TestCtlUnit::drivers()
{
    QCOMPARE(SchemaCommand::parseDriver(QStringLiteral("Firebird")), 0);
    QCOMPARE(SchemaCommand::parseDriver(QStringLiteral("mssql")), 1);
    QCOMPARE(SchemaCommand::parseDriver(QStringLiteral("2")), 2);
    QCOMPARE(SchemaCommand::parseDriver(QStringLiteral("mariadb")), 3);
    QCOMPARE(SchemaCommand::parseDriver(QStringLiteral("oracle")), -1);
}

// The suite's profile has no settings: every command that needs them says
// so with status 3; --version and --help answer.
void TestCtlUnit::programWithoutSettings()
{
    CtlRun::Result r = CtlRun::run({QStringLiteral("--version")});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.startsWith(QStringLiteral("zubvantryctl 18.0.3")));
    r = CtlRun::run({});
    QCOMPARE(r.status, 2);
    QVERIFY(r.err.startsWith(QStringLiteral("Usage:")));
    for (const QStringList &args : {QStringList{QStringLiteral("clients"), QStringLiteral("list")},
                                    QStringList{QStringLiteral("installer"), QStringLiteral("list")},
                                    QStringList{QStringLiteral("history"), QStringLiteral("stats")},
                                    QStringList{QStringLiteral("schema"), QStringLiteral("check")},
                                    QStringList{QStringLiteral("config-xml")}}) {
        r = CtlRun::run(args);
        QVERIFY2(r.status == 3, qPrintable(args.join(u' ') + r.err));
        QVERIFY(r.err.contains(QStringLiteral("not configured")));
        QVERIFY(r.out.isEmpty());
    }
    r = CtlRun::run({QStringLiteral("check")});
    QCOMPARE(r.status, 3);
    QVERIFY(r.out.startsWith(QStringLiteral("ZUBVANTRY UNKNOWN - not configured")));
    r = CtlRun::run({QStringLiteral("settings"), QStringLiteral("show")});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.contains(QStringLiteral("Server.Location: \n")));
}

QTEST_GUILESS_MAIN(TestCtlUnit)
#include "tst_ctl_unit.moc"
