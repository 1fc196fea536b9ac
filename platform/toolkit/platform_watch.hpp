// Qt's word on its platform, taken while the application object is made.
#pragma once

#include "platform/toolkit/gui_platform.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace rarizoz::toolkit {

// Listens to Qt's messages while it lives, which is while the application object is made.
// Qt's word that no platform started goes to `onNone`, which must end the process; every
// other message is held and goes on to the handler before, in order, when the watch ends.
// What the display libraries write to standard error meanwhile (libxcb an X server's refusal,
// libwayland a missing runtime directory) is held too: when no platform starts, the
// program's own line says it instead.
class PlatformWatch {
public:
    PlatformWatch(QStringList arguments, std::function<void(const NoPlatform&)> onNone);
    ~PlatformWatch();
    PlatformWatch(const PlatformWatch&) = delete;
    PlatformWatch& operator=(const PlatformWatch&) = delete;

private:
    struct Held {
        QtMsgType type;
        QByteArray file;
        int line;
        QByteArray function;
        QByteArray category;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    void passOn(const Held& message) const;
    // Standard error as it was, and what was written to it meanwhile unless `keep` is false.
    void restoreStandardError(bool keep);
    void passOnHeld();

    QStringList arguments_;
    std::function<void(const NoPlatform&)> onNone_;
    QtMessageHandler before_ = nullptr;
    int standardError_ = -1; // the original, while standard error goes to captured_
    int captured_ = -1;
    std::vector<QtPlatformReport> reports_;
    std::vector<Held> held_;
};

} // namespace rarizoz::toolkit
