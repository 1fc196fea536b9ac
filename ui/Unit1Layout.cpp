// The window's layout: every control with its place, text, font and tab order.
#include "ui/Unit1.hpp"

#include <QFont>
#include <QPalette>

namespace rarizoz::Unit1 {

namespace {

QFont pixelFont(const char* family, int pixelSize, bool bold = false) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

TForm1::TForm1(QWidget* Owner) : toolkit::TForm(Owner) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("VIR / UVE Rarizoz"));
    // A single fixed border: minimise and close, no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(409, 261);
    Position = toolkit::TPosition::poScreenCenter;
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setFont(pixelFont("Tahoma", 11));

    // Creation order is stacking order: a later control lies in front of an earlier one.
    Label1 = new QLabel(QStringLiteral("Vendor ID"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(2, 176);
    Label1->adjustSize();

    Label2 = new QLabel(QStringLiteral("Product ID"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(129, 176);
    Label2->adjustSize();

    GroupBox1 = new QGroupBox(QStringLiteral("Vorhandene Geräte"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 0, 409, 172);
    GroupBox1->setFocusPolicy(Qt::NoFocus);

    ListView1 = new toolkit::TListView(GroupBox1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(2, 15, 405, 155);
    ListView1->setFont(pixelFont("MS Sans Serif", 11, true));
    ListView1->AddColumn(QStringLiteral("Gerät NR."), 100);
    ListView1->AddColumn(QStringLiteral("Serien Nummer"), 100);
    ListView1->AddColumn(QStringLiteral("Gerätebeschreibung"), 200);
    // Screen readers name the list after its panel.
    ListView1->setAccessibleName(GroupBox1->title());
    ListView1->OnClick = toolkit::bind(this, &TForm1::ListView1Click);
    ListView1->onKeyboardMove = toolkit::bind(this, &TForm1::listView1KeyboardMove);

    Panel1 = new toolkit::TPanel(QStringLiteral("Bitte warten..."), GroupBox1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(112, 66, 185, 41);
    Panel1->setFont(pixelFont("Tahoma", 21));
    QPalette red = Panel1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Panel1->setPalette(red);
    Panel1->hide();

    vid = new QLineEdit(this);
    vid->setObjectName(QStringLiteral("vid"));
    vid->setGeometry(2, 192, 121, 21);

    pid = new QLineEdit(this);
    pid->setObjectName(QStringLiteral("pid"));
    pid->setGeometry(129, 192, 121, 21);

    // Screen readers name each box after its label and tell what labels it.
    Label1->setBuddy(vid);
    Label2->setBuddy(pid);

    Button1 = new toolkit::TButton(QStringLiteral("Ändern in FTDI\r\nVID / PID"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(2, 219, 121, 40);
    Button1->OnClick = toolkit::bind(this, &TForm1::Button1Click);

    Button2 = new toolkit::TButton(QStringLiteral("Beenden"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(307, 219, 100, 40);
    Button2->OnClick = toolkit::bind(this, &TForm1::Button2Click);

    Button3 = new toolkit::TButton(QStringLiteral("Aktualisieren"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(332, 176, 75, 25);
    Button3->OnClick = toolkit::bind(this, &TForm1::Button3Click);

    setTabOrder(ListView1, vid);
    setTabOrder(vid, pid);
    setTabOrder(pid, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    ListView1->setFocus();

    OnCreate = toolkit::bind(this, &TForm1::FormCreate);
}

} // namespace rarizoz::Unit1
