// The baseline of the start-up figures: a plain Qt window with the tool's controls, places,
// sizes, fonts and texts, and nothing behind them (no device access, no notifier).
#include "platform/toolkit/fonts.hpp"

#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>

namespace {

QFont pixelFont(const char* family, int pixelSize, bool bold = false) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    rarizoz::toolkit::loadLayoutFonts();
    QWidget window;
    window.setWindowTitle(QStringLiteral("VIR / UVE Rarizoz baseline"));
    window.setFixedSize(409, 261);
    window.setFont(pixelFont("Tahoma", 11));
    (new QLabel(QStringLiteral("Vendor ID"), &window))->move(2, 176);
    (new QLabel(QStringLiteral("Product ID"), &window))->move(129, 176);
    auto* group = new QGroupBox(QStringLiteral("Vorhandene Geräte"), &window);
    group->setGeometry(0, 0, 409, 172);
    auto* list = new QTreeView(group);
    list->setGeometry(2, 15, 405, 155);
    list->setFont(pixelFont("MS Sans Serif", 11, true));
    auto* model = new QStandardItemModel(0, 3, list);
    model->setHorizontalHeaderLabels({QStringLiteral("Gerät NR."), QStringLiteral("Serien Nummer"),
                                      QStringLiteral("Gerätebeschreibung")});
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->header()->resizeSection(0, 100);
    list->header()->resizeSection(1, 100);
    list->header()->resizeSection(2, 200);
    auto* panel = new QLabel(QStringLiteral("Bitte warten..."), group);
    panel->setGeometry(112, 66, 185, 41);
    panel->setFont(pixelFont("Tahoma", 21));
    panel->hide();
    (new QLineEdit(&window))->setGeometry(2, 192, 121, 21);
    (new QLineEdit(&window))->setGeometry(129, 192, 121, 21);
    (new QPushButton(QStringLiteral("Ändern in FTDI\nVID / PID"), &window))
        ->setGeometry(2, 219, 121, 40);
    (new QPushButton(QStringLiteral("Beenden"), &window))->setGeometry(307, 219, 100, 40);
    (new QPushButton(QStringLiteral("Aktualisieren"), &window))->setGeometry(332, 176, 75, 25);
    window.show();
    return application.exec();
}
