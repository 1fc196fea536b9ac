// A form's own title bar, as it stands in for Qt's where that one would offer maximise (a
// Wayland session): its caption, its buttons, what they do, and whose window goes when.
#include "platform/toolkit/forms.hpp"
#include "platform/toolkit/title_bar_frame.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QtTest/QTest>

#include <memory>
#include <string>

namespace rarizoz::toolkit {
namespace {

constexpr Qt::WindowFlags kMinimiseAndClose =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// A fixed-size form with a box that has the focus, as the program's forms are made.
std::unique_ptr<TForm> sampleForm(Qt::WindowFlags flags = kMinimiseAndClose,
                                  QWidget* owner = nullptr) {
    auto form = std::make_unique<TForm>(owner);
    form->setWindowFlags(flags);
    form->setWindowTitle(QStringLiteral("Probe / Form"));
    form->setFixedSize(200, 100);
    auto* box = new QLineEdit(form.get());
    box->setObjectName(QStringLiteral("box"));
    box->setGeometry(10, 10, 100, 20);
    box->setFocus();
    form->AfterConstruction();
    return form;
}

QStringList buttonNames(const QWidget& frame) {
    QStringList names;
    for (const QAbstractButton* button : frame.findChildren<QAbstractButton*>()) {
        if (button->parentWidget() == &frame) {
            names.append(button->accessibleName());
        }
    }
    names.sort();
    return names;
}

TEST(TitleBarFrame, IsDrawnOnWaylandOnly) {
    EXPECT_TRUE(formsDrawTheirTitleBar(QStringLiteral("wayland")));
    EXPECT_TRUE(formsDrawTheirTitleBar(QStringLiteral("wayland-egl")));
    EXPECT_FALSE(formsDrawTheirTitleBar(QStringLiteral("xcb")));
    EXPECT_FALSE(formsDrawTheirTitleBar(QStringLiteral("offscreen")));
    EXPECT_FALSE(formsDrawTheirTitleBar(QString()));
}

TEST(TitleBarFrame, HoldsTheFormBelowItsCaptionWithMinimiseAndCloseAndNoMaximise) {
    auto form = sampleForm();
    auto* frame = new TitleBarFrame(form.get());
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));

    EXPECT_TRUE(frame->isWindow());
    EXPECT_TRUE(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(frame->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Probe / Form"));
    EXPECT_EQ(buttonNames(*frame), (QStringList{"Minimieren", "Schließen"}));

    EXPECT_FALSE(form->isWindow());
    EXPECT_EQ(form->window(), frame);
    EXPECT_TRUE(form->isVisible());
    const int border = TitleBarFrame::kBorder;
    EXPECT_EQ(form->geometry(), QRect(border, border + TitleBarFrame::kTitleBarHeight, 200, 100));
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    EXPECT_EQ(frame->size(),
              QSize(200 + 2 * border, 100 + TitleBarFrame::kTitleBarHeight + 2 * border));
    // The buttons sit in the title bar, right-aligned, close outermost.
    ASSERT_NE(frame->closeButton(), nullptr);
    ASSERT_NE(frame->minimizeButton(), nullptr);
    EXPECT_LT(frame->closeButton()->geometry().bottom(), form->y());
    EXPECT_LT(frame->minimizeButton()->x(), frame->closeButton()->x());
    EXPECT_EQ(frame->closeButton()->focusPolicy(), Qt::NoFocus);
}

TEST(TitleBarFrame, OffersOnlyTheButtonsTheFormsFlagsName) {
    auto closeOnly = sampleForm(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint);
    auto* frame = new TitleBarFrame(closeOnly.get());
    EXPECT_EQ(buttonNames(*frame), QStringList{"Schließen"});
    EXPECT_EQ(frame->minimizeButton(), nullptr);

    // Even a form that asks for maximise keeps its size: no maximise.
    auto all = sampleForm(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    EXPECT_EQ(buttonNames(*new TitleBarFrame(all.get())), (QStringList{"Minimieren", "Schließen"}));
}

TEST(TitleBarFrame, FollowsTheFormsCaptionAndKeepsItsFocus) {
    auto form = sampleForm();
    auto* frame = new TitleBarFrame(form.get());
    form->setWindowTitle(QStringLiteral("Neu"));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Neu"));

    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    EXPECT_EQ(QApplication::focusWidget(), form->findChild<QWidget*>(QStringLiteral("box")));
}

TEST(TitleBarFrame, CloseAsksTheFormWhetherItClosesAndTheWindowGoesWithIt) {
    auto form = sampleForm();
    auto* frame = new TitleBarFrame(form.get());
    form->show();
    ASSERT_TRUE(frame->isVisible());
    QTest::mouseClick(frame->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(frame->isVisible());

    // A close request from the desktop, as its own close command sends one.
    form->show();
    ASSERT_TRUE(frame->isVisible());
    frame->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(frame->isVisible());
}

TEST(TitleBarFrame, MinimiseMinimisesTheWindow) {
    auto form = sampleForm();
    auto* frame = new TitleBarFrame(form.get());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QTest::mouseClick(frame->minimizeButton(), Qt::LeftButton);
    EXPECT_TRUE(frame->windowState().testFlag(Qt::WindowMinimized));
}

TEST(TitleBarFrame, GoesWithItsFormAndTakesItsFormAlongWhenItsOwnerGoes) {
    auto form = sampleForm();
    QPointer<TitleBarFrame> frame = new TitleBarFrame(form.get());
    form.reset();
    EXPECT_TRUE(frame.isNull());

    auto owner = std::make_unique<QWidget>();
    QPointer<TForm> owned = sampleForm(kMinimiseAndClose, owner.get()).release();
    QPointer<TitleBarFrame> ownedFrame = new TitleBarFrame(owned.data());
    EXPECT_EQ(ownedFrame->parentWidget(), owner.get());
    owner.reset();
    EXPECT_TRUE(ownedFrame.isNull());
    EXPECT_TRUE(owned.isNull());
}

} // namespace
} // namespace rarizoz::toolkit
