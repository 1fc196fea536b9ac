// The window's texts in the faces they really get: Wine's Tahoma and MS Sans Serif where they
// are installed, else the sans fallback. Every text must fit its control at the layout's pixel
// sizes either way.
//
// Fonts registered with Qt stay for the life of the process, so each case runs in a process of
// its own: RARIZOZ_LAYOUT_FONTS=wine loads the faces from fonts-wine's folder, =fallback loads
// from a folder without any.
#include "platform/toolkit/fonts.hpp"
#include "tests/unit/ui/form_fixture.hpp"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>

#include <cstdlib>
#include <iostream>
#include <string>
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
        makeForm();
    }

    static toolkit::LayoutFonts fonts_;
};

toolkit::LayoutFonts FontFitTest::fonts_;

// A text and the room its control gives it. A height of -1: the control grows with its font
// (a list's header and rows), so only the width is bounded by the layout.
struct Fit {
    QString what;
    QString text;
    QFont font;
    QSize room;
};

constexpr int kGrowsWithFont = -1;

QSize PushButtonRoom(QPushButton* Button) {
    QStyleOptionButton option;
    option.initFrom(Button);
    option.text = Button->text();
    return Button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, Button).size();
}

// The group box's title must lie inside the box and above the list that fills it.
QSize groupBoxTitleRoom(QGroupBox* box, int listTop) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = box->alignment();
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    return {box->width() - label.left(), listTop - label.top()};
}

std::vector<Fit> Fits(const TForm1& Form) {
    std::vector<Fit> fits;
    // A label is sized to its text, so its room is the space up to the next control.
    fits.push_back({"Label1",
                    Form.Label1->text(),
                    Form.Label1->font(),
                    {Form.Label2->x() - Form.Label1->x(), Form.vid->y() - Form.Label1->y()}});
    fits.push_back({"Label2",
                    Form.Label2->text(),
                    Form.Label2->font(),
                    {Form.Button3->x() - Form.Label2->x(), Form.pid->y() - Form.Label2->y()}});
    fits.push_back({"GroupBox1", Form.GroupBox1->title(), Form.GroupBox1->font(),
                    groupBoxTitleRoom(Form.GroupBox1, Form.ListView1->y())});
    for (QPushButton* button :
         {static_cast<QPushButton*>(Form.Button1), static_cast<QPushButton*>(Form.Button2),
          static_cast<QPushButton*>(Form.Button3)}) {
        fits.push_back(
            {button->objectName(), button->text(), button->font(), PushButtonRoom(button)});
    }
    fits.push_back(
        {"Panel1", Form.Panel1->text(), Form.Panel1->font(), Form.Panel1->contentsRect().size()});
    QHeaderView* header = Form.ListView1->header();
    const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QAbstractItemModel* model = Form.ListView1->model();
    for (int i = 0; i < model->columnCount(); ++i) {
        fits.push_back({QStringLiteral("ListView1 column %1").arg(i),
                        model->headerData(i, Qt::Horizontal).toString(),
                        header->font(),
                        {header->sectionSize(i) - 2 * headerMargin, kGrowsWithFont}});
    }
    // A row's caption, with two digits as from the tenth chip on.
    const QStyle* style = Form.ListView1->style();
    const int cellMargin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Form.ListView1) + 1;
    fits.push_back({"ListView1 row caption",
                    QStringLiteral("Gerät 10"),
                    Form.ListView1->font(),
                    {header->sectionSize(0) - 2 * cellMargin, kGrowsWithFont}});
    return fits;
}

TEST_F(FontFitTest, EachControlGetsTheLayoutFaceOrTheSansFallback) {
    const QStringList fallbacks = toolkit::layoutFontFallbacks();
    for (const Fit& fit : Fits(*form)) {
        SCOPED_TRACE(fit.what.toStdString());
        const QString resolved = QFontInfo(fit.font).family();
        std::cout << fit.what.toStdString() << ": \"" << fit.font.family().toStdString() << "\" "
                  << fit.font.pixelSize() << " px" << (fit.font.bold() ? " bold" : "")
                  << " resolves to \"" << resolved.toStdString() << "\"\n";
        if (wineCase()) {
            EXPECT_EQ(resolved, fit.font.family());
        } else {
            EXPECT_TRUE(fallbacks.contains(resolved)) << resolved.toStdString();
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

} // namespace
} // namespace rarizoz::Unit1
