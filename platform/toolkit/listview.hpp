// A report-style list: rows of a caption and sub-item texts under fixed columns.
#pragma once

#include "platform/toolkit/events.hpp"

#include <QPalette>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStandardItemModel>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QTreeView>

namespace rarizoz::toolkit {

// A handle to one row. It stays safe to use after the row is gone: it then reports
// exists() == false, reads as empty and takes no more texts, so code that was held up
// while the list was rebuilt cannot write into the new rows.
class TListItem {
public:
    TListItem() = default;

    bool exists() const { return model_ && index_.isValid(); }
    int Index() const { return exists() ? index_.row() : -1; }

    QString Caption() const;
    void SetCaption(const QString& Caption);

    QStringList SubItems() const;
    void AddSubItem(const QString& Text);

private:
    friend class TListItems;
    TListItem(QStandardItemModel* Model, const QPersistentModelIndex& Index)
        : model_(Model), index_(Index) {}

    QPointer<QStandardItemModel> model_;
    QPersistentModelIndex index_;
};

// The rows, in the order they were appended.
class TListItems {
public:
    explicit TListItems(QStandardItemModel* Model) : model_(Model) {}

    void Clear();
    TListItem Add();
    int Count() const;
    TListItem Item(int Index) const;

private:
    QStandardItemModel* model_;
};

class TListView : public QTreeView {
    Q_OBJECT
public:
    explicit TListView(QWidget* Parent);

    // Appends a left-aligned column. The first shows the captions, the others the
    // sub-items in order; sub-items beyond the last column are kept but not shown.
    void AddColumn(const QString& Caption, int Width);

    TListItems& Items() { return items_; }
    const TListItems& Items() const { return items_; }

    // At most one row is selected.
    int SelCount() const;
    TListItem Selected() const;

    // A click with the left mouse button anywhere in the rows' area, also where no row is;
    // a click where no row is has left none selected by the time it fires. Space or Enter
    // on the current row counts as a click on it: the row is selected first.
    TNotifyEvent OnClick;

    // A key press that moved the current row or changed which row is selected (arrows,
    // Page Up/Down, Home/End, typing a caption's first letters): once per press, after the
    // move. Never for the mouse.
    TNotifyEvent onKeyboardMove;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;

private:
    void makeHiddenHighlight();

    // The rows' colours while the list has no focus: the highlight drawn as a plain row.
    // Made once per palette, not per focus change: the style caches what it draws under the
    // palette's key, and a fresh palette each time would fill its cache with copies.
    QPalette hiddenHighlight_;

    QStandardItemModel* model_;
    TListItems items_;
};

} // namespace rarizoz::toolkit
