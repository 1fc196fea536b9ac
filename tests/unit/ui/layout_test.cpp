// The window as laid out: places, texts, fonts, columns, tab order.
#include "tests/unit/ui/form_fixture.hpp"

#include <QApplication>
#include <QHeaderView>
#include <QtTest/QTest>

namespace rarizoz::Unit1 {
namespace {

class LayoutTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        makeForm();
    }

    void showAndActivate() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    QWidget* controlNamed(const char* name) const {
        return form->findChild<QWidget*>(QString::fromLatin1(name));
    }
};

struct Place {
    const char* name;
    const char* parent;
    QRect geometry;
    QString text;
};

void PrintTo(const Place& P, std::ostream* Out) {
    *Out << P.name;
}

QString textOf(QWidget* control) {
    if (auto* box = qobject_cast<QGroupBox*>(control)) {
        return box->title();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    return {};
}

class ControlPlace : public LayoutTest, public testing::WithParamInterface<Place> {};

TEST_P(ControlPlace, SitsWhereTheLayoutPutsItWithItsText) {
    const Place& p = GetParam();
    QWidget* control = controlNamed(p.name);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->parentWidget(), nullptr);
    EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(p.parent));
    EXPECT_EQ(control->geometry(), p.geometry);
    EXPECT_EQ(textOf(control), p.text);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ControlPlace,
    testing::Values(Place{"GroupBox1", "Form1", {0, 0, 409, 172}, "Vorhandene Geräte"},
                    Place{"ListView1", "GroupBox1", {2, 15, 405, 155}, ""},
                    Place{"Panel1", "GroupBox1", {112, 66, 185, 41}, "Bitte warten..."},
                    Place{"vid", "Form1", {2, 192, 121, 21}, ""},
                    Place{"pid", "Form1", {129, 192, 121, 21}, ""},
                    Place{"Button1", "Form1", {2, 219, 121, 40}, "Ändern in FTDI\nVID / PID"},
                    Place{"Button2", "Form1", {307, 219, 100, 40}, "Beenden"},
                    Place{"Button3", "Form1", {332, 176, 75, 25}, "Aktualisieren"}),
    [](const testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

TEST_F(LayoutTest, LabelsStartAtTheirPlaceAndAreSizedToTheirText) {
    struct {
        QLabel* label;
        QPoint at;
        QString text;
        QWidget* box;
    } const labels[] = {{form->Label1, {2, 176}, "Vendor ID", form->vid},
                        {form->Label2, {129, 176}, "Product ID", form->pid}};
    for (const auto& l : labels) {
        EXPECT_EQ(l.label->parentWidget(), form.get());
        EXPECT_EQ(l.label->pos(), l.at);
        EXPECT_EQ(l.label->text(), l.text);
        EXPECT_EQ(l.label->size(), l.label->sizeHint());
        EXPECT_GE(l.label->width(), l.label->fontMetrics().horizontalAdvance(l.text));
        EXPECT_EQ(l.label->focusPolicy(), Qt::NoFocus);
        // What a screen reader names the box after; the text has no mnemonic to show.
        EXPECT_EQ(l.label->buddy(), l.box);
    }
}

TEST_F(LayoutTest, TheWindowIsFixedAtItsSizeWithItsCaptionAndNoMaximise) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("VIR / UVE Rarizoz"));
    EXPECT_EQ(form->size(), QSize(409, 261));
    EXPECT_EQ(form->minimumSize(), QSize(409, 261));
    EXPECT_EQ(form->maximumSize(), QSize(409, 261));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Window));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form->Position, toolkit::TPosition::poScreenCenter);
    EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
}

TEST_F(LayoutTest, FontsHaveTheirFamiliesAndPixelSizes) {
    const auto expectFont = [](QWidget* w, const char* family, int pixels, bool bold) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(w->font().family(), QString::fromLatin1(family));
        EXPECT_EQ(w->font().pixelSize(), pixels);
        EXPECT_EQ(w->font().bold(), bold);
    };
    expectFont(form.get(), "Tahoma", 11, false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{form->Label1, form->Label2, form->GroupBox1, form->vid,
                                         form->pid, form->Button1, form->Button2, form->Button3}) {
        expectFont(w, "Tahoma", 11, false);
    }
    expectFont(form->ListView1, "MS Sans Serif", 11, true);
    expectFont(form->Panel1, "Tahoma", 21, false);
    EXPECT_EQ(form->Panel1->palette().color(form->Panel1->foregroundRole()), QColor(Qt::red));
}

TEST_F(LayoutTest, TheListHasItsThreeColumnsAndTakesWholeRowsOnly) {
    const QStringList captions{"Gerät NR.", "Serien Nummer", "Gerätebeschreibung"};
    const int widths[] = {100, 100, 200};
    QAbstractItemModel* model = form->ListView1->model();
    ASSERT_EQ(model->columnCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(), captions[i]);
        EXPECT_EQ(form->ListView1->header()->sectionSize(i), widths[i]);
    }
    EXPECT_FALSE(form->ListView1->isHeaderHidden());
    EXPECT_FALSE(form->ListView1->header()->sectionsClickable());
    EXPECT_EQ(form->ListView1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(form->ListView1->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(form->ListView1->editTriggers(), QAbstractItemView::NoEditTriggers);
    // What a screen reader names the list after: its panel's caption.
    EXPECT_EQ(form->ListView1->accessibleName(), QStringLiteral("Vorhandene Geräte"));
}

TEST_F(LayoutTest, ThePanelIsHiddenInFrontOfTheListAndCentredInTheGroupBox) {
    showAndActivate();
    EXPECT_FALSE(form->Panel1->isVisible());
    EXPECT_TRUE(form->ListView1->isVisible());
    const QObjectList& stack = form->GroupBox1->children();
    EXPECT_GT(stack.indexOf(form->Panel1), stack.indexOf(form->ListView1));
    EXPECT_EQ(form->Panel1->geometry().center().x() * 2 + 1, form->GroupBox1->width());
    EXPECT_EQ(form->Panel1->focusPolicy(), Qt::NoFocus);
}

TEST_F(LayoutTest, NoButtonIsADefaultOne) {
    for (toolkit::TButton* b : {form->Button1, form->Button2, form->Button3}) {
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
    }
}

TEST_F(LayoutTest, FocusStartsInTheListAndTabVisitsTheControlsInOrder) {
    showAndActivate();
    EXPECT_EQ(QApplication::focusWidget(), form->ListView1);
    const QWidget* order[] = {form->vid,     form->pid,     form->Button1,
                              form->Button2, form->Button3, form->ListView1};
    for (const QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->Button3);
}

TEST_F(LayoutTest, TheWindowOpensCentredOnTheScreen) {
    showAndActivate();
    const QPoint screenCentre = form->screen()->availableGeometry().center();
    EXPECT_LE((form->geometry().center() - screenCentre).manhattanLength(), 2);
}

} // namespace
} // namespace rarizoz::Unit1
