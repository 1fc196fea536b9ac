// The window's texts in the faces they really get: Wine's Tahoma and MS Sans Serif where they
// are installed, else the sans fallback. Every text must fit its control at the layout's pixel
// sizes either way, and at every device pixel ratio; where the ratio is not 1, every face
// scales, and the glyphs on screen grow with the ratio.
//
// Fonts registered with Qt stay for the life of the process, and the ratio is the process's
// (QT_SCALE_FACTOR), so each case runs in a process of its own: RARIZOZ_LAYOUT_FONTS=wine
// loads the faces from fonts-wine's folder, =fallback loads from a folder without any.
#include "platform/toolkit/fonts.hpp"
#include "platform/toolkit/scalable_fonts.hpp"
#include "tests/unit/ui/form_fixture.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace rarizoz::Unit1 {
namespace {

bool wineCase() {
    const char* mode = std::getenv("RARIZOZ_LAYOUT_FONTS");
    return mode != nullptr && std::string(mode) == "wine";
}

class FontFitTest : public FormTest {
protected:
    static void SetUpTestSuite() {
        if (wineCase()) {
            fonts_ = toolkit::loadLayoutFonts();
        } else {
            const QTemporaryDir empty;
            fonts_ = toolkit::loadLayoutFonts(empty.path());
        }
    }

    void SetUp() override {
        if (wineCase() && fonts_.loaded.size() != toolkit::layoutFontFamilies().size()) {
            GTEST_SKIP() << "Wine's Tahoma and MS Sans Serif are not in "
                         << toolkit::kWineFontFolder << " (Debian package fonts-wine)";
        }
        FormTest::SetUp();
        serveChips({{"VQ000001", 0x1209, 0x0001}, {"VQ000010", 0x1209, 0x0002}});
        showForm();
        ratio_ = form->devicePixelRatioF();
        std::cout << "device pixel ratio " << ratio_ << "\n";
    }

    static toolkit::LayoutFonts fonts_;
    qreal ratio_ = 1;
};

toolkit::LayoutFonts FontFitTest::fonts_;

// A text and the room its control gives it. A height of -1: the control grows with its font
// (a list's header and rows), so only the width is bounded by the layout.
struct Fit {
    QString what;
    QString text;
    QFont font;
    QSize room;
    // What the layout asked for, whichever face the control draws with now.
    QFont layout;
    // The control that draws the text, and the part of it that holds the text alone.
    QWidget* drawer;
    QRect area;
};

constexpr int kGrowsWithFont = -1;

QRect pushButtonContents(QPushButton* Button) {
    QStyleOptionButton option;
    option.initFrom(Button);
    option.text = Button->text();
    return Button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, Button);
}

QRect groupBoxLabel(QGroupBox* box) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = box->alignment();
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                        box);
}

// The group box's title must lie inside the box and above the list that fills it.
QSize groupBoxTitleRoom(QGroupBox* box, int listTop) {
    const QRect label = groupBoxLabel(box);
    return {box->width() - label.left(), listTop - label.top()};
}

Fit fitOf(const QString& what, const QString& text, QWidget* control, QSize room, QWidget* drawer,
          QRect area) {
    return {what, text, control->font(), room, toolkit::layoutFont(control), drawer, area};
}

std::vector<Fit> Fits(const TForm1& Form) {
    std::vector<Fit> fits;
    // A label is sized to its text, so its room is the space up to the next control.
    fits.push_back(fitOf("Label1", Form.Label1->text(), Form.Label1,
                         {Form.Label2->x() - Form.Label1->x(), Form.vid->y() - Form.Label1->y()},
                         Form.Label1, Form.Label1->rect()));
    fits.push_back(fitOf("Label2", Form.Label2->text(), Form.Label2,
                         {Form.Button3->x() - Form.Label2->x(), Form.pid->y() - Form.Label2->y()},
                         Form.Label2, Form.Label2->rect()));
    fits.push_back(fitOf("GroupBox1", Form.GroupBox1->title(), Form.GroupBox1,
                         groupBoxTitleRoom(Form.GroupBox1, Form.ListView1->y()), Form.GroupBox1,
                         groupBoxLabel(Form.GroupBox1)));
    for (QPushButton* button :
         {static_cast<QPushButton*>(Form.Button1), static_cast<QPushButton*>(Form.Button2),
          static_cast<QPushButton*>(Form.Button3)}) {
        const QRect contents = pushButtonContents(button);
        fits.push_back(
            fitOf(button->objectName(), button->text(), button, contents.size(), button, contents));
    }
    fits.push_back(fitOf("Panel1", Form.Panel1->text(), Form.Panel1,
                         Form.Panel1->contentsRect().size(), Form.Panel1,
                         Form.Panel1->contentsRect()));
    QHeaderView* header = Form.ListView1->header();
    const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QAbstractItemModel* model = Form.ListView1->model();
    for (int i = 0; i < model->columnCount(); ++i) {
        // Inside the section's frame lines.
        const QRect section(header->sectionViewportPosition(i) + headerMargin, 1,
                            header->sectionSize(i) - 2 * headerMargin, header->height() - 2);
        Fit fit = fitOf(QStringLiteral("ListView1 column %1").arg(i),
                        model->headerData(i, Qt::Horizontal).toString(), header,
                        {section.width(), kGrowsWithFont}, header->viewport(), section);
        fit.layout = toolkit::layoutFont(Form.ListView1);
        fits.push_back(fit);
    }
    // A row's caption, with two digits as from the tenth chip on.
    const QStyle* style = Form.ListView1->style();
    const int cellMargin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Form.ListView1) + 1;
    fits.push_back(fitOf("ListView1 row caption", QStringLiteral("Gerät 10"), Form.ListView1,
                         {header->sectionSize(0) - 2 * cellMargin, kGrowsWithFont},
                         Form.ListView1->viewport(),
                         Form.ListView1->visualRect(model->index(0, 0))));
    fits.push_back(fitOf("ListView1 row serial", QStringLiteral("VQ000010"), Form.ListView1,
                         {header->sectionSize(1) - 2 * cellMargin, kGrowsWithFont},
                         Form.ListView1->viewport(),
                         Form.ListView1->visualRect(model->index(0, 1))));
    return fits;
}

// The rows of an image that hold ink: pixels far from the image's most frequent colour, its
// background. -1 where there is none.
int inkHeight(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<std::pair<QRgb, int>> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [pixel](const auto& c) { return c.first == pixel; });
            if (it == counts.end()) {
                counts.push_back({pixel, 1});
            } else {
                ++it->second;
            }
        }
    }
    if (counts.empty()) {
        return -1;
    }
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    const auto far = [background](QRgb pixel) {
        return std::max({std::abs(qRed(pixel) - qRed(background)),
                         std::abs(qGreen(pixel) - qGreen(background)),
                         std::abs(qBlue(pixel) - qBlue(background))}) > 96;
    };
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (far(image.pixel(x, y))) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? -1 : bottom - top + 1;
}

bool scalesSmoothly(const QFont& font) {
    const QFontInfo drawn(font);
    return QFontDatabase::isSmoothlyScalable(drawn.family(), drawn.styleName());
}

TEST_F(FontFitTest, EachControlGetsTheLayoutFaceOrTheSansFallback) {
    const QStringList fallbacks = toolkit::layoutFontFallbacks();
    for (const Fit& fit : Fits(*form)) {
        SCOPED_TRACE(fit.what.toStdString());
        const QFontInfo drawn(fit.font);
        const QString resolved = drawn.family();
        std::cout << fit.what.toStdString() << ": \"" << fit.layout.family().toStdString() << "\" "
                  << fit.layout.pixelSize() << " px" << (fit.layout.bold() ? " bold" : "")
                  << " resolves to \"" << resolved.toStdString() << "\" "
                  << drawn.styleName().toStdString() << ", " << drawn.pixelSize() << " px\n";
        if (wineCase()) {
            // Where the ratio is not 1, Wine's bitmap MS Sans Serif gives way to its Tahoma.
            const bool standIn = ratio_ != 1 && !scalesSmoothly(fit.layout);
            EXPECT_EQ(resolved, standIn ? QStringLiteral("Tahoma") : fit.layout.family());
        } else {
            EXPECT_TRUE(fallbacks.contains(resolved)) << resolved.toStdString();
        }
        if (ratio_ != 1) {
            EXPECT_TRUE(scalesSmoothly(fit.font)) << resolved.toStdString();
            EXPECT_EQ(drawn.pixelSize(), fit.layout.pixelSize());
            // A stand-in of the same metrics: the text keeps about its width.
            const int width = QFontMetrics(fit.font).horizontalAdvance(fit.text);
            const int layoutWidth = QFontMetrics(fit.layout).horizontalAdvance(fit.text);
            std::cout << "  " << width << " px wide, " << layoutWidth << " in the layout's face\n";
            EXPECT_LE(std::abs(width - layoutWidth), std::max(3, layoutWidth / 20));
        } else {
            EXPECT_EQ(fit.font, fit.layout);
        }
    }
    if (wineCase()) {
        EXPECT_TRUE(fonts_.substituted.isEmpty());
    } else {
        EXPECT_EQ(fonts_.loaded, QStringList());
    }
}

TEST_F(FontFitTest, EveryTextFitsItsControl) {
    for (const Fit& fit : Fits(*form)) {
        SCOPED_TRACE(fit.what.toStdString());
        const QSize text = QFontMetrics(fit.font).size(Qt::TextShowMnemonic, fit.text);
        std::cout << fit.what.toStdString() << ": " << text.width() << "x" << text.height()
                  << " in " << fit.room.width() << "x" << fit.room.height() << "\n";
        EXPECT_LE(text.width(), fit.room.width());
        if (fit.room.height() != kGrowsWithFont) {
            EXPECT_LE(text.height(), fit.room.height());
        }
    }
}

// A window moved between screens of different ratios: where the ratio is 1 again, every
// control draws with its layout's face again.
TEST_F(FontFitTest, BackAtARatioOf1EveryControlHasItsLayoutsFontAgain) {
    std::vector<std::pair<QWidget*, QFont>> layoutFonts;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        layoutFonts.push_back({widget, toolkit::layoutFont(widget)});
    }
    toolkit::fitFontsToPixelRatio(form.get(), 2);
    if (wineCase()) {
        EXPECT_EQ(QFontInfo(form->ListView1->font()).family(), QStringLiteral("Tahoma"));
    }
    toolkit::fitFontsToPixelRatio(form.get(), 1.5);
    toolkit::fitFontsToPixelRatio(form.get(), 1);
    for (const auto& [widget, font] : layoutFonts) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->font(), font);
    }
    EXPECT_EQ(form->ListView1->font().family(), QStringLiteral("MS Sans Serif"));
}

// A grab of each text as the screen shows it, in device pixels, against the same control drawn
// at a ratio of 1: the glyphs' height grows with the ratio. A bitmap face would keep its 1x
// glyphs and only spread them out.
TEST_F(FontFitTest, TheGlyphsOnScreenGrowWithThePixelRatio) {
    form->Panel1->show();
    QApplication::processEvents();
    for (const Fit& fit : Fits(*form)) {
        SCOPED_TRACE(fit.what.toStdString());
        const QImage onScreen = fit.drawer->grab(fit.area).toImage();
        QImage atOne(fit.area.size(), QImage::Format_RGB32);
        atOne.setDevicePixelRatio(1);
        fit.drawer->render(&atOne, QPoint(), QRegion(fit.area));
        const int shown = inkHeight(onScreen);
        const int unscaled = inkHeight(atOne);
        std::cout << fit.what.toStdString() << ": glyphs " << shown << " px high at " << ratio_
                  << ", " << unscaled << " px at 1\n";
        ASSERT_GT(unscaled, 0);
        const double expected = ratio_ * unscaled;
        EXPECT_LE(std::abs(shown - expected), std::max(2.0, 0.15 * expected));
    }
}

} // namespace
} // namespace rarizoz::Unit1
