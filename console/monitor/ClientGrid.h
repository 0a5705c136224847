#pragma once

#include "ColumnLayout.h"

#include <QSet>
#include <QTableView>

#include <array>

class ClientFilterModel;
class ClientGridHeader;
class ClientListModel;
class QMenu;

// The client grid: a table over the client list with the columns arranged by
// the column state of the settings (types at positions, visibility, widths),
// movable and sizable columns, header sorting, the statistics column menu on
// the header and the row context menu signal. The column state it is given
// is kept current, so the settings write what the user arranged. The three
// rights columns stay in place when the grid scrolls sideways (a second view
// over the same rows lies over them), and the row under the mouse is
// highlighted. Default widths fit the texts in this platform's fonts.
class ClientGrid : public QTableView
{
    Q_OBJECT
public:
    ClientGrid(ClientListModel *model, ColumnLayout *layout, int *sortPosition, bool *sortAscending,
               QWidget *parent = nullptr);

    ClientListModel *clientModel() const { return m_model; }
    ClientFilterModel *filterModel() const { return m_filter; }
    ClientGridHeader *gridHeader() const { return m_header; }
    int dpi() const { return m_dpi; }
    void setDpi(int dpi) { m_dpi = dpi; }

    // Lay out the columns from the column state (at start, after a change).
    void layOutColumns();
    // The default width of a column type here: its designed default, or
    // wider where its typical texts and caption need more in the grid's fonts.
    int defaultWidth(int columnType) const { return m_fittedDefaults[size_t(columnType)]; }
    // The view that shows the rights columns over the scrolling grid.
    QTableView *rightsView() const { return m_frozen; }
    // Scrolls a cell into view beside the rights columns, never under them.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // The statistics column menu (text ids and types); public for the page.
    QMenu *statisticsMenu() const { return m_statsMenu; }
    // Shows or hides a statistics column as the menu does.
    void toggleColumn(int columnType);

    // The UIDs of the selected rows, from the last row up.
    QList<int> selectedUids() const;
    // The UID of the row at a viewport position (the current row when none).
    int uidAt(const QPoint &pos) const;
    // The UID of the lowest selected row; -1 when none.
    int lowestSelectedUid() const;
    // Selects the row of a UID (tests, after actions).
    void selectUid(int uid, bool add = false);

    void setSearchText(const QString &text);
    // The filter is on and no row is left.
    bool noResults() const;

Q_SIGNALS:
    void rowMenuRequested(const QPoint &globalPos);
    void selectionChangedByUser();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void sectionResized(int logicalIndex, int oldSize, int newSize);
    void sizingFinished();
    void sortChanged(int logicalIndex, Qt::SortOrder order);
    void refreshHeaders();
    void buildStatisticsMenu();
    void measureDefaults();
    void rightClickSelect(const QModelIndex &index);
    void setUpRightsView();
    void placeRightsView();

    ClientListModel *m_model;
    ClientFilterModel *m_filter;
    ClientGridHeader *m_header;
    ColumnLayout *m_layout;
    int *m_sortPosition;
    bool *m_sortAscending;
    int m_sortType = -1;
    int m_dpi = 96;
    bool m_applying = false;
    QSet<int> m_resized;
    QMenu *m_statsMenu = nullptr;
    QTableView *m_frozen = nullptr;
    ClientGridHeader *m_frozenHeader = nullptr;
    std::array<int, ColumnLayout::Count> m_fittedDefaults{};
};
