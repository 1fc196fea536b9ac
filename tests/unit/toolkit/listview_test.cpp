#include "platform/toolkit/listview.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest/QTest>

#include <cstddef>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace rarizoz::toolkit {
namespace {

class ListViewTest : public testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 200);
        list = new TListView(&window);
        list->setGeometry(0, 0, 400, 160);
        other = new QLineEdit(&window);
        other->setGeometry(0, 170, 100, 20);
        list->AddColumn(QStringLiteral("Eins"), 100);
        list->AddColumn(QStringLiteral("Zwei"), 100);
        list->AddColumn(QStringLiteral("Drei"), 200);
    }

    TListItem addRow(const QString& caption, const QStringList& subItems) {
        TListItem row = list->Items().Add();
        row.SetCaption(caption);
        for (const QString& text : subItems) {
            row.AddSubItem(text);
        }
        return row;
    }

    QString shown(int row, int column) const {
        return list->model()->index(row, column).data(Qt::DisplayRole).toString();
    }

    void showWindow() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    TListView* list = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(ListViewTest, ColumnsHaveTheirCaptionsAndWidthsAndDoNotStretch) {
    ASSERT_EQ(list->model()->columnCount(), 3);
    const QStringList captions{"Eins", "Zwei", "Drei"};
    const int widths[] = {100, 100, 200};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->model()->headerData(i, Qt::Horizontal).toString(), captions[i]);
        EXPECT_EQ(list->header()->sectionSize(i), widths[i]);
    }
    EXPECT_FALSE(list->header()->stretchLastSection());
    EXPECT_FALSE(list->header()->sectionsClickable());
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_TRUE(list->header()->isVisible() || !list->isHeaderHidden());
}

TEST_F(ListViewTest, RowsKeepAppendOrderAndShowSubItemsInTheLaterColumns) {
    for (int i = 1; i <= 12; ++i) {
        addRow(QStringLiteral("Zeile %1").arg(i), {QString::number(i), QStringLiteral("x")});
    }
    ASSERT_EQ(list->Items().Count(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(list->Items().Item(i).Caption(), QStringLiteral("Zeile %1").arg(i + 1));
        EXPECT_EQ(list->Items().Item(i).SubItems(), (QStringList{QString::number(i + 1), "x"}));
        EXPECT_EQ(shown(i, 0), QStringLiteral("Zeile %1").arg(i + 1));
        EXPECT_EQ(shown(i, 1), QString::number(i + 1));
        EXPECT_EQ(shown(i, 2), QStringLiteral("x"));
    }
    // A header click does not sort.
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(list->header()->sectionPosition(0) + 5, 5));
    EXPECT_EQ(list->Items().Item(9).Caption(), QStringLiteral("Zeile 10"));
}

TEST_F(ListViewTest, SubItemsBeyondTheColumnsAreKeptButNotShown) {
    TListItem row = addRow(QStringLiteral("a"), {"b", "c", "d"});
    EXPECT_EQ(row.SubItems(), (QStringList{"b", "c", "d"}));
    EXPECT_EQ(list->model()->columnCount(), 3);
}

TEST_F(ListViewTest, ARowHandleOutlivingAClearWritesNothingIntoTheNewRows) {
    TListItem stale = addRow(QStringLiteral("alt"), {"1"});
    list->Items().Clear();
    EXPECT_EQ(list->Items().Count(), 0);
    EXPECT_FALSE(stale.exists());
    TListItem fresh = addRow(QStringLiteral("neu"), {});
    stale.AddSubItem(QStringLiteral("verirrt"));
    stale.SetCaption(QStringLiteral("verirrt"));
    EXPECT_EQ(stale.Caption(), QString());
    EXPECT_EQ(stale.Index(), -1);
    ASSERT_EQ(list->Items().Count(), 1);
    EXPECT_EQ(fresh.Caption(), QStringLiteral("neu"));
    EXPECT_TRUE(fresh.SubItems().isEmpty());
    EXPECT_EQ(shown(0, 1), QString());
}

TEST_F(ListViewTest, OneWholeRowIsSelectedAtATimeAndNothingIsEditable) {
    addRow(QStringLiteral("a"), {"1", "2"});
    addRow(QStringLiteral("b"), {"3", "4"});
    showWindow();
    EXPECT_EQ(list->SelCount(), 0);
    EXPECT_FALSE(list->Selected().exists());

    const QRect second = list->visualRect(list->model()->index(1, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_EQ(list->SelCount(), 1);
    EXPECT_EQ(list->Selected().Caption(), QStringLiteral("b"));

    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, first.center());
    EXPECT_EQ(list->SelCount(), 1);
    EXPECT_EQ(list->Selected().Caption(), QStringLiteral("a"));

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list->Items().Item(0).Caption(), QStringLiteral("a"));
}

TEST_F(ListViewTest, OnClickFiresForAClickOnARowAndOnTheEmptyArea) {
    addRow(QStringLiteral("a"), {"1", "2"});
    showWindow();
    int clicks = 0;
    QObject* sender = nullptr;
    list->OnClick = [&](QObject* Sender) {
        ++clicks;
        sender = Sender;
    };
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(10, list->viewport()->height() - 5));
    EXPECT_EQ(clicks, 2);
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, row.center());
    EXPECT_EQ(clicks, 2);
}

TEST_F(ListViewTest, AClickBesideTheRowsLeavesNoRowSelectedWhenOnClickRuns) {
    addRow(QStringLiteral("a"), {"1", "2"});
    addRow(QStringLiteral("b"), {"3", "4"});
    showWindow();
    std::vector<int> selectedAtClick;
    list->OnClick = [&](QObject*) { selectedAtClick.push_back(list->SelCount()); };
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_EQ(list->Selected().Caption(), QStringLiteral("b"));

    const QPoint below(second.center().x(), list->viewport()->height() - 5);
    ASSERT_FALSE(list->indexAt(below).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_EQ(list->SelCount(), 0);
    EXPECT_FALSE(list->Selected().exists());
    EXPECT_EQ(selectedAtClick, (std::vector<int>{1, 0}));

    // A row clicked afterwards is selected as usual.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_EQ(list->Selected().Caption(), QStringLiteral("b"));
}

// A key on the list after the row "b" of "a", "b", "c", "Dora" was clicked.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int currentAfter;
    int selectedAfter;
    int moves;
};

void PrintTo(const KeyCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class ListViewKeys : public ListViewTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(ListViewKeys, AMoveOfTheCurrentRowOrOfTheSelectionFiresOnKeyboardMoveOnceAndNoClick) {
    const KeyCase& c = GetParam();
    for (const char* caption : {"a", "b", "c", "Dora"}) {
        addRow(QString::fromLatin1(caption), {"1", "2"});
    }
    showWindow();
    int moves = 0;
    int clicks = 0;
    QObject* sender = nullptr;
    list->onKeyboardMove = [&](QObject* Sender) {
        ++moves;
        sender = Sender;
    };
    list->OnClick = [&](QObject*) { ++clicks; };
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_EQ(clicks, 1);
    ASSERT_EQ(moves, 0);

    QTest::keyClick(list, c.key, c.modifiers);

    EXPECT_EQ(moves, c.moves);
    if (c.moves > 0) {
        EXPECT_EQ(sender, list);
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list->currentIndex().row(), c.currentAfter);
    EXPECT_EQ(list->Selected().Index(), c.selectedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ListViewKeys,
    testing::Values(KeyCase{"Down", Qt::Key_Down, Qt::NoModifier, 2, 2, 1},
                    KeyCase{"Up", Qt::Key_Up, Qt::NoModifier, 0, 0, 1},
                    KeyCase{"End", Qt::Key_End, Qt::NoModifier, 3, 3, 1},
                    KeyCase{"Home", Qt::Key_Home, Qt::NoModifier, 0, 0, 1},
                    KeyCase{"PageDown", Qt::Key_PageDown, Qt::NoModifier, 3, 3, 1},
                    KeyCase{"FirstLetter", Qt::Key_D, Qt::NoModifier, 3, 3, 1},
                    KeyCase{"ControlDown", Qt::Key_Down, Qt::ControlModifier, 2, 2, 1},
                    // The selection goes while the current row stays.
                    KeyCase{"ControlSpace", Qt::Key_Space, Qt::ControlModifier, 1, -1, 1},
                    // Nothing moves.
                    KeyCase{"Right", Qt::Key_Right, Qt::NoModifier, 1, 1, 0},
                    KeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, 1, 1, 0},
                    KeyCase{"LetterOfNoCaption", Qt::Key_X, Qt::NoModifier, 1, 1, 0}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(ListViewTest, AKeyPressedOnTheFirstRowUpwardsMovesNothingAndFiresNothing) {
    addRow(QStringLiteral("a"), {"1", "2"});
    addRow(QStringLiteral("b"), {"3", "4"});
    showWindow();
    int moves = 0;
    list->onKeyboardMove = [&](QObject*) { ++moves; };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(0, 0)).center());
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_PageUp);
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(list->Selected().Index(), 0);
}

TEST_F(ListViewTest, SpaceAndEnterSelectTheCurrentRowAndCountAsAClickOnIt) {
    for (const char* caption : {"a", "b", "c"}) {
        addRow(QString::fromLatin1(caption), {"1", "2"});
    }
    showWindow();
    std::vector<int> selectedAtClick;
    int moves = 0;
    list->OnClick = [&](QObject*) { selectedAtClick.push_back(list->Selected().Index()); };
    list->onKeyboardMove = [&](QObject*) { ++moves; };
    // The current row, not selected, as when the list first takes the focus.
    list->setCurrentIndex(list->model()->index(0, 0));
    list->selectionModel()->clearSelection();

    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);

    EXPECT_EQ(selectedAtClick, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(list->SelCount(), 1);
}

TEST_F(ListViewTest, AHeldEnterKeyIsOneClickAndAnEmptyListTakesNone) {
    showWindow();
    int clicks = 0;
    list->OnClick = [&](QObject*) { ++clicks; };
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(clicks, 0);

    addRow(QStringLiteral("a"), {"1", "2"});
    list->setCurrentIndex(list->model()->index(0, 0));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(list, &press);
    for (int i = 0; i < 10; ++i) {
        QApplication::sendEvent(list, &repeat);
    }
    EXPECT_EQ(clicks, 1);
}

// Two rows of the same texts, the first one selected: the highlight shows as a difference
// between their pictures.
class HighlightTest : public ListViewTest {
protected:
    void SetUp() override {
        ListViewTest::SetUp();
        addRow(QStringLiteral("gleich"), {"1", "2"});
        addRow(QStringLiteral("gleich"), {"1", "2"});
        showWindow();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualRect(list->model()->index(0, 0)).center());
        ASSERT_TRUE(list->hasFocus());
        ASSERT_EQ(list->Selected().Index(), 0);
    }

    QImage rowPicture(int row) const {
        const QRect first = list->visualRect(list->model()->index(row, 0));
        const QRect rowArea(0, first.top(), list->viewport()->width(), first.height());
        return list->viewport()->grab(rowArea).toImage();
    }

    void focusElsewhere() {
        other->setFocus();
        QApplication::processEvents();
        ASSERT_FALSE(list->hasFocus());
    }
};

TEST_F(HighlightTest, IsShownWithTheFocusAndHiddenWithoutItAndTheRowStaysSelected) {
    EXPECT_NE(rowPicture(0), rowPicture(1));

    focusElsewhere();
    EXPECT_EQ(rowPicture(0), rowPicture(1));
    EXPECT_EQ(list->SelCount(), 1); // hidden, not dropped

    list->setFocus();
    QApplication::processEvents();
    EXPECT_NE(rowPicture(0), rowPicture(1));
}

// The style caches what it draws under the palette's key: a fresh palette per focus change
// would fill its cache with copies of the same pictures.
TEST_F(HighlightTest, FocusChangesGiveTheListAndItsPartsNoNewPalette) {
    const QWidget* parts[] = {list, list->viewport(), list->header(), list->horizontalScrollBar()};
    std::vector<std::set<qint64>> keys(std::size(parts));
    const auto note = [&] {
        for (std::size_t i = 0; i < std::size(parts); ++i) {
            keys[i].insert(parts[i]->palette().cacheKey());
        }
    };
    note();
    for (int i = 0; i < 5; ++i) {
        focusElsewhere();
        note();
        list->setFocus();
        QApplication::processEvents();
        note();
    }
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        EXPECT_EQ(keys[i].size(), 1U) << parts[i]->metaObject()->className();
    }
}

} // namespace
} // namespace rarizoz::toolkit
