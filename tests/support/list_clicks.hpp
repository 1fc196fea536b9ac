// Mouse clicks into the window's device list, as a user makes them. Needs Qt6::Test and the
// list on screen.
#pragma once

#include "platform/toolkit/listview.hpp"

#include <gtest/gtest.h>

#include <QtTest/QTest>

namespace rarizoz::test {

// A left click on the middle of a row's first cell.
inline void ClickListRow(toolkit::TListView& List, int Index) {
    const QRect cell = List.visualRect(List.model()->index(Index, 0));
    ASSERT_TRUE(cell.isValid()) << "no row " << Index;
    QTest::mouseClick(List.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// A left click in the list below its rows.
inline void ClickBelowListRows(toolkit::TListView& List) {
    const QPoint below(20, List.viewport()->height() - 3);
    ASSERT_FALSE(List.indexAt(below).isValid());
    QTest::mouseClick(List.viewport(), Qt::LeftButton, Qt::NoModifier, below);
}

} // namespace rarizoz::test
