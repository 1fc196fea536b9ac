// A report-style list: rows of a caption and sub-item texts under fixed columns.
#ifndef RARIZOZ_PLATFORM_TOOLKIT_LISTVIEW_HPP
#define RARIZOZ_PLATFORM_TOOLKIT_LISTVIEW_HPP

#include "platform/toolkit/events.hpp"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStandardItemModel>
#include <QStringList>
#include <QTreeView>

namespace rarizoz::toolkit {

// A handle to one row. It stays safe to use after the row is gone: it then reports
// Exists() == false, reads as empty and takes no more texts, so code that was held up
// while the list was rebuilt cannot write into the new rows.
class TListItem {
public:
    TListItem() = default;

    bool Exists() const { return m_model && m_index.isValid(); }
    int Index() const { return Exists() ? m_index.row() : -1; }

    QString Caption() const;
    void SetCaption(const QString& Caption);

    QStringList SubItems() const;
    void AddSubItem(const QString& Text);

private:
    friend class TListItems;
    TListItem(QStandardItemModel* Model, const QPersistentModelIndex& Index)
        : m_model(Model), m_index(Index) {}

    QPointer<QStandardItemModel> m_model;
    QPersistentModelIndex m_index;
};

// The rows, in the order they were appended.
class TListItems {
public:
    explicit TListItems(QStandardItemModel* Model) : m_model(Model) {}

    void Clear();
    TListItem Add();
    int Count() const;
    TListItem Item(int Index) const;

private:
    QStandardItemModel* m_model;
};

class TListView : public QTreeView {
    Q_OBJECT
public:
    explicit TListView(QWidget* Parent);

    // Appends a left-aligned column. The first shows the captions, the others the
    // sub-items in order; sub-items beyond the last column are kept but not shown.
    void AddColumn(const QString& Caption, int Width);

    TListItems& Items() { return m_items; }
    const TListItems& Items() const { return m_items; }

    // At most one row is selected.
    int SelCount() const;
    TListItem Selected() const;

    // A click with the left mouse button anywhere in the rows' area, also where no row is;
    // a click where no row is has left none selected by the time it fires.
    TNotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void ShowHighlight(bool Shown);

    QStandardItemModel* m_model;
    TListItems m_items;
};

} // namespace rarizoz::toolkit

#endif
