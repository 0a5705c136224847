// The Monitor page without a database (offscreen platform): the information
// group, the newest client versions it keeps with the settings, the search
// edit's no-results state as rows come and go, and the rights repair offer.

#include "AnyDBDataU.h"
#include "ClientListModel.h"
#include "ClientSamples.h"
#include "ColumnTypes.h"
#include "ConsoleSettings.h"
#include "FTLanguage.h"
#include "MonitorPage.h"
#include "SearchEdit.h"

#include <QGroupBox>
#include <QLabel>
#include <QtTest>

namespace {

using ClientSamples::client;

// The page with its boxes answered by the test.
class TestPage : public MonitorPage
{
public:
    using MonitorPage::MonitorPage;
    QList<int> asked;

protected:
    bool askYesNo(int, int textId, QMessageBox::Icon) override
    {
        asked << textId;
        return false;
    }
    void showBox(int, int, QMessageBox::Icon) override {}
};

QString text(int id)
{
    return TFTLanguage::instance().TranslateStr(id);
}

} // namespace

class TestMonitorPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void informationGroup();
    void newestVersionsSeededAndKept();
    void searchStateFollowsRows();
    void rightsRepairOfferedOnceOnSqlServer();
};

void TestMonitorPage::initTestCase()
{
    ClientSamples::loadEnglishTexts();
}

void TestMonitorPage::informationGroup()
{
    TAnyDBData dm;
    ConsoleSettings settings;
    MonitorPage page(&dm, &settings, false);
    QGroupBox *group = page.informationGroup();
    QCOMPARE(group->title(), text(10));
    QCOMPARE(group->property("tag").toInt(), 10);
    auto *caption = group->findChild<QLabel *>(QStringLiteral("ClientsLbl"));
    QVERIFY(caption);
    QCOMPARE(caption->text(), text(12));
    QCOMPARE(page.clientsLabel()->parentWidget(), group);
    QVERIFY(page.clientsLabel()->text().contains(QLatin1String("0")));
}

void TestMonitorPage::newestVersionsSeededAndKept()
{
    TAnyDBData dm;
    ConsoleSettings settings;
    settings.lastAppVer = 18000010;
    settings.lastAppVerMac = 6000050;
    MonitorPage page(&dm, &settings, false);

    // Before any registry options are read, the stored versions count.
    page.model()->addClient(client(1, QStringLiteral("WIN"), QStringLiteral("18.0.5")));
    ClientRec mac = client(2, QStringLiteral("MAC"), QStringLiteral("6.0.45"));
    mac.OS = 1;
    page.model()->addClient(mac);
    QVERIFY(page.model()->recordByUid(1)->IsOldVer);
    QVERIFY(page.model()->recordByUid(2)->IsOldVer);
    QVERIFY(page.model()->index(0, ColumnTypes::Version).data().toString().endsWith(text(93)));
    QCOMPARE(page.newestVersions().NewAppVer, 18000010);

    // The update check reports a newer Windows client; the settings write it at close.
    page.setNewAppVer(18000020);
    QCOMPARE(settings.lastAppVer, 18000020);
    QCOMPARE(page.model()->newestVersions().NewAppVer, 18000020);
    // The registry options of a connection replace all three.
    ClientRules::NewestVersions options;
    options.NewAppVer = 18000003;
    options.NewAppVerMac = 6000039;
    options.NewAppVerKTR = 4000010;
    page.setNewestVersions(options);
    QVERIFY(!page.model()->recordByUid(1)->IsOldVer);
    QCOMPARE(settings.lastAppVer, 18000003);
    QCOMPARE(settings.lastAppVerMac, 6000039);
    QCOMPARE(settings.lastAppVerKTR, 4000010);
}

void TestMonitorPage::searchStateFollowsRows()
{
    TAnyDBData dm;
    ConsoleSettings settings;
    MonitorPage page(&dm, &settings, false);
    page.setUiEnabled(true);
    page.model()->addClient(client(1, QStringLiteral("PC1")));
    page.searchEdit()->setText(QStringLiteral("pc9"));
    QTRY_VERIFY(!page.searchEdit()->HasResults());

    // A refresh brings a matching client, then another console removes it.
    page.model()->beginRefresh();
    page.model()->mergeClient(client(1, QStringLiteral("PC1")));
    page.model()->mergeClient(client(9, QStringLiteral("PC9")));
    page.model()->endRefresh();
    QVERIFY(page.searchEdit()->HasResults());
    page.model()->beginRefresh();
    page.model()->mergeClient(client(1, QStringLiteral("PC1")));
    page.model()->endRefresh();
    QVERIFY(!page.searchEdit()->HasResults());
}

void TestMonitorPage::rightsRepairOfferedOnceOnSqlServer()
{
    // A data module that has opened nothing yet stands on SQL Server, its
    // default back-end. (That the other back-ends never offer the repair is
    // tested against their real servers.)
    TAnyDBData dm;
    QCOMPARE(dm.DBDriverType(), dtMSSQL);
    ConsoleSettings settings;
    TestPage page(&dm, &settings, false);
    page.setUiEnabled(true);
    page.CheckClientsState(false);
    QVERIFY(page.asked.isEmpty());
    page.CheckClientsState(true);
    QCOMPARE(page.asked, QList<int>{463});
    page.CheckClientsState(true);
    QCOMPARE(page.asked, QList<int>{463}); // once per run, also after No
}

QTEST_MAIN(TestMonitorPage)
#include "tst_monitorpage.moc"
