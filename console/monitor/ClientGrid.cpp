/*
 * Shows the client list as a sortable table over a ClientFilterModel, with the rights columns
 * drawn by a second table view laid over the grid's left edge that shares its model, selection and
 * vertical scroll. Column order, visibility and widths live in the shared ColumnLayout: the
 * header's move and resize signals write user changes back into it, while m_applying marks changes
 * the code makes itself so those handlers ignore them. The sort is stored as a layout position
 * plus a direction. Selection, hover and right clicks from both views reach the same selection
 * model, hover row and rowMenuRequested signal.
 */
#include "ClientGrid.h"

#include "ClientFilterModel.h"
#include "ClientGridHeader.h"
#include "ClientListModel.h"
#include "ClientRules.h"
#include "ColumnRules.h"
#include "ColumnTypes.h"
#include "WindowGeometry.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {
// Header and row height: the design value at 144 dpi.
constexpr int RowHeight144 = 34;
// Grid line colour 15527152 ($00ECEDF0 as blue, green, red).
const QColor GridLineColour(0xF0, 0xED, 0xEC);
// Room around a cell's text besides the style's own margins, at 96 dpi.
constexpr int CellSlack = 6;
} // namespace

ClientGrid::ClientGrid(ClientListModel *model, ColumnLayout *layout, int *sortPosition, bool *sortAscending,
                       QWidget *parent)
    : QTableView(parent)
    , m_model(model)
    , m_filter(new ClientFilterModel(this))
    , m_header(new ClientGridHeader(this))
    , m_layout(layout)
    , m_sortPosition(sortPosition)
    , m_sortAscending(sortAscending)
{
    // A screen that reports no dpi is measured as 96 dpi.
    m_dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    m_filter->setSourceModel(model);
    setHorizontalHeader(m_header);
    setModel(m_filter);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setWordWrap(false);
    verticalHeader()->hide();
    setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(GridLineColour.name()));
    // Example: at 96 dpi the 34-pixel design height scales by 96/144 to about 23 pixels; the
    // header gets the same height, and the rights view copies both.
    const int rowHeight = WindowGeometry::scale(RowHeight144, m_dpi, 144);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    m_header->setFixedHeight(rowHeight);
    m_header->setMinimumSectionSize(WindowGeometry::scale(50, m_dpi));
    m_header->setStretchLastSection(true);
    m_filter->setHoverBrush(palette().brush(QPalette::ToolTipBase));

    connect(m_header, &QHeaderView::sectionMoved, this, &ClientGrid::sectionMoved);
    connect(m_header, &QHeaderView::sectionResized, this, &ClientGrid::sectionResized);
    connect(m_header, &ClientGridHeader::sizingFinished, this, &ClientGrid::sizingFinished);
    connect(m_header, &QHeaderView::sortIndicatorChanged, this, &ClientGrid::sortChanged);
    // The menu is rebuilt before each popup so its checks follow the current column visibility.
    connect(m_header, &ClientGridHeader::statisticsMenuRequested, this, [this](const QPoint &p) {
        buildStatisticsMenu();
        m_statsMenu->popup(p);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Q_EMIT selectionChangedByUser(); });

    m_statsMenu = new QMenu(this);
    buildStatisticsMenu();
    // Order matters: the fitted defaults must exist before layOutColumns uses them, and the rights
    // view must exist so layOutColumns can place it.
    measureDefaults();
    setUpRightsView();
    layOutColumns();

    // The stored sort order.
    if (*m_sortPosition >= 0 && *m_sortPosition < ColumnLayout::Count) {
        const int type = m_layout->types[*m_sortPosition];
        if (!ColumnTypes::isRight(type)) {
            m_sortType = type;
            setSortingEnabled(true);
            m_header->setSortIndicator(type, *m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
    }
    // With no usable stored sort, sorting is on but the indicator -1 sorts by no column, which
    // keeps the source order.
    if (m_sortType < 0) {
        setSortingEnabled(true);
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

void ClientGrid::measureDefaults()
{
    // Cells are measured bold (the master user's row) with the style's text
    // margins; captions with the header's font and the sort glyph.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Example: a focus frame margin of 2 gives 2*(2+1) = 6 pixels, plus the slack of 6 scaled from
    // 96 dpi.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1)
        + WindowGeometry::scale(CellSlack, m_dpi);
    const std::vector<ClientRec> samples = ColumnRules::sampleRecords();
    for (int t = 0; t < ColumnLayout::Count; ++t) {
        int needed = 0;
        // Rights columns are not measured; their needed width stays 0.
        if (!ColumnTypes::isRight(t)) {
            for (const ClientRec &rec : samples)
                needed = std::max(needed, metrics.horizontalAdvance(m_model->cellText(rec, t)) + margins);
            const int caption = ClientRules::headerTextId(t);
            // A negative text id means the column has no caption to measure.
            if (caption >= 0)
                needed = std::max(needed, m_header->captionWidth(m_model->text(caption)));
        }
        m_fittedDefaults[size_t(t)] = ColumnRules::fittedDefaultWidth(t, m_dpi, needed);
    }
}

void ClientGrid::setUpRightsView()
{
    // The rights view shares the filter model and the selection model, so sorting, filtering and
    // selection show the same rows in both views; it hides every column but the rights.
    m_frozen = new QTableView(this);
    m_frozen->setObjectName(QStringLiteral("RightsView"));
    m_frozenHeader = new ClientGridHeader(m_frozen);
    m_frozenHeader->setSectionsMovable(false);
    m_frozen->setHorizontalHeader(m_frozenHeader);
    m_frozen->setModel(m_filter);
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_frozen->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setMouseTracking(true);
    m_frozen->setWordWrap(false);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setStyleSheet(styleSheet());
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->verticalHeader()->hide();
    // Row and header heights are copied from the grid so the rows line up.
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozenHeader->setFixedHeight(m_header->height());
    m_frozenHeader->setSectionResizeMode(QHeaderView::Fixed);
    for (int t = 0; t < ColumnLayout::Count; ++t)
        m_frozen->setColumnHidden(t, !ColumnTypes::isRight(t));
    // Both views scroll their rows together; sideways the grid scrolls by
    // pixels, so that a cell can be brought out from under the rights columns.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_frozen->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // QScrollBar emits valueChanged only on a change, so the two-way link settles after one round.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    // Its header and rows answer like the grid's own.
    connect(m_frozenHeader, &ClientGridHeader::defaultToggled, m_header, &ClientGridHeader::defaultToggled);
    connect(m_frozenHeader, &ClientGridHeader::statisticsMenuRequested, m_header,
            &ClientGridHeader::statisticsMenuRequested);
    m_frozen->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_frozen, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (m_frozen->indexAt(pos).isValid())
            Q_EMIT rowMenuRequested(m_frozen->viewport()->mapToGlobal(pos));
    });
    // Mouse moves, leaves and right presses on the overlay rows go through eventFilter.
    m_frozen->viewport()->installEventFilter(this);
    // The grid's viewport goes under the overlay so the rights columns are drawn on top.
    viewport()->stackUnder(m_frozen);
    m_frozen->show();
}

void ClientGrid::placeRightsView()
{
    if (!m_frozen)
        return;
    // The overlay columns take the grid header's section sizes; its width is their sum, capped at
    // the viewport width, and it covers the header and the rows.
    int width = 0;
    for (int t = 0; t < ColumnLayout::Count; ++t) {
        if (ColumnTypes::isRight(t)) {
            m_frozen->setColumnWidth(t, m_header->sectionSize(t));
            width += m_header->sectionSize(t);
        }
    }
    m_frozen->setGeometry(viewport()->x(), m_header->y(), std::min(width, viewport()->width()),
                          m_header->height() + viewport()->height());
}

void ClientGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // The horizontal position is saved before the base class scrolls.
    const int across = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (!m_frozen || !index.isValid())
        return;
    if (ColumnTypes::isRight(index.column())) {
        // Always in view: only the rows move.
        horizontalScrollBar()->setValue(across);
        return;
    }
    // Example: an overlay 120 pixels wide and a cell starting 80 pixels into the viewport give
    // covered 40, so the grid scrolls 40 pixels back and the cell starts at the overlay's edge.
    const int covered = m_frozen->width() - visualRect(index).left();
    if (covered > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - covered);
}

void ClientGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeRightsView();
}

void ClientGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // Header and scroll bar changes also move the viewport, so the overlay is placed again here
    // too.
    placeRightsView();
}

void ClientGrid::layOutColumns()
{
    // The moves and resizes below are the code's own; m_applying keeps the handlers from writing
    // them back into the layout.
    m_applying = true;
    if (!m_layout->isValid())
        *m_layout = ColumnLayout::defaults(m_dpi);
    ColumnRules::fitDefaultWidths(*m_layout, m_dpi, m_fittedDefaults);
    // Place each type at its position (logical index = column type).
    for (int p = 0; p < ColumnLayout::Count; ++p) {
        // Positions are filled from the first, so a move never disturbs positions already set.
        // Example: types {2,0,1} move section 2 to position 0, after which 0 and 1 are already in
        // place.
        const int type = m_layout->types[p];
        const int from = m_header->visualIndex(type);
        if (from != p)
            m_header->moveSection(from, p);
    }
    for (int t = 0; t < ColumnLayout::Count; ++t) {
        // Rights columns are always shown with a fixed width; the client key and reserved types
        // are never shown, whatever the layout says.
        const bool shown = ColumnTypes::isRight(t) || (m_layout->visible[t] && t != ColumnTypes::ClientKey
                                                       && t != ColumnTypes::Reserved);
        m_header->setSectionHidden(t, !shown);
        if (ColumnTypes::isRight(t))
            m_header->setSectionResizeMode(t, QHeaderView::Fixed);
        else
            m_header->setSectionResizeMode(t, QHeaderView::Interactive);
        if (shown)
            m_header->resizeSection(t, ColumnRules::shownWidth(*m_layout, t, m_dpi));
    }
    m_applying = false;
    placeRightsView();
    refreshHeaders();
}

void ClientGrid::refreshHeaders()
{
    // The last shown column stretches (QHeaderView stretches the last visible section).
    m_model->headerDataChanged(Qt::Horizontal, 0, ColumnTypes::Count - 1);
    m_header->viewport()->update();
}

void ClientGrid::sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    Q_UNUSED(logicalIndex);
    // Moves made by layOutColumns or by the revert below are not the user's.
    if (m_applying)
        return;
    if (!ColumnRules::moveColumn(*m_layout, oldVisualIndex, newVisualIndex)) {
        // The rights columns and the client key stay where they are.
        m_applying = true;
        m_header->moveSection(newVisualIndex, oldVisualIndex);
        m_applying = false;
        return;
    }
    // The sorted column may now sit elsewhere, so the stored sort position follows the move.
    if (m_sortType >= 0)
        *m_sortPosition = ColumnRules::positionOf(*m_layout, m_sortType);
    refreshHeaders();
}

void ClientGrid::sectionResized(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    // Hiding a section resizes it to 0; such changes and hidden sections are not user sizing.
    if (m_applying || newSize == 0 || m_header->isSectionHidden(logicalIndex))
        return;
    // Sizes are only collected during a drag and applied once in sizingFinished.
    m_resized.insert(logicalIndex);
}

void ClientGrid::sizingFinished()
{
    // Takes the collected types and empties the set in one step.
    const QSet<int> resized = std::exchange(m_resized, {});
    m_applying = true;
    for (int type : resized) {
        if (m_header->isSectionHidden(type))
            continue;
        // The stretching column's width follows the grid, not the user.
        if (m_header->visualIndex(type) == ColumnRules::stretchPosition(*m_layout) && m_header->stretchLastSection())
            continue;
        // applySize receives the layout and the dragged width and returns the width to use; a
        // different result resizes the section to it.
        const int width = ColumnRules::applySize(*m_layout, type, m_header->sectionSize(type), m_dpi);
        if (width != m_header->sectionSize(type))
            m_header->resizeSection(type, width);
    }
    m_applying = false;
}

void ClientGrid::sortChanged(int logicalIndex, Qt::SortOrder order)
{
    // -1 comes when no column sorts and leaves the stored sort unchanged.
    if (logicalIndex < 0)
        return;
    if (ColumnTypes::isRight(logicalIndex)) {
        // The rights columns never sort: back to the previous indicator.
        QSignalBlocker block(m_header);
        // Signals are blocked so putting the indicator back does not call this slot again.
        m_header->setSortIndicator(m_sortType, *m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        return;
    }
    // The stored sort is kept by layout position, so the type's position is looked up.
    m_sortType = logicalIndex;
    *m_sortPosition = ColumnRules::positionOf(*m_layout, logicalIndex);
    *m_sortAscending = order == Qt::AscendingOrder;
}

void ClientGrid::buildStatisticsMenu()
{
    // Cleared first, so each call leaves one action per statistics type.
    m_statsMenu->clear();
    for (int type : ColumnRules::StatisticsTypes) {
        QAction *a = m_statsMenu->addAction(m_model->text(ClientRules::headerTextId(type)));
        a->setProperty("tag", ClientRules::headerTextId(type));
        a->setCheckable(true);
        a->setChecked(m_layout->visible[type]);
        connect(a, &QAction::triggered, this, [this, type] { toggleColumn(type); });
    }
}

void ClientGrid::toggleColumn(int columnType)
{
    // A type out of range gets 0 as its fitted default instead of a read past m_fittedDefaults.
    const bool shown = ColumnRules::toggleVisible(*m_layout, columnType, m_dpi,
                                                  columnType >= 0 && columnType < ColumnLayout::Count
                                                      ? m_fittedDefaults[size_t(columnType)]
                                                      : 0);
    m_applying = true;
    m_header->setSectionHidden(columnType, !shown);
    if (shown)
        m_header->resizeSection(columnType, m_layout->widths[columnType]);
    m_applying = false;
    refreshHeaders();
}

QList<int> ClientGrid::selectedUids() const
{
    QList<int> rows;
    // selectedRows gives one index per selected row; sorting them descending makes the uids run
    // from the last selected row up.
    for (const QModelIndex &i : selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QList<int> uids;
    for (int r : rows)
        uids << m_filter->index(r, 0).data(ClientListModel::UidRole).toInt();
    return uids;
}

int ClientGrid::uidAt(const QPoint &pos) const
{
    const QModelIndex i = indexAt(pos);
    return i.isValid() ? i.data(ClientListModel::UidRole).toInt() : -1;
}

int ClientGrid::lowestSelectedUid() const
{
    const QList<int> uids = selectedUids();
    // The first uid is the highest row, the lowest on screen; -1 with no selection.
    return uids.isEmpty() ? -1 : uids.first();
}

void ClientGrid::selectUid(int uid, bool add)
{
    // The uid maps to a source row, then to a filter row; a uid not in the list or hidden by the
    // search selects nothing.
    const int sourceRow = m_model->rowOfUid(uid);
    if (sourceRow < 0)
        return;
    const QModelIndex i = m_filter->mapFromSource(m_model->index(sourceRow, 0));
    if (!i.isValid())
        return;
    selectionModel()->select(i, (add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect)
                                    | QItemSelectionModel::Rows);
}

void ClientGrid::setSearchText(const QString &text)
{
    m_filter->setSearchText(text);
}

bool ClientGrid::noResults() const
{
    // True only while a search is on and matches no client; an empty list without a search does
    // not count.
    return m_filter->filterOn() && m_filter->rowCount() == 0;
}

void ClientGrid::rightClickSelect(const QModelIndex &i)
{
    // Right click selects the row under the mouse (keeping a selection that holds it).
    if (i.isValid() && !selectionModel()->isRowSelected(i.row(), QModelIndex()))
        selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current index moves to the clicked row without changing the selection.
    if (i.isValid())
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
}

void ClientGrid::mousePressEvent(QMouseEvent *event)
{
    // The right button never reaches QTableView, so it starts no drag selection; the menu comes
    // from contextMenuEvent.
    if (event->button() == Qt::RightButton) {
        rightClickSelect(indexAt(event->position().toPoint()));
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void ClientGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Off the rows indexAt gives an invalid index, whose row -1 clears the hover.
    m_filter->setHoverRow(indexAt(event->position().toPoint()).row());
    QTableView::mouseMoveEvent(event);
}

bool ClientGrid::viewportEvent(QEvent *event)
{
    // Leaving the viewport clears the hover row.
    if (event->type() == QEvent::Leave)
        m_filter->setHoverRow(-1);
    return QTableView::viewportEvent(event);
}

bool ClientGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (m_frozen && watched == m_frozen->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            m_filter->setHoverRow(m_frozen->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).row());
            break;
        case QEvent::Leave:
            m_filter->setHoverRow(-1);
            break;
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::RightButton) {
                rightClickSelect(m_frozen->indexAt(mouse->position().toPoint()));
                // Consumed here so the overlay view does not handle the right press itself; its
                // menu comes through customContextMenuRequested.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void ClientGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is requested only over a row; a click on empty space below the rows shows none.
    if (indexAt(event->pos()).isValid())
        Q_EMIT rowMenuRequested(event->globalPos());
}
