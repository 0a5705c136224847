// The client list rules without a database: status texts, outdated versions,
// display names, the statistics cells, the column state changes, the filter,
// and the refresh merge (records updated in place, vanished ones removed, new
// ones added, selection and sort kept), also as the reading thread hands it
// over (only the rows that changed, the first list in one reset and in the
// grid's sort order).

#include "ClientFilterModel.h"
#include "ClientSamples.h"
#include "ClientListModel.h"
#include "ClientListSync.h"
#include "ClientRules.h"
#include "ColumnRules.h"
#include "ColumnTypes.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString numberText(int id)
{
    return QStringLiteral("<%1>").arg(id);
}

using ClientSamples::client;

// The UIDs of the rows in the proxy's order.
QStringList uidOrder(const QSortFilterProxyModel &proxy)
{
    QStringList order;
    for (int r = 0; r < proxy.rowCount(); ++r)
        order << proxy.index(r, ColumnTypes::ClientKey).data().toString();
    return order;
}

// Records whose sort values tie, differ only in letter case, are blank or
// belong to the master (UID 2): display names of a domain that another one
// begins with, the separator against a full stop, numbers with ties.
QList<ClientRec> sortSamples()
{
    const QList<std::pair<QString, QString>> names = {
        {"OFFICE", "PC1"}, {"office", "pc1"}, {"OFFICE.X", "PC1"}, {"OFFICE", "PC1.A"},
        {"OFFICE", "PC10"}, {"OFF", "ICE"}, {"Örebro", "PC"}, {"", "PC"}};
    QList<ClientRec> recs;
    for (int i = 0; i < names.size(); ++i) {
        ClientRec r = client(i + 1, names[i].second, i % 3 ? QStringLiteral("18.0.%1").arg(i) : QString());
        r.Domain = names[i].first;
        r.IP = i % 4 ? QStringLiteral("10.0.0.%1").arg(7 - i) : QString();
        r.Connected = i % 2;
        r.Blocked = i == 5;
        r.TimeSaved = (i * 37) % 5;
        if (i % 3 == 1)
            r.LastConnection = QDateTime(QDate(2026, 11, 1 + i), QTime(8, 0));
        recs << r;
    }
    return recs;
}

const QDateTime SampleNow(QDate(2026, 12, 1), QTime(12, 0));

} // namespace

class TestClientList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statusText_data();
    void statusText();
    void outdated_data();
    void outdated();
    void displayName_data();
    void displayName();
    void statisticsCells();
    void redRowAndHints();
    void moveColumns();
    void sizeAndToggleColumns();
    void fittedDefaultWidths();
    void connectedOutdatedNames();
    void refreshMerge();
    void filterAndSort();
    void refreshHandsOverChangedRowsOnly();
    void incompleteRefreshRemovesNothing();
    void loadSwappedInWithOneReset();
    void sortOrderMatchesCellTexts_data();
    void sortOrderMatchesCellTexts();
    void loadHandsOverItsOrder_data();
    void loadHandsOverItsOrder();
};

void TestClientList::statusText_data()
{
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("daysAgo"); // -1: never connected
    QTest::addColumn<int>("text");
    QTest::newRow("blocked beats everything") << true << 2 << true << true << 1 << 44;
    QTest::newRow("state 2") << false << 2 << true << true << 1 << 52;
    QTest::newRow("connected") << false << 1 << true << true << 1 << 41;
    QTest::newRow("local") << false << 0 << false << true << 1 << 46;
    QTest::newRow("30 days ago") << false << 0 << false << false << 30 << 42;
    QTest::newRow("31 days ago") << false << 0 << false << false << 31 << 43;
    QTest::newRow("never connected") << false << 0 << false << false << -1 << 43;
}

void TestClientList::statusText()
{
    QFETCH(bool, blocked);
    QFETCH(int, state);
    QFETCH(bool, connected);
    QFETCH(bool, local);
    QFETCH(int, daysAgo);
    QFETCH(int, text);
    const QDateTime now(QDate(2026, 3, 31), QTime(12, 0));
    ClientRec r = client(1, QStringLiteral("PC1"));
    r.Blocked = blocked;
    r.LastStateInfo = state;
    r.Connected = connected;
    r.IsLocal = local;
    if (daysAgo >= 0)
        r.LastConnection = now.addDays(-daysAgo).addSecs(-3600);
    QCOMPARE(ClientRules::statusTextId(r, now), text);
}

void TestClientList::outdated_data()
{
    QTest::addColumn<int>("prod");
    QTest::addColumn<int>("os");
    QTest::addColumn<QString>("ver");
    QTest::addColumn<int>("newestMac");
    QTest::addColumn<int>("newestWin");
    QTest::addColumn<bool>("outdated");
    QTest::newRow("Mac 6.0.38, no update check") << 0 << 1 << "6.0.38" << -1 << -1 << true;
    QTest::newRow("Mac 6.0.39, no update check") << 0 << 1 << "6.0.39" << -1 << -1 << false;
    QTest::newRow("Mac 6.0.39, 6.0.40 reported") << 0 << 1 << "6.0.39" << 6000040 << -1 << true;
    QTest::newRow("Windows 18.0.2") << 0 << 0 << "18.0.2" << -1 << -1 << true;
    QTest::newRow("Windows 18.0.3") << 0 << 0 << "18.0.3" << -1 << -1 << false;
    QTest::newRow("Windows 18.0.3, 18.1.0 reported") << 0 << 0 << "18.0.3" << -1 << 18001000 << true;
    QTest::newRow("third product 4.0.8") << 1 << 0 << "4.0.8" << -1 << -1 << true;
    QTest::newRow("third product 4.0.9") << 1 << 1 << "4.0.9" << 9000000 << 99000000 << false;
    QTest::newRow("unknown OS") << 0 << 2 << "1.0.0" << -1 << -1 << false;
    QTest::newRow("no version") << 0 << 0 << "" << -1 << -1 << true;
}

void TestClientList::outdated()
{
    QFETCH(int, prod);
    QFETCH(int, os);
    QFETCH(QString, ver);
    QFETCH(int, newestMac);
    QFETCH(int, newestWin);
    QFETCH(bool, outdated);
    ClientRec r = client(1, QStringLiteral("PC1"), ver);
    r.Prod = prod;
    r.OS = os;
    ClientRules::NewestVersions newest;
    newest.NewAppVerMac = newestMac;
    newest.NewAppVer = newestWin;
    QCOMPARE(ClientRules::isOldVersion(r, newest), outdated);
}

void TestClientList::displayName_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<bool>("pushed");
    QTest::addColumn<QString>("name");
    QTest::newRow("client") << false << true << "OFFICE\\PC1\\anna";
    QTest::newRow("master") << true << false << "OFFICE\\PC1\\anna<48>";
    QTest::newRow("master, configuration pushed") << true << true << "OFFICE\\PC1\\anna<49>";
}

void TestClientList::displayName()
{
    QFETCH(bool, master);
    QFETCH(bool, pushed);
    QFETCH(QString, name);
    QCOMPARE(ClientRules::displayName(client(1, QStringLiteral("PC1")), master, pushed, numberText), name);
}

void TestClientList::statisticsCells()
{
    QCOMPARE(ClientRules::timeSavedText(0), QStringLiteral("0"));
    QCOMPARE(ClientRules::timeSavedText(59), QStringLiteral("0"));
    QCOMPARE(ClientRules::timeSavedText(90061), QStringLiteral("1d 1h 1m"));
    QCOMPARE(ClientRules::timeSavedText(7200), QStringLiteral("2h"));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(ClientRules::moneySavedText(1234.5, us), QStringLiteral("$1,234.50"));
    const QLocale de(QLocale::German, QLocale::Germany);
    QCOMPARE(ClientRules::moneySavedText(1234.5, de), QStringLiteral("1.234,50\u00a0€"));
    QCOMPARE(ClientRules::lastConnectedText(QDateTime(), us, numberText), QStringLiteral("<47>"));
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4));
    QCOMPARE(ClientRules::lastConnectedText(when, us, numberText), us.toString(when, QLocale::ShortFormat));

    ClientListModel model;
    model.setTextSource(numberText);
    ClientRec old = client(7, QStringLiteral("PC7"), QStringLiteral("18.0.2"));
    model.addClient(old);
    QCOMPARE(model.data(model.index(0, ColumnTypes::Version), Qt::DisplayRole).toString(),
             QStringLiteral("18.0.2<93>"));
    QCOMPARE(model.data(model.index(0, ColumnTypes::ClientKey), Qt::DisplayRole).toString(), QStringLiteral("7"));
    QCOMPARE(model.data(model.index(0, ColumnTypes::TimeSaved), Qt::DisplayRole).toString(), QStringLiteral("0"));
}

void TestClientList::redRowAndHints()
{
    ClientListModel model;
    model.setTextSource(numberText);
    model.addClient(client(1, QStringLiteral("OLD"), QStringLiteral("18.0.2")));
    ClientRec master = client(2, QStringLiteral("MASTER"));
    master.IsMaster = true;
    master.CanWrite = true;
    model.addClient(master);
    model.addClient(client(3, QStringLiteral("PLAIN")));

    auto cell = [&](int row, int type, int role) { return model.data(model.index(row, type), role); };
    // Outdated: red, with text 58 in the hints of its text cells but not of its check boxes.
    QCOMPARE(cell(0, ColumnTypes::Client, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    QCOMPARE(cell(0, ColumnTypes::Status, Qt::ToolTipRole).toString(), QStringLiteral("<58>"));
    QCOMPARE(cell(0, ColumnTypes::Write, Qt::ToolTipRole).toString(), QStringLiteral("<53>"));
    // Master: bold, green only while its configuration is pushed.
    QVERIFY(cell(1, ColumnTypes::Client, Qt::FontRole).value<QFont>().bold());
    QVERIFY(!cell(1, ColumnTypes::Client, Qt::ForegroundRole).isValid());
    QCOMPARE(cell(1, ColumnTypes::IP, Qt::ToolTipRole).toString(), QStringLiteral("<39>"));
    model.list().DoGlobalConfig = true;
    QCOMPARE(cell(1, ColumnTypes::Client, Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 128, 0));
    QCOMPARE(cell(1, ColumnTypes::IP, Qt::ToolTipRole).toString(), QStringLiteral("<39>\n<40>"));
    QCOMPARE(cell(1, ColumnTypes::Write, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Nothing special: window text, no hint, not bold.
    QVERIFY(!cell(2, ColumnTypes::Client, Qt::ForegroundRole).isValid());
    QVERIFY(cell(2, ColumnTypes::Client, Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(!cell(2, ColumnTypes::Client, Qt::FontRole).isValid());
    // SQL Server: an old driver makes the row red with text 38 first.
    model.setBackendIsMSSQL(true);
    QCOMPARE(cell(2, ColumnTypes::Client, Qt::ToolTipRole).toString(), QStringLiteral("<38>\n<58>"));
}

void TestClientList::moveColumns()
{
    ColumnLayout layout = ColumnLayout::defaults();
    const int statusPos = ColumnRules::positionOf(layout, ColumnTypes::Status);
    QCOMPARE(statusPos, 4);
    // "Status" to the first movable position: the client column shifts right.
    QVERIFY(ColumnRules::moveColumn(layout, statusPos, 3));
    QCOMPARE(layout.types[3], int(ColumnTypes::Status));
    QCOMPARE(layout.types[4], int(ColumnTypes::Client));
    QVERIFY(layout.isValid());
    // Back to the right end of the movable range.
    QVERIFY(ColumnRules::moveColumn(layout, 3, 10));
    QCOMPARE(layout.types[10], int(ColumnTypes::Status));
    QCOMPARE(layout.types[3], int(ColumnTypes::Client));
    QCOMPARE(layout.types[9], int(ColumnTypes::LastConnected));
    // The rights columns and the client key stay.
    const ColumnLayout before = layout;
    QVERIFY(!ColumnRules::moveColumn(layout, 0, 5));
    QVERIFY(!ColumnRules::moveColumn(layout, 5, 2));
    QVERIFY(!ColumnRules::moveColumn(layout, 11, 4));
    QVERIFY(layout.types == before.types);
}

void TestClientList::sizeAndToggleColumns()
{
    ColumnLayout layout = ColumnLayout::defaults();
    QCOMPARE(ColumnRules::applySize(layout, ColumnTypes::IP, 40, 96), 70);
    QCOMPARE(layout.widths[ColumnTypes::IP], 70);
    QCOMPARE(ColumnRules::applySize(layout, ColumnTypes::IP, 140, 96), 140);
    QCOMPARE(ColumnRules::applySize(layout, ColumnTypes::Write, 200, 96), 65);
    QCOMPARE(ColumnRules::applySize(layout, ColumnTypes::IP, 40, 192), 140); // scaled minimum

    // Hiding every statistics column leaves the client and status columns.
    for (int type : ColumnRules::StatisticsTypes)
        QVERIFY(!ColumnRules::toggleVisible(layout, type, 96));
    for (int type : ColumnRules::StatisticsTypes)
        QCOMPARE(ColumnRules::shownWidth(layout, type, 96), 0);
    QVERIFY(layout.visible[ColumnTypes::Client] && layout.visible[ColumnTypes::Status]);
    QCOMPARE(layout.types[ColumnRules::stretchPosition(layout)], int(ColumnTypes::Status));
    // Showing "IP" again brings it back at its default width, scaled.
    QVERIFY(ColumnRules::toggleVisible(layout, ColumnTypes::IP, 144));
    QCOMPARE(layout.widths[ColumnTypes::IP], 150);
    QCOMPARE(layout.types[ColumnRules::stretchPosition(layout)], int(ColumnTypes::IP));
}

void TestClientList::fittedDefaultWidths()
{
    ColumnLayout layout = ColumnLayout::defaults(144);
    layout.widths[ColumnTypes::IP] = 130; // sized by the user
    std::array<int, ColumnLayout::Count> needed{};
    needed[ColumnTypes::Version] = 160;
    needed[ColumnTypes::IP] = 170;
    needed[ColumnTypes::Status] = 120;  // narrower than the designed 200
    needed[ColumnTypes::Write] = 90;    // the rights columns keep theirs
    std::array<int, ColumnLayout::Count> fitted{};
    for (int t = 0; t < ColumnLayout::Count; ++t)
        fitted[size_t(t)] = ColumnRules::fittedDefaultWidth(t, 144, needed[size_t(t)]);
    ColumnRules::fitDefaultWidths(layout, 144, fitted);

    QCOMPARE(layout.widths[ColumnTypes::Version], 160);
    QCOMPARE(layout.widths[ColumnTypes::IP], 130);
    QCOMPARE(layout.widths[ColumnTypes::Status], 300);
    QCOMPARE(layout.widths[ColumnTypes::Write], 97);
    // A column shown again takes its fitted default too.
    QVERIFY(!ColumnRules::toggleVisible(layout, ColumnTypes::Version, 144, fitted[ColumnTypes::Version]));
    layout.widths[ColumnTypes::Version] = 100;
    QVERIFY(ColumnRules::toggleVisible(layout, ColumnTypes::Version, 144, fitted[ColumnTypes::Version]));
    QCOMPARE(layout.widths[ColumnTypes::Version], 160);
}

void TestClientList::connectedOutdatedNames()
{
    ClientListModel model;
    model.setTextSource(numberText);
    auto add = [&](int uid, const QString &comp, const QString &ver, int os, int prod, bool connected) {
        ClientRec r = client(uid, comp, ver);
        r.OS = os;
        r.Prod = prod;
        r.Connected = connected;
        r.IsMaster = uid == 6;
        model.addClient(r);
    };
    add(1, QStringLiteral("WIN-OLD"), QStringLiteral("18.0.2"), 0, 0, true);
    add(2, QStringLiteral("WIN-OFF"), QStringLiteral("18.0.2"), 0, 0, false);  // not connected
    add(3, QStringLiteral("MAC-OUTDATED"), QStringLiteral("6.0.38"), 1, 0, true); // outdated, still supported
    add(4, QStringLiteral("MAC-OLD"), QStringLiteral("5.9.9"), 1, 0, true);
    add(5, QStringLiteral("KTR-OLD"), QStringLiteral("4.0.8"), 0, 1, true);
    add(6, QStringLiteral("MASTER"), QStringLiteral("17.9.0"), 0, 0, true);
    add(7, QStringLiteral("WIN-NEW"), QStringLiteral("18.0.3"), 0, 0, true);
    QCOMPARE(model.connectedOutdatedNames(),
             QStringList({QStringLiteral("OFFICE\\WIN-OLD\\anna"), QStringLiteral("OFFICE\\MAC-OLD\\anna"),
                          QStringLiteral("OFFICE\\KTR-OLD\\anna"), QStringLiteral("OFFICE\\MASTER\\anna<48>")}));
}

void TestClientList::refreshMerge()
{
    ClientListModel model;
    model.setTextSource(numberText);
    ClientFilterModel proxy;
    proxy.setSourceModel(&model);
    for (int uid = 1; uid <= 5; ++uid) {
        ClientRec r = client(uid, QStringLiteral("PC%1").arg(uid));
        r.CanWrite = uid == 2;
        model.addClient(r);
    }
    proxy.sort(ColumnTypes::Client, Qt::DescendingOrder);
    QItemSelectionModel selection(&proxy);
    const QModelIndex selected = proxy.mapFromSource(model.index(model.rowOfUid(2), 0));
    selection.select(selected, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QPersistentModelIndex kept(model.index(model.rowOfUid(2), 0));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Another console deleted client 4, client 2 reconnected with a new
    // address and changed its rights elsewhere, client 6 registered.
    model.beginRefresh();
    for (int uid : {1, 2, 3, 5, 6}) {
        ClientRec row = client(uid, QStringLiteral("PC%1").arg(uid));
        if (uid == 2) {
            row.IP = QStringLiteral("10.0.0.2");
            row.Connected = true;
            row.CanWrite = false;  // not taken by a refresh
            row.Blocked = true;    // likewise
        }
        model.mergeClient(row);
    }
    QCOMPARE(model.endRefresh(), 1);

    QCOMPARE(resets.count(), 0);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.rowOfUid(4), -1);
    QVERIFY(model.rowOfUid(6) >= 0);
    QVERIFY(kept.isValid());
    const ClientRec *two = model.recordByUid(2);
    QCOMPARE(kept.row(), model.rowOfUid(2));
    QCOMPARE(two->IP, QStringLiteral("10.0.0.2"));
    QVERIFY(two->Connected);
    QVERIFY(two->CanWrite);
    QVERIFY(!two->Blocked);
    // The selection still names client 2, and the sort order holds.
    const QModelIndexList rows = selection.selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().data(ClientListModel::UidRole).toInt(), 2);
    QCOMPARE(uidOrder(proxy), QStringList({"6", "5", "3", "2", "1"}));
    // Every record was seen in this refresh.
    for (int i = 0; i < model.list().count(); ++i)
        QVERIFY(model.list().at(i).Found);
}

void TestClientList::filterAndSort()
{
    ClientListModel model;
    model.setTextSource(numberText);
    ClientRec a = client(1, QStringLiteral("Kitchen-PC"));
    a.TimeSaved = 100;
    ClientRec b = client(2, QStringLiteral("OFFICE-7"));
    b.TimeSaved = 5;
    ClientRec c = client(3, QStringLiteral("laptop"));
    c.IP = QStringLiteral("10.0.0.1");
    model.addClient(a);
    model.addClient(b);
    model.addClient(c);
    ClientFilterModel proxy;
    proxy.setSourceModel(&model);

    // Any letter case, anywhere in the display name.
    proxy.setSearchText(QStringLiteral("CHEN-p"));
    QCOMPARE(proxy.rowCount(), 1);
    proxy.setSearchText(QStringLiteral("office"));
    QCOMPARE(proxy.rowCount(), 3); // the domain is part of the name
    proxy.setSearchText(QStringLiteral("office-"));
    QCOMPARE(proxy.rowCount(), 1);
    proxy.setSearchText(QStringLiteral("nowhere"));
    QCOMPARE(proxy.rowCount(), 0);
    QVERIFY(proxy.filterOn());
    proxy.setSearchText(QString());
    QCOMPARE(proxy.rowCount(), 3);

    // Numbers sort as numbers; blanks sort last in both directions.
    proxy.sort(ColumnTypes::TimeSaved, Qt::AscendingOrder);
    QCOMPARE(proxy.index(0, 0).data(ClientListModel::UidRole).toInt(), 3);
    proxy.sort(ColumnTypes::IP, Qt::AscendingOrder);
    QCOMPARE(proxy.index(0, 0).data(ClientListModel::UidRole).toInt(), 3);
    proxy.sort(ColumnTypes::IP, Qt::DescendingOrder);
    QCOMPARE(proxy.index(0, 0).data(ClientListModel::UidRole).toInt(), 3);
    // The rights columns never sort.
    proxy.sort(ColumnTypes::Write, Qt::DescendingOrder);
    QCOMPARE(proxy.sortColumn(), int(ColumnTypes::IP));
}

void TestClientList::refreshHandsOverChangedRowsOnly()
{
    ClientListModel model;
    model.setTextSource(numberText);
    ClientFilterModel proxy;
    proxy.setSourceModel(&model);
    for (int uid = 1; uid <= 5; ++uid)
        model.addClient(client(uid, QStringLiteral("PC%1").arg(uid)));
    proxy.sort(ColumnTypes::Client, Qt::DescendingOrder);
    QItemSelectionModel selection(&proxy);
    selection.select(proxy.mapFromSource(model.index(model.rowOfUid(3), 0)),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    // Read on the other side: client 4 deleted, client 2 with a new address
    // (and rights changed elsewhere, which a refresh does not take), client
    // 6 new, the others as they were.
    ClientSnapshot s;
    s.kind = ClientSnapshot::Kind::Refresh;
    {
        ClientListSync::Collector rows(s, ClientReadBase{model.list().records(), model.newestVersions()});
        // Sorting and searching in the grid while the read runs copy no records.
        proxy.setSearchText(QStringLiteral("pc"));
        proxy.setSearchText(QString());
        proxy.sort(ColumnTypes::Client, Qt::DescendingOrder);
        QVERIFY(!model.list().records().isDetached());
        for (int uid : {1, 2, 3, 5, 6}) {
            ClientRec row = client(uid, QStringLiteral("PC%1").arg(uid));
            if (uid == 2) {
                row.IP = QStringLiteral("10.0.0.2");
                row.CanWrite = true;
            }
            rows.take(row);
        }
        rows.finish();
    }
    // The list is no longer shared when the answer comes back.
    QVERIFY(model.list().records().isDetached());
    QList<int> handed;
    for (const ClientRec &row : s.rows)
        handed << row.UID;
    QCOMPARE(handed, QList<int>({2, 6}));
    QCOMPARE(s.gone, std::vector<int>{4});
    // A text that stayed is the list's own string.
    QCOMPARE(s.rows.front().Comp.constData(), model.recordByUid(2)->Comp.constData());

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy redrawn(&model, &QAbstractItemModel::dataChanged);
    QCOMPARE(model.applyChanges(std::move(s.rows), s.gone), 1);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(redrawn.count(), 1);
    QCOMPARE(redrawn.first().at(0).toModelIndex().row(), model.rowOfUid(2));
    QCOMPARE(model.rowOfUid(4), -1);
    QCOMPARE(model.recordByUid(2)->IP, QStringLiteral("10.0.0.2"));
    QVERIFY(!model.recordByUid(2)->CanWrite);
    QVERIFY(model.rowOfUid(6) >= 0);
    const QModelIndexList selected = selection.selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data(ClientListModel::UidRole).toInt(), 3);
    QCOMPARE(uidOrder(proxy), QStringList({"6", "5", "3", "2", "1"}));
}

void TestClientList::incompleteRefreshRemovesNothing()
{
    ClientListModel model;
    for (int uid = 1; uid <= 3; ++uid)
        model.addClient(client(uid, QStringLiteral("PC%1").arg(uid)));
    // The reading stopped after the first row: the others are not gone.
    ClientSnapshot s;
    s.kind = ClientSnapshot::Kind::Refresh;
    ClientListSync::Collector rows(s, ClientReadBase{model.list().records(), model.newestVersions()});
    rows.take(client(1, QStringLiteral("PC1")));
    s.complete = false;
    rows.finish();
    QVERIFY(s.rows.empty());
    QVERIFY(s.gone.empty());
}

void TestClientList::loadSwappedInWithOneReset()
{
    ClientListModel model;
    model.setTextSource(numberText);
    ClientFilterModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(ColumnTypes::Client, Qt::AscendingOrder);
    model.addClient(client(9, QStringLiteral("OLD")));

    // Read with no newest versions known; by the time the answer arrives the
    // update check has reported 18.0.5.
    ClientSnapshot s;
    s.kind = ClientSnapshot::Kind::Load;
    ClientListSync::Collector rows(s, ClientReadBase{{}, ClientRules::NewestVersions{}});
    rows.take(client(1, QStringLiteral("PC-B"), QStringLiteral("18.0.4")));
    rows.take(client(2, QStringLiteral("PC-A"), QStringLiteral("18.0.2")));
    rows.take(client(3, QStringLiteral("PC-C"), QStringLiteral("18.0.5")));
    rows.finish();
    QCOMPARE(s.list.count(), 3);
    QVERIFY(s.list.findUid(2)->IsOldVer);
    QVERIFY(!s.list.findUid(1)->IsOldVer);
    // One string for the repeated domain and user names.
    QCOMPARE(s.list.at(0).Domain.constData(), s.list.at(2).Domain.constData());
    QCOMPARE(s.list.at(0).User.constData(), s.list.at(1).User.constData());

    ClientRules::NewestVersions newest;
    newest.NewAppVer = 18000005;
    model.setNewestVersions(newest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    s.list.RootUID = 3;
    model.resetClients(std::move(s.list), s.newest, false);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.rowOfUid(9), -1);
    QCOMPARE(model.list().RootUID, 3);
    QCOMPARE(model.newestVersions().NewAppVer, 18000005);
    QVERIFY(model.recordByUid(1)->IsOldVer);
    QVERIFY(!model.recordByUid(3)->IsOldVer);
    QCOMPARE(uidOrder(proxy), QStringList({"2", "1", "3"}));
}

void TestClientList::sortOrderMatchesCellTexts_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("client") << int(ColumnTypes::Client);
    QTest::newRow("ip") << int(ColumnTypes::IP);
    QTest::newRow("status") << int(ColumnTypes::Status);
    QTest::newRow("version") << int(ColumnTypes::Version);
    QTest::newRow("last connected") << int(ColumnTypes::LastConnected);
    QTest::newRow("time saved") << int(ColumnTypes::TimeSaved);
}

void TestClientList::sortOrderMatchesCellTexts()
{
    // The grid compares records directly; the order must be the order of
    // the sort values: display names as whole texts in any letter case
    // (a domain that another one begins with, the separator against a full
    // stop, the master's suffix), numbers as numbers, blanks left out.
    QFETCH(int, column);
    ClientListModel model;
    model.setTextSource(numberText);
    model.setNow(SampleNow);
    for (const ClientRec &r : sortSamples())
        model.addClient(r);
    model.list().RootUID = 2;
    for (int a = 0; a < model.rowCount(); ++a) {
        for (int b = 0; b < model.rowCount(); ++b) {
            const QVariant l = model.index(a, column).data(ClientListModel::SortRole);
            const QVariant r = model.index(b, column).data(ClientListModel::SortRole);
            auto blank = [](const QVariant &v) {
                return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
            };
            const ClientRec &ra = model.list().at(a);
            const ClientRec &rb = model.list().at(b);
            QCOMPARE(model.sortBlank(ra, column), blank(l));
            if (blank(l) || blank(r))
                continue;
            const bool expected = l.typeId() == QMetaType::QString
                ? QString::compare(l.toString(), r.toString(), Qt::CaseInsensitive) < 0
                : QVariant::compare(l, r) == QPartialOrdering::Less;
            QVERIFY2(model.sortLess(ra, rb, column) == expected,
                     qPrintable(QStringLiteral("%1 / %2").arg(l.toString(), r.toString())));
        }
    }
}

void TestClientList::loadHandsOverItsOrder_data()
{
    QTest::addColumn<int>("readColumn"); // the grid's sort when the read began
    QTest::addColumn<int>("readOrder");
    QTest::addColumn<int>("column"); // the grid's sort when the list arrives
    QTest::addColumn<int>("order");
    const std::pair<const char *, int> columns[] = {
        {"client", ColumnTypes::Client},          {"ip", ColumnTypes::IP},
        {"status", ColumnTypes::Status},          {"version", ColumnTypes::Version},
        {"last connected", ColumnTypes::LastConnected}, {"time saved", ColumnTypes::TimeSaved},
        {"money saved", ColumnTypes::MoneySaved}, {"client key", ColumnTypes::ClientKey}};
    for (const auto &[name, column] : columns) {
        for (int order : {int(Qt::AscendingOrder), int(Qt::DescendingOrder)}) {
            QTest::addRow("%s %s", name, order == Qt::AscendingOrder ? "ascending" : "descending")
                << column << order << column << order;
        }
    }
    // The user sorted otherwise while the list was read: the order computed
    // for the old sort must not stand in for the new one.
    QTest::newRow("column changed while reading")
        << int(ColumnTypes::Client) << int(Qt::AscendingOrder) << int(ColumnTypes::TimeSaved) << int(Qt::DescendingOrder);
    QTest::newRow("direction changed while reading")
        << int(ColumnTypes::Client) << int(Qt::AscendingOrder) << int(ColumnTypes::Client) << int(Qt::DescendingOrder);
    QTest::newRow("sorted only after the read began")
        << -1 << int(Qt::AscendingOrder) << int(ColumnTypes::Status) << int(Qt::AscendingOrder);
}

void TestClientList::loadHandsOverItsOrder()
{
    // A load computes its list's order in the grid's sort where it reads
    // the list; the grid must show the rows as it would have sorted them
    // itself, also after the user re-sorted meanwhile and after a refresh
    // changed the list.
    QFETCH(int, readColumn);
    QFETCH(int, readOrder);
    QFETCH(int, column);
    QFETCH(int, order);
    const auto viewOrder = Qt::SortOrder(order);

    // What the grid shows when it sorts the new list itself.
    ClientListModel plain;
    plain.setTextSource(numberText);
    plain.setNow(SampleNow);
    ClientFilterModel plainProxy;
    plainProxy.setSourceModel(&plain);
    plainProxy.sort(column, viewOrder);
    ClientList list;
    for (const ClientRec &r : sortSamples())
        list.append(r);
    list.RootUID = 2;
    plain.resetClients(list, {}, false);

    ClientListModel model;
    model.setTextSource(numberText);
    model.setNow(SampleNow);
    ClientFilterModel proxy;
    proxy.setSourceModel(&model);
    if (readColumn >= 0)
        proxy.sort(readColumn, Qt::SortOrder(readOrder));
    ClientSnapshot s;
    s.kind = ClientSnapshot::Kind::Load;
    s.masterFound = true;
    s.masterUser = 2;
    {
        ClientListSync::Collector rows(s, ClientReadBase{{}, model.newestVersions(), model.orderRequest()});
        for (const ClientRec &r : sortSamples())
            rows.take(r);
        rows.finish();
    }
    proxy.sort(column, viewOrder);
    s.list.RootUID = s.masterUser;
    model.resetClients(std::move(s.list), s.newest, false, std::move(s.order));
    // The order was taken exactly when it is the grid's sort.
    const bool sameSort = readColumn == column && readOrder == order;
    QCOMPARE(model.presorted(column, viewOrder) != nullptr, sameSort);
    QCOMPARE(uidOrder(proxy), uidOrder(plainProxy));

    // A refresh moves a row, removes one and adds one: the rows changed
    // sort by their values again.
    for (ClientListModel *m : {&plain, &model}) {
        ClientRec moved = *m->recordByUid(5);
        moved.Domain = QStringLiteral("ZZ");
        moved.IP = QStringLiteral("10.0.0.99");
        moved.Ver = QStringLiteral("19.0.0");
        moved.TimeSaved = 99;
        moved.MoneySaved = -1;
        moved.Connected = !moved.Connected;
        moved.LastConnection = QDateTime(QDate(2026, 11, 30), QTime(8, 0));
        std::vector<ClientRec> rows{moved, client(20, QStringLiteral("NEW"), QStringLiteral("18.0.1"))};
        m->applyChanges(std::move(rows), {3});
    }
    QVERIFY(!model.presorted(column, viewOrder));
    QCOMPARE(uidOrder(proxy), uidOrder(plainProxy));
}

QTEST_MAIN(TestClientList)
#include "tst_clientlist.moc"
