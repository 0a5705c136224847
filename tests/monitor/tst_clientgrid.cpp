// The client grid's columns on screen (offscreen platform): moving, sizing,
// hiding and showing change the column state the settings write, and a new
// grid built from that state shows the same arrangement.

#include "ClientGrid.h"
#include "ClientGridHeader.h"
#include "ClientListModel.h"

#include <QMenu>
#include "ColumnRules.h"
#include "ColumnTypes.h"

#include <QtTest>

namespace {

// What a grid keeps between runs (the settings) and shows (the model).
struct GridState
{
    ColumnLayout layout = ColumnLayout::defaults();
    int sortPosition = 3;
    bool ascending = true;
    ClientListModel model;
};

} // namespace

class TestClientGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arrangementSurvivesRestart();
    void sizingRules();
    void hideAndShowStatistics();
    void rightsColumnsNeverSort();
};

void TestClientGrid::arrangementSurvivesRestart()
{
    GridState state;
    {
        ClientGrid grid(&state.model, &state.layout, &state.sortPosition, &state.ascending);
        grid.setDpi(96);
        QHeaderView *h = grid.horizontalHeader();
        QCOMPARE(h->visualIndex(ColumnTypes::Status), 4);
        // Dragging "Status" to the first movable position.
        h->moveSection(4, 3);
        QCOMPARE(state.layout.types[3], int(ColumnTypes::Status));
        QCOMPARE(state.layout.types[4], int(ColumnTypes::Client));
        // The sort column follows its column.
        QCOMPARE(state.sortPosition, 4);
        // A rights column cannot be dragged.
        h->moveSection(0, 5);
        QCOMPARE(h->visualIndex(ColumnTypes::Write), 0);
        QCOMPARE(state.layout.types[0], int(ColumnTypes::Write));
    }
    // "Restart": a new grid from the stored state.
    ClientGrid again(&state.model, &state.layout, &state.sortPosition, &state.ascending);
    QCOMPARE(again.horizontalHeader()->visualIndex(ColumnTypes::Status), 3);
    QCOMPARE(again.horizontalHeader()->sortIndicatorSection(), int(ColumnTypes::Client));
    QVERIFY(again.horizontalHeader()->isSectionHidden(ColumnTypes::ClientKey));
}

void TestClientGrid::sizingRules()
{
    GridState state;
    ClientGrid grid(&state.model, &state.layout, &state.sortPosition, &state.ascending);
    grid.setDpi(96);
    grid.resize(1400, 300);
    QHeaderView *h = grid.horizontalHeader();
    h->resizeSection(ColumnTypes::IP, 40);
    Q_EMIT grid.gridHeader()->sizingFinished();
    QCOMPARE(h->sectionSize(ColumnTypes::IP), 70);
    QCOMPARE(state.layout.widths[ColumnTypes::IP], 70);
    h->resizeSection(ColumnTypes::Version, 130);
    Q_EMIT grid.gridHeader()->sizingFinished();
    QCOMPARE(state.layout.widths[ColumnTypes::Version], 130);
    QCOMPARE(h->sectionResizeMode(ColumnTypes::Write), QHeaderView::Fixed);
    QCOMPARE(h->sectionSize(ColumnTypes::Write), 65);
}

void TestClientGrid::hideAndShowStatistics()
{
    GridState state;
    ClientGrid grid(&state.model, &state.layout, &state.sortPosition, &state.ascending);
    grid.setDpi(96);
    QHeaderView *h = grid.horizontalHeader();
    const QList<QAction *> items = grid.statisticsMenu()->actions();
    QCOMPARE(items.size(), 5);
    for (QAction *a : items) {
        QVERIFY(a->isChecked());
        a->trigger();
    }
    for (int type : ColumnRules::StatisticsTypes) {
        QVERIFY(h->isSectionHidden(type));
        QVERIFY(!state.layout.visible[type]);
    }
    QVERIFY(!h->isSectionHidden(ColumnTypes::Client));
    QVERIFY(!h->isSectionHidden(ColumnTypes::Status));
    // "IP" again: back at its default width.
    grid.toggleColumn(ColumnTypes::IP);
    QVERIFY(!h->isSectionHidden(ColumnTypes::IP));
    QCOMPARE(state.layout.widths[ColumnTypes::IP], 100);
}

void TestClientGrid::rightsColumnsNeverSort()
{
    GridState state;
    ClientGrid grid(&state.model, &state.layout, &state.sortPosition, &state.ascending);
    grid.horizontalHeader()->setSortIndicator(ColumnTypes::Config, Qt::DescendingOrder);
    QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), int(ColumnTypes::Client));
    QCOMPARE(state.sortPosition, 3);
    grid.horizontalHeader()->setSortIndicator(ColumnTypes::TimeSaved, Qt::DescendingOrder);
    QCOMPARE(state.sortPosition, ColumnRules::positionOf(state.layout, ColumnTypes::TimeSaved));
    QVERIFY(!state.ascending);
}

QTEST_MAIN(TestClientGrid)
#include "tst_clientgrid.moc"
