// The client grid's columns on screen (offscreen platform): moving, sizing,
// hiding and showing change the column state the settings write, and a new
// grid built from that state shows the same arrangement. Default widths fit
// the texts in the fonts used here, the rights columns stay in place when the
// grid scrolls sideways, the hovered row is highlighted and the sorted
// column shows the console's glyph.

#include "ClientFilterModel.h"
#include "ClientGrid.h"
#include "ClientGridHeader.h"
#include "ClientListModel.h"
#include "ClientSamples.h"
#include "FTLanguage.h"

#include <QMenu>
#include <QScrollBar>
#include <QStyle>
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

    void addClients(int count)
    {
        for (int uid = 1; uid <= count; ++uid) {
            ClientRec r = ClientSamples::client(uid, QStringLiteral("PC%1").arg(uid));
            r.IP = QStringLiteral("192.168.100.200");
            model.addClient(r);
        }
    }
};

// Shows the grid at a width; false when it never came on screen.
bool show(ClientGrid &grid, int width)
{
    grid.resize(width, 300);
    grid.show();
    return QTest::qWaitForWindowExposed(&grid);
}

} // namespace

class TestClientGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void arrangementSurvivesRestart();
    void sizingRules();
    void hideAndShowStatistics();
    void rightsColumnsNeverSort();
    void defaultWidthsFitTexts();
    void rightsColumnsStayWhenScrolled();
    void hoveredRowHighlighted();
    void sortGlyphs();
};

void TestClientGrid::initTestCase()
{
    ClientSamples::loadEnglishTexts();
}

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
    // "IP" again: back at its default width (100, or what the address needs here).
    grid.toggleColumn(ColumnTypes::IP);
    QVERIFY(!h->isSectionHidden(ColumnTypes::IP));
    QCOMPARE(state.layout.widths[ColumnTypes::IP], grid.defaultWidth(ColumnTypes::IP));
    QVERIFY(state.layout.widths[ColumnTypes::IP] >= 100);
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

void TestClientGrid::defaultWidthsFitTexts()
{
    GridState state;
    // The user sized the time-saved column; the settings hold that width.
    state.layout.widths[ColumnTypes::TimeSaved] = 75;
    ClientRec master = ClientSamples::client(1, QStringLiteral("PC-0042"), QStringLiteral("18.0.2"));
    master.IP = QStringLiteral("192.168.100.200");
    master.IsMaster = true;
    state.model.addClient(master);
    ClientGrid grid(&state.model, &state.layout, &state.sortPosition, &state.ascending);
    QHeaderView *h = grid.horizontalHeader();

    QFont bold = grid.font();
    bold.setBold(true);
    const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
    for (int type : {int(ColumnTypes::Version), int(ColumnTypes::Client), int(ColumnTypes::IP)}) {
        const QString text = state.model.index(0, type).data().toString();
        QVERIFY2(h->sectionSize(type) >= QFontMetrics(bold).horizontalAdvance(text) + margins, qPrintable(text));
        QCOMPARE(state.layout.widths[type], h->sectionSize(type)); // the settings write what is shown
    }
    QVERIFY(state.model.index(0, ColumnTypes::Version).data().toString().endsWith(TFTLanguage::instance().TranslateStr(93)));
    QCOMPARE(h->sectionSize(ColumnTypes::TimeSaved), 75);
    QCOMPARE(h->sectionSize(ColumnTypes::Write), 65);
}

void TestClientGrid::rightsColumnsStayWhenScrolled()
{
    GridState state;
    state.addClients(3);
    ClientGrid grid(&state.model, &state.layout, &state.sortPosition, &state.ascending);
    QVERIFY(show(grid, 420));
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QVERIFY(grid.horizontalScrollBar()->value() > 0);

    // Whatever lies at the grid's left edge in the first row shows the write column.
    const QPoint atLeft = grid.viewport()->geometry().topLeft() + QPoint(10, grid.rowHeight(0) / 2);
    QWidget *under = grid.childAt(atLeft);
    QVERIFY(under);
    auto *view = qobject_cast<QTableView *>(under->parentWidget());
    QVERIFY(view);
    const QModelIndex i = view->indexAt(under->mapFrom(&grid, atLeft));
    QCOMPARE(i.column(), int(ColumnTypes::Write));
    QCOMPARE(i.data(ClientListModel::UidRole).toInt(), grid.model()->index(0, 0).data(ClientListModel::UidRole).toInt());
    // It shows the grid's rows and selection.
    grid.selectUid(2);
    QVERIFY(view->selectionModel()->isRowSelected(1, QModelIndex()));
    // A cell brought into view lies beside the rights columns, not under them.
    grid.scrollTo(grid.model()->index(1, ColumnTypes::Client));
    QVERIFY(grid.visualRect(grid.model()->index(1, ColumnTypes::Client)).left() >= view->width());
}

void TestClientGrid::hoveredRowHighlighted()
{
    GridState state;
    state.addClients(3);
    ClientGrid grid(&state.model, &state.layout, &state.sortPosition, &state.ascending);
    QVERIFY(show(grid, 900));
    QAbstractItemModel *shown = grid.model();
    const QColor hover = grid.palette().color(QPalette::ToolTipBase);
    auto background = [&](int row, int column) {
        return shown->index(row, column).data(Qt::BackgroundRole).value<QBrush>().color();
    };

    QTest::mouseMove(grid.viewport(), grid.visualRect(shown->index(1, ColumnTypes::Status)).center());
    QTRY_COMPARE(background(1, ColumnTypes::Status), hover);
    QCOMPARE(background(1, ColumnTypes::Write), hover); // the whole row
    QVERIFY(!shown->index(0, ColumnTypes::Status).data(Qt::BackgroundRole).isValid());

    QTest::mouseMove(grid.viewport(), grid.visualRect(shown->index(2, ColumnTypes::Client)).center());
    QTRY_COMPARE(background(2, ColumnTypes::Client), hover);
    QVERIFY(!shown->index(1, ColumnTypes::Status).data(Qt::BackgroundRole).isValid());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid.viewport(), &leave);
    QVERIFY(!shown->index(2, ColumnTypes::Client).data(Qt::BackgroundRole).isValid());
}

void TestClientGrid::sortGlyphs()
{
    GridState state;
    state.addClients(1);
    ClientGrid grid(&state.model, &state.layout, &state.sortPosition, &state.ascending);
    QVERIFY(show(grid, 900));
    ClientGridHeader *h = grid.gridHeader();

    auto glyphImage = [&] {
        return h->grab(h->sortGlyphRect()).toImage();
    };
    h->setSortIndicator(ColumnTypes::TimeSaved, Qt::AscendingOrder);
    QCOMPARE(h->sortGlyph(), QStringLiteral("BUTTON_ICON_1"));
    const QImage ascending = glyphImage();
    h->setSortIndicator(ColumnTypes::TimeSaved, Qt::DescendingOrder);
    QCOMPARE(h->sortGlyph(), QStringLiteral("BUTTON_ICON_2"));
    const QImage descending = glyphImage();
    QVERIFY(!ascending.isNull());
    QVERIFY(ascending != descending);
    // The glyph lies inside the sorted column's header.
    const QRect section(h->sectionViewportPosition(ColumnTypes::TimeSaved), 0, h->sectionSize(ColumnTypes::TimeSaved),
                        h->height());
    QVERIFY(section.contains(h->sortGlyphRect()));
}

QTEST_MAIN(TestClientGrid)
#include "tst_clientgrid.moc"
