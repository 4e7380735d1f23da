#pragma once

#include <QAbstractProxyModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace cuemora {

class GridCursor;
class GridStore;

// A grid's COLORREF colour (0x00BBGGRR) as Qt's.
QColor fromColorRef(quint32 colour);

// What a grid's view draws beyond the grid's own answers, for the grids that want more than their
// cells: other texts for some cells, a look for whole rows, and columns that only the view shows.
// It only answers what the view asks: the grid, its cells and its file never change for it.
class GridPresentation {
public:
    virtual ~GridPresentation() = default;
    // Columns drawn after the grid's own; they are never part of the grid.
    virtual int extraColumnCount() const { return 0; }
    virtual QString extraColumnCaption(int extra) const;
    // The view's answer for `role` of the grid cell (row, column), the extra columns counted on
    // after the grid's own; an invalid QVariant leaves the grid's own answer.
    virtual QVariant data(int row, int column, int role) const = 0;
    // The columns, first and last, whose drawing in a row hangs on the cell of `column` in that
    // row, beyond that cell itself; first > last for none. By default the whole row.
    virtual std::pair<int, int> columnsDrawnFrom(int column) const;
    // True when a change of `column` changes only the texts of the columns drawn from it, never
    // their colours, fonts or pictures: the view then draws again only the cells whose text moved.
    virtual bool changesTextsOnly(int) const { return false; }
};

// A grid's data rows as a plain table for QTableView: view row k is grid row k + fixedRowCount, and
// the horizontal header carries the texts of grid row 0. Texts and check marks are the grid's own
// answers; its pictures become pixmaps, and its COLORREF colours and DrawText flags Qt's brushes
// and alignments.
class GridRowsModel : public QAbstractProxyModel {
    Q_OBJECT

public:
    // Named among the roles of a change that a presentation's texts alone may have made: only
    // the cells whose text differs from the one drawn need drawing again.
    static constexpr int PresentedTextsRole = Qt::UserRole + 0x7c00;

    explicit GridRowsModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    GridStore* store() const { return m_store; }
    // Draws the grid through `presentation` (nullptr: the grid's own answers alone); it must
    // outlive the model or be set back first.
    void setPresentation(const GridPresentation* presentation);
    // The number of grid rows above the view's first row.
    int fixedRows() const { return m_fixed; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A read-only model offers no cell for editing or ticking and refuses every change.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // Starts over when the grid's fixed row count changed behind the model's back.
    void resync();
    // True while rows come or go or the grid is being replaced.
    bool changingStructure() const { return m_pending != Pending::None; }

private:
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void sourceRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void sourceRowsInserted();
    void sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsRemoved();
    void beginStructureReset();
    void endStructureReset();
    QPixmap pictureFor(const QByteArray& bytes) const;
    int extraColumns() const;
    void refreshPresented(int firstRow, int lastRow, int firstColumn, int lastColumn, bool textsOnly);
    void flushPresentedRows();

    enum class Pending { None, Rows, Reset };

    GridStore* m_store = nullptr;
    int m_fixed = 0;
    Pending m_pending = Pending::None;
    bool m_readOnly = false;
    QList<QMetaObject::Connection> m_connections;
    // The register shows only a few distinct pictures on many rows: decode each once.
    mutable QHash<QByteArray, QPixmap> m_pictures;
    const GridPresentation* m_presentation = nullptr;
    // What a presentation draws in a row hangs on any of its cells: the rows whose cells changed
    // are drawn again, whole, once the changes of the moment are done (a tick changes a thousand).
    int m_refreshFirst = -1;
    int m_refreshLast = -1;
    int m_refreshLeft = -1;
    int m_refreshRight = -1;
    bool m_refreshTextsOnly = true;
};

// The view every grid of the program is shown in: the register, the day's takings, the goods and
// the list of goods to sell. Column widths and row heights come from the grid; the current cell is
// the cursor's cell, so that routines reading their grid's cursor see the cell the operator clicked. A cell
// the grid lets the operator edit opens for editing only on a double-click: a key pressed on a
// cell starts no edit (F2 belongs to the window's shortcuts), and Escape leaves the cell as it was.
class GridView : public QTableView {
    Q_OBJECT

public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // Shows the grid (nullptr shows nothing), with the cursor as its current cell: the routines'
    // cursor of the grid, or, when none is given, one of the view's own. The grid and the cursor
    // must outlive the view or be set back first.
    void setStore(GridStore* store, GridCursor* cursor = nullptr);
    GridStore* store() const;
    GridCursor* cursor() const { return m_cursor; }
    GridRowsModel* rowsModel() const { return m_rows; }

    // The view index of a grid cell; invalid for fixed rows and cells outside the grid.
    QModelIndex viewIndex(int gridRow, int column) const;
    // The grid row of a view index, -1 for an invalid one.
    int gridRow(const QModelIndex& index) const;

    // Takes the column widths, row heights and grid-line colour from the grid again.
    void applyGeometry();

    // A view that only shows its grid: nothing in it can be edited, ticked or pasted.
    void setReadOnly(bool readOnly);
    // See GridRowsModel::setPresentation.
    void setPresentation(const GridPresentation* presentation);
    // Asked with the grid cell before an editor opens on it; false keeps it closed (the guard has
    // told the operator why). Without a guard every cell the grid lets the operator edit opens.
    void setEditGuard(std::function<bool(int gridRow, int column)> guard) { m_editGuard = std::move(guard); }
    // Asked as an editor commits, with the text typed, before the store takes it: false keeps the
    // cell as it was (the guard has told why). Whatever it must ask (the owner's password) it asks
    // here, in the window, not from inside the store's change.
    using CommitGuard = std::function<bool(int gridRow, int column, const QString& text)>;
    void setCommitGuard(CommitGuard guard) { m_commitGuard = std::move(guard); }
    bool commitAllowed(const QModelIndex& index, const QString& text) const {
        return !m_commitGuard || m_commitGuard(gridRow(index), index.column(), text);
    }

    // Columns as wide as their contents and captions (at the first show, after rows came and after
    // the grid changed), the grid's own columns sharing whatever room is left; the widths the grid
    // holds stay as they are. Off: the grid's widths.
    void setFitColumnsToContents(bool fit);
    // The width a column's caption and the texts of the rows in sight ask for, at most 1000 pixels.
    int contentWidth(int column) const;
    // The most a column is widened for its texts (its caption always fits); 0: up to 1000 pixels.
    void setMostFittedWidth(int pixels);
    // The columns fit their contents again once the changes of the moment are done (after an edit).
    void fitColumnsAgain();
    // The editors the view has open, as its delegate makes and destroys them.
    void editorOpened(QWidget* editor);
    void editorGone(QWidget* editor);

protected Q_SLOTS:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool fitting() const;
    void scheduleFit();
    void fitColumns();
    void stretchColumns();
    void currentCellChanged(const QModelIndex& current);
    void storeFocusChanged(int row, int column);
    void sizeInsertedRows(const QModelIndex& parent, int first, int last);
    void connectSelection();
    void drawChangedTexts(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // Fits the columns again when a changed text in sight needs more room than its column was
    // fitted to (and than a fitted column may have).
    void fitWhenOutgrown(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void forgetDrawnTexts() { m_drawnTexts.clear(); }

    GridRowsModel* m_rows;
    QList<QMetaObject::Connection> m_storeConnections;
    GridCursor* m_cursor = nullptr;
    std::unique_ptr<GridCursor> m_ownCursor;
    QMetaObject::Connection m_selectionConnection;
    bool m_followingStore = false;
    quint32 m_gridLineColour = 0xFFFFFFFFu;
    bool m_fit = false;
    bool m_fitQueued = false;
    bool m_fitPending = false;
    int m_mostFitted = 0;
    QSet<QWidget*> m_editors; // open editors, never dereferenced
    QList<int> m_fitted;      // the widths the contents ask for, before the room left is shared out
    // The texts of presented cells as they were last drawn, for the rows in sight: a tick moves
    // the seconds of every table, but what a table owes shows another cent only now and then.
    struct DrawnTexts {
        int firstRow = -1;
        int rows = 0;
        int column = -1;
        QList<std::optional<QString>> texts;
    };
    QList<DrawnTexts> m_drawnTexts;
    std::function<bool(int, int)> m_editGuard;
    CommitGuard m_commitGuard;
};

} // namespace cuemora
