// zubvantryctl's pieces without a database: the output formats read back
// by parsers, the argument reading, the check's thresholds and back-end
// names; and the program itself without settings.

#include "CheckCommand.h"
#include "CtlArgs.h"
#include "CtlPipeline.h"
#include "CtlProgress.h"
#include "CtlRun.h"
#include "CtlTable.h"
#include "SchemaCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

// A Qt Test case class. QTEST_GUILESS_MAIN runs each private slot as one test, and a slot with a
// _data twin runs once for each row that twin adds.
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
    void progressLine_data();
    void progressLine();
    void progressDrawsOnlyWhenShown();
    void pipelineKeepsOrder();
    void programWithoutSettings();
};

// Writes two rows in the Json format and parses them back with QJsonDocument, so the check passes
// whatever spacing or key order the writer uses.
void TestCtlUnit::jsonReadsBack()
{
    QString text;
    QTextStream out(&text);
    CtlTable t(out, CtlTable::Format::Json, {{QStringLiteral("name"), {}}, {QStringLiteral("n"), {}},
                                              {QStringLiteral("b"), {}}, {QStringLiteral("none"), {}},
                                              {QStringLiteral("money"), {}}});
    // Holds a backslash, quotes, a newline, a tab, a control character and non-ASCII text. Each
    // must be escaped for the parse to succeed and to compare equal at the read-back.
    const QString awkward = QStringLiteral("OFFICE\\PC \"1\"\n\ttab\x01 ü €");
    // 1 << 40 is 1099511627776, beyond the 32-bit range, so the check with toInteger shows the
    // integer is written in full.
    t.row({awkward, qint64(1) << 40, true, QVariant(), 12.5});
    t.row({QString(), 0, false, QVariant(), 0.0});
    t.end();
    // QTextStream buffers, so text is empty until the stream is flushed.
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
    // An invalid QVariant must come out as JSON null, not as an empty string or a missing key.
    QVERIFY(first.value(QStringLiteral("none")).isNull());
    QCOMPARE(first.value(QStringLiteral("money")).toDouble(), 12.5);

    // A table that never gets a row must still end as a parseable empty array, not as empty
    // output.
    QString empty;
    QTextStream e(&empty);
    CtlTable none(e, CtlTable::Format::Json, {{QStringLiteral("x"), {}}});
    none.end();
    e.flush();
    QVERIFY(QJsonDocument::fromJson(empty.toUtf8()).isArray());
    QCOMPARE(QJsonDocument::fromJson(empty.toUtf8()).array().size(), 0);
}

// A field is quoted only when it holds a comma, a quote or a line break. Backslashes are plain
// characters in CSV and stay as they are.
void TestCtlUnit::csvQuoting_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringLiteral("PC1") << QStringLiteral("PC1");
    QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
    // Each inner quote is doubled and the whole field is wrapped: say "hi" becomes "say ""hi""".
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

// Each column is as wide as its header or its widest value, with two spaces between columns. The
// uid column, marked true, is right-aligned: "7" and "UID" are padded to the width 4 of "1234".
// The last column gets no trailing padding, and bools print as yes and no.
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

// The parser knows keep as an option taking a value, yes as a flag, and -y as short for --yes.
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
    // After "--", "--keep" is no longer an option but an operand.
    QTest::newRow("end of options") << QStringList{QStringLiteral("--"), QStringLiteral("--keep")} << true << QString()
                                    << QStringList{QStringLiteral("--keep")};
    QTest::newRow("missing value") << QStringList{QStringLiteral("--keep")} << false << QString() << QStringList{};
    QTest::newRow("unknown") << QStringList{QStringLiteral("--frob")} << false << QString() << QStringList{};
    // A flag given a value is an error, just like an unknown option or a missing value.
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
    // On failure only a non-empty error text is required; value and operands are not compared.
    if (!ok) {
        QVERIFY(!a.errorText().isEmpty());
        return;
    }
    QCOMPARE(a.value(QStringLiteral("keep")), keep);
    QCOMPARE(a.operands(), operands);
}

// -1 leaves a threshold unset. Reaching a threshold is not enough: with warning 5, the value 5 is
// Ok and 6 is Warning. With critical 0 and no warning, 1 is already Critical.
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

// Names are accepted as written here, and so is the number itself ("2"). An unknown name gives -1.
void TestCtlUnit::drivers()
{
    QCOMPARE(SchemaCommand::parseDriver(QStringLiteral("Firebird")), 0);
    QCOMPARE(SchemaCommand::parseDriver(QStringLiteral("mssql")), 1);
    QCOMPARE(SchemaCommand::parseDriver(QStringLiteral("2")), 2);
    QCOMPARE(SchemaCommand::parseDriver(QStringLiteral("mariadb")), 3);
    QCOMPARE(SchemaCommand::parseDriver(QStringLiteral("oracle")), -1);
}

// The line is the label, a 20-cell bar, position and total in binary units, and the percentage
// right-aligned to width 3.
void TestCtlUnit::progressLine_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("line");

    // 300000 bytes is 292.97 KiB, shown with one decimal as 293.0 KiB.
    QTest::newRow("start") << qint64(0) << qint64(300000)
                           << QStringLiteral("storing a.msi [....................] 0 B / 293.0 KiB   0%");
    // 1572864 of 4194304 is 37.5 %. It shows as 37 with 7 of 20 cells (7.5 rounded down), so both
    // values are truncated.
    QTest::newRow("part") << qint64(1572864) << qint64(4194304)
                          << QStringLiteral("storing a.msi [#######.............] 1.5 MiB / 4.0 MiB  37%");
    QTest::newRow("done") << qint64(5) << qint64(5) << QStringLiteral("storing a.msi [####################] 5 B / 5 B 100%");
    QTest::newRow("large") << qint64(3) * 1024 * 1024 * 1024 / 2 << qint64(3) * 1024 * 1024 * 1024
                           << QStringLiteral("storing a.msi [##########..........] 1.5 GiB / 3.0 GiB  50%");
    // A total of 0 counts as complete: a full bar and 100 %.
    QTest::newRow("empty file") << qint64(0) << qint64(0) << QStringLiteral("storing a.msi [####################] 0 B / 0 B 100%");
    // A position past the total is clamped to the total, so 9 of 4 shows 4 B / 4 B.
    QTest::newRow("beyond the total") << qint64(9) << qint64(4) << QStringLiteral("storing a.msi [####################] 4 B / 4 B 100%");
}

void TestCtlUnit::progressLine()
{
    QFETCH(qint64, position);
    QFETCH(qint64, total);
    QFETCH(QString, line);
    QCOMPARE(CtlProgress::line(QStringLiteral("storing a.msi"), position, total), line);
}

// On a terminal the line is redrawn in place when the percentage changes and
// ended once; elsewhere nothing is written.
void TestCtlUnit::progressDrawsOnlyWhenShown()
{
    // The same calls run twice, hidden and then shown, and only the shown run may write.
    for (const bool shown : {false, true}) {
        QString text;
        QTextStream err(&text);
        {
            // The inner braces destroy p before the flush, so anything its destructor writes is
            // counted too.
            CtlProgress p(err, QStringLiteral("storing x"), shown);
            p.begin(1000);
            // begin draws 0 %, and the 1000 updates change the percentage 100 times, giving 101
            // carriage returns.
            for (qint64 pos = 1; pos <= 1000; ++pos)
                p.update(pos);
            // Run again from the start (a write retried): drawn from 0 again.
            p.begin(1000);
            p.update(1000);
            p.finish();
            // A second finish must add nothing: the whole run ends with exactly one newline.
            p.finish();
        }
        err.flush();
        if (!shown) {
            QVERIFY(text.isEmpty());
            continue;
        }
        QCOMPARE(text.count(u'\r'), 101 + 2);
        QCOMPARE(text.count(u'\n'), 1);
        // ESC [K clears the rest of the terminal line, so a shorter redraw leaves no remnants
        // behind.
        QVERIFY(text.endsWith(QStringLiteral("1000 B / 1000 B 100%\x1b[K\n")));
    }
}

// Every item reaches the consumer once, in order, on a thread other than the
// reader's; a slow consumer holds the reader back instead of letting the
// queue grow; finish() waits for the last item and may be called again.
void TestCtlUnit::pipelineKeepsOrder()
{
    std::vector<int> seen;
    // ahead is the count pushed but not yet consumed. It is atomic because the reader increments
    // it and the consumer thread decrements it.
    std::atomic<int> ahead{0};
    int mostAhead = 0;
    const std::thread::id reader = std::this_thread::get_id();
    // Written only by the consumer, and read after the pipeline is destroyed.
    bool otherThread = true;
    {
        CtlPipeline<int> pipe(
            [&](const int &item) {
                otherThread = otherThread && std::this_thread::get_id() != reader;
                seen.push_back(item);
                --ahead;
                // Every thousandth item sleeps 2 ms so the consumer falls behind and the reader
                // has to wait.
                if (item % 1000 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            },
            10, 3);
        // 5003 is not a multiple of 10, so finish must also deliver a partly filled last batch.
        for (int i = 0; i < 5003; ++i) {
            mostAhead = std::max(mostAhead, ++ahead);
            pipe.push(i);
        }
        pipe.finish();
        // seen is unguarded, so it is read only after finish has waited for the consumer.
        QCOMPARE(int(seen.size()), 5003);
        // finish is called again after the last item and must do nothing harmful.
        pipe.finish();
    }
    QVERIFY(otherThread);
    for (int i = 0; i < 5003; ++i)
        QCOMPARE(seen[size_t(i)], i);
    // The batch being filled, the waiting batches and the one consumed.
    QVERIFY2(mostAhead <= 10 * (3 + 2), qPrintable(QString::number(mostAhead)));

    // Nothing pushed: finishes at once.
    CtlPipeline<int> empty([](const int &) { QFAIL("nothing to consume"); });
}

// The suite's profile has no settings: every command that needs them says
// so with status 3; --version and --help answer.
void TestCtlUnit::programWithoutSettings()
{
    // run returns the exit status together with the captured standard output and error.
    CtlRun::Result r = CtlRun::run({QStringLiteral("--version")});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.startsWith(QStringLiteral("zubvantryctl 18.0.3")));
    // With no arguments, the usage text goes to the error stream with status 2.
    r = CtlRun::run({});
    QCOMPARE(r.status, 2);
    QVERIFY(r.err.startsWith(QStringLiteral("Usage:")));
    // Each of these five commands fails the same way: status 3, "not configured" on the error
    // stream, and nothing on standard output.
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
    // check differs: its status-3 line goes to standard output, in the form monitoring plugins
    // use.
    r = CtlRun::run({QStringLiteral("check")});
    QCOMPARE(r.status, 3);
    QVERIFY(r.out.startsWith(QStringLiteral("ZUBVANTRY UNKNOWN - not configured")));
    // settings show works without settings and prints each key even when its value is empty.
    r = CtlRun::run({QStringLiteral("settings"), QStringLiteral("show")});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.contains(QStringLiteral("Server.Location: \n")));
}

// The main function uses a core application, with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCtlUnit)
#include "tst_ctl_unit.moc"
