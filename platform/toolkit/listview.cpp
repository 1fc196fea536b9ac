#include "platform/toolkit/listview.hpp"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStandardItemModel>

#include <algorithm>

namespace rarizoz::toolkit {

namespace {

// Every sub-item of a row, also those without a column, lives on the caption's cell.
constexpr int kSubItemsRole = Qt::UserRole + 1;

QStandardItem* NewCell() {
    auto* cell = new QStandardItem();
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return cell;
}

} // namespace

QString TListItem::Caption() const {
    return Exists() ? m_model->data(m_index, Qt::DisplayRole).toString() : QString();
}

void TListItem::SetCaption(const QString& Caption) {
    if (Exists()) {
        m_model->setData(m_index, Caption, Qt::DisplayRole);
    }
}

QStringList TListItem::SubItems() const {
    return Exists() ? m_model->data(m_index, kSubItemsRole).toStringList() : QStringList();
}

void TListItem::AddSubItem(const QString& Text) {
    if (!Exists()) {
        return;
    }
    QStringList texts = SubItems();
    texts.append(Text);
    m_model->setData(m_index, texts, kSubItemsRole);
    const int column = static_cast<int>(texts.size());
    if (column < m_model->columnCount()) {
        m_model->setData(m_model->index(m_index.row(), column), Text, Qt::DisplayRole);
    }
}

void TListItems::Clear() {
    m_model->removeRows(0, m_model->rowCount());
}

TListItem TListItems::Add() {
    QList<QStandardItem*> cells;
    const int columns = std::max(1, m_model->columnCount());
    for (int i = 0; i < columns; ++i) {
        cells.append(NewCell());
    }
    m_model->appendRow(cells);
    return TListItem(m_model, QPersistentModelIndex(m_model->index(m_model->rowCount() - 1, 0)));
}

int TListItems::Count() const {
    return m_model->rowCount();
}

TListItem TListItems::Item(int Index) const {
    if (Index < 0 || Index >= m_model->rowCount()) {
        return {};
    }
    return TListItem(m_model, QPersistentModelIndex(m_model->index(Index, 0)));
}

TListView::TListView(QWidget* Parent)
    : QTreeView(Parent), m_model(new QStandardItemModel(0, 0, this)), m_items(m_model) {
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ShowHighlight(false);
}

void TListView::AddColumn(const QString& Caption, int Width) {
    const int column = m_model->columnCount();
    m_model->setColumnCount(column + 1);
    m_model->setHorizontalHeaderItem(column, new QStandardItem(Caption));
    header()->resizeSection(column, Width);
}

int TListView::SelCount() const {
    return static_cast<int>(selectionModel()->selectedRows().size());
}

TListItem TListView::Selected() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? TListItem() : m_items.Item(rows.first().row());
}

void TListView::mouseReleaseEvent(QMouseEvent* Event) {
    QTreeView::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton) {
        Fire(OnClick, this);
    }
}

void TListView::focusInEvent(QFocusEvent* Event) {
    ShowHighlight(true);
    QTreeView::focusInEvent(Event);
}

void TListView::focusOutEvent(QFocusEvent* Event) {
    ShowHighlight(false);
    QTreeView::focusOutEvent(Event);
}

void TListView::ShowHighlight(bool Shown) {
    // Only the highlight roles are set, so everything else still follows the parent.
    QPalette colours;
    if (!Shown) {
        const QPalette inherited =
            parentWidget() != nullptr ? parentWidget()->palette() : palette();
        colours.setColor(QPalette::Highlight, inherited.color(QPalette::Base));
        colours.setColor(QPalette::HighlightedText, inherited.color(QPalette::Text));
    }
    setPalette(colours);
}

} // namespace rarizoz::toolkit
