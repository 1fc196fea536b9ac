#include "platform/toolkit/dialogs.hpp"

#include "platform/toolkit/application.hpp"
#include "platform/toolkit/text.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <array>

namespace rarizoz::toolkit {

namespace {

constexpr int kIconSize = 32;

struct ButtonInfo {
    TMsgDlgBtn button;
    const char* name;
    TModalResult result;
};

constexpr std::array<ButtonInfo, 3> kButtons{{
    {mbYes, "Yes", mrYes},
    {mbNo, "No", mrNo},
    {mbOK, "OK", mrOk},
}};

} // namespace

QString messageDlgCaption(TMsgDlgType dlgType) {
    switch (dlgType) {
    case mtError:
        return QStringLiteral("Fehler");
    case mtInformation:
        return QStringLiteral("Informationen");
    case mtCustom:
        break;
    }
    return Application != nullptr ? Application->Title : QString();
}

QString messageDlgButtonText(TMsgDlgBtn button) {
    switch (button) {
    case mbYes:
        return QStringLiteral("&Ja");
    case mbNo:
        return QStringLiteral("&Nein");
    case mbOK:
        break;
    }
    return QStringLiteral("OK");
}

TMessageForm::TMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      type_(DlgType), message_(Msg) {
    setWindowTitle(messageDlgCaption(DlgType));
    setModal(true);

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setHorizontalSpacing(12);

    if (DlgType != mtCustom) {
        const QStyle::StandardPixmap icon =
            DlgType == mtError ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(kIconSize, kIconSize));
        image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        grid->addWidget(image, 0, 0);
    }

    auto* message = new QLabel(this);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    message->setText(displayText(Msg));
    message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(message, 0, 1);

    auto* row = new QHBoxLayout();
    row->addStretch();
    QPushButton* preferred = nullptr;
    for (const ButtonInfo& info : kButtons) {
        if (!Buttons.testFlag(info.button)) {
            continue;
        }
        auto* button = new QPushButton(messageDlgButtonText(info.button), this);
        button->setObjectName(QString::fromLatin1(info.name));
        const int result = info.result;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        if (preferred == nullptr && (info.button == mbYes || info.button == mbOK)) {
            preferred = button;
        }
        row->addWidget(button);
    }
    row->addStretch();
    grid->addLayout(row, 1, 0, 1, 2);

    if (preferred != nullptr) {
        preferred->setDefault(true);
        preferred->setFocus();
    }
}

TModalResult MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        int /*HelpCtx*/) {
    TMessageForm form(Msg, DlgType, Buttons);
    form.adjustSize();
    if (const QScreen* where = form.screen(); where != nullptr) {
        form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(),
                                             where->availableGeometry()));
    }
    // Escape and the close box reject the dialog, which gives mrNone.
    return static_cast<TModalResult>(form.exec());
}

} // namespace rarizoz::toolkit
