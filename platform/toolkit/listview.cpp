#include "platform/toolkit/listview.hpp"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>

#include <algorithm>

namespace rarizoz::toolkit {

namespace {

// Every sub-item of a row, also those without a column, lives on the caption's cell.
constexpr int kSubItemsRole = Qt::UserRole + 1;

bool choosesTheCurrentRow(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier &&
           (event.key() == Qt::Key_Space || event.key() == Qt::Key_Return ||
            event.key() == Qt::Key_Enter);
}

QStandardItem* newCell() {
    auto* cell = new QStandardItem();
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return cell;
}

} // namespace

QString TListItem::Caption() const {
    return exists() ? model_->data(index_, Qt::DisplayRole).toString() : QString();
}

void TListItem::SetCaption(const QString& Caption) {
    if (exists()) {
        model_->setData(index_, Caption, Qt::DisplayRole);
    }
}

QStringList TListItem::SubItems() const {
    return exists() ? model_->data(index_, kSubItemsRole).toStringList() : QStringList();
}

void TListItem::AddSubItem(const QString& Text) {
    if (!exists()) {
        return;
    }
    QStringList texts = SubItems();
    texts.append(Text);
    model_->setData(index_, texts, kSubItemsRole);
    const int column = static_cast<int>(texts.size());
    if (column < model_->columnCount()) {
        model_->setData(model_->index(index_.row(), column), Text, Qt::DisplayRole);
    }
}

void TListItems::Clear() {
    model_->removeRows(0, model_->rowCount());
}

TListItem TListItems::Add() {
    QList<QStandardItem*> cells;
    const int columns = std::max(1, model_->columnCount());
    for (int i = 0; i < columns; ++i) {
        cells.append(newCell());
    }
    model_->appendRow(cells);
    return TListItem(model_, QPersistentModelIndex(model_->index(model_->rowCount() - 1, 0)));
}

int TListItems::Count() const {
    return model_->rowCount();
}

TListItem TListItems::Item(int Index) const {
    if (Index < 0 || Index >= model_->rowCount()) {
        return {};
    }
    return TListItem(model_, QPersistentModelIndex(model_->index(Index, 0)));
}

TListView::TListView(QWidget* Parent)
    : QTreeView(Parent), model_(new QStandardItemModel(0, 0, this)), items_(model_) {
    setModel(model_);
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
    makeHiddenHighlight();
}

void TListView::AddColumn(const QString& Caption, int Width) {
    const int column = model_->columnCount();
    model_->setColumnCount(column + 1);
    model_->setHorizontalHeaderItem(column, new QStandardItem(Caption));
    header()->resizeSection(column, Width);
}

int TListView::SelCount() const {
    return static_cast<int>(selectionModel()->selectedRows().size());
}

TListItem TListView::Selected() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? TListItem() : items_.Item(rows.first().row());
}

void TListView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    // Qt 6.4 clears a single selection on a press where no row is, Qt 6.8 keeps it; the click
    // handler must find none selected then on either.
    if (!indexAt(event->position().toPoint()).isValid()) {
        selectionModel()->clearSelection();
    }
}

void TListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        fire(OnClick, this);
    }
}

void TListView::keyPressEvent(QKeyEvent* event) {
    if (choosesTheCurrentRow(*event)) {
        event->accept();
        const QModelIndex current = currentIndex();
        // A held key is one choice: its repeats would read the chip again and again.
        if (!current.isValid() || event->isAutoRepeat()) {
            return;
        }
        selectionModel()->select(current,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        fire(OnClick, this);
        return;
    }
    const int currentBefore = currentIndex().isValid() ? currentIndex().row() : -1;
    const int selectedBefore = Selected().Index();
    QTreeView::keyPressEvent(event);
    const int currentAfter = currentIndex().isValid() ? currentIndex().row() : -1;
    if (currentAfter != currentBefore || Selected().Index() != selectedBefore) {
        fire(onKeyboardMove, this);
    }
}

void TListView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void TListView::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void TListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        makeHiddenHighlight();
    }
    QTreeView::changeEvent(event);
}

void TListView::initViewItemOption(QStyleOptionViewItem* option) const {
    QTreeView::initViewItemOption(option);
    if (!hasFocus()) {
        option->palette = hiddenHighlight_;
    }
}

void TListView::makeHiddenHighlight() {
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, colours.color(QPalette::Base));
    colours.setColor(QPalette::HighlightedText, colours.color(QPalette::Text));
    hiddenHighlight_ = colours;
}

} // namespace rarizoz::toolkit
