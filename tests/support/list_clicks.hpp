// Mouse clicks into the window's device list, as a user makes them. Needs Qt6::Test and the
// list on screen.
#pragma once

#include "platform/toolkit/listview.hpp"

#include <gtest/gtest.h>

#include <QtTest/QTest>

namespace rarizoz::test {

// A left click on the middle of a row's first cell.
inline void clickListRow(toolkit::TListView& list, int index) {
    const QRect cell = list.visualRect(list.model()->index(index, 0));
    ASSERT_TRUE(cell.isValid()) << "no row " << index;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// A left click in the list below its rows.
inline void clickBelowListRows(toolkit::TListView& list) {
    const QPoint below(20, list.viewport()->height() - 3);
    ASSERT_FALSE(list.indexAt(below).isValid());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, below);
}

} // namespace rarizoz::test
