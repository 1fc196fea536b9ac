// Modal message dialogs with the German captions and button texts the program shows.
#pragma once

#include <QDialog>
#include <QFlags>
#include <QString>

namespace rarizoz::toolkit {

// Error: caption "Fehler" and the error icon. Information: "Informationen" and the
// information icon. Custom: the application's Title as caption and no icon.
enum TMsgDlgType { mtError, mtInformation, mtCustom };

// Buttons appear in this order whatever order the set was written in.
enum TMsgDlgBtn { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4 };
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)

// mrNone: the dialog was dismissed without an answer (Escape, the close box).
enum TModalResult { mrNone = 0, mrOk = 1, mrYes = 6, mrNo = 7 };

// The caption and the button label the dialogs use.
QString messageDlgCaption(TMsgDlgType dlgType);
QString messageDlgButtonText(TMsgDlgBtn button);

// Shows the message modally and returns when the user has closed it. The first of "&Ja"
// and "OK" is the default button. HelpCtx is accepted for the callers' sake; there is no
// help system.
TModalResult MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        int HelpCtx = 0);

// The dialog MessageDlg shows. Its children are named "Image" (absent for mtCustom),
// "Message", and "Yes", "No", "OK" for the buttons.
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    TMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

    TMsgDlgType DlgType() const { return type_; }
    // The text as the caller gave it; the label shows it with CR LF as line breaks.
    QString Message() const { return message_; }

private:
    TMsgDlgType type_;
    QString message_;
};

} // namespace rarizoz::toolkit

Q_DECLARE_OPERATORS_FOR_FLAGS(rarizoz::toolkit::TMsgDlgButtons)
