#include "platform/toolkit/platform_watch.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace rarizoz::toolkit {

namespace {

// Qt's message handler is a plain function: it finds the watch here. Qt's threads may log
// while the watch comes and goes.
std::mutex watchMutex;
PlatformWatch* watching = nullptr;

void writeAll(int fd, const char* bytes, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, static_cast<std::size_t>(size));
        if (written <= 0) {
            return;
        }
        bytes += written;
        size -= written;
    }
}

} // namespace

PlatformWatch::PlatformWatch(QStringList arguments, std::function<void(const NoPlatform&)> onNone)
    : arguments_(std::move(arguments)), onNone_(std::move(onNone)) {
    std::fflush(stderr);
    captured_ = ::memfd_create("rarizoz-platform-stderr", MFD_CLOEXEC);
    standardError_ = captured_ >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (standardError_ < 0 || ::dup2(captured_, STDERR_FILENO) < 0) {
        restoreStandardError(true);
    }
    const std::lock_guard lock(watchMutex);
    watching = this;
    before_ = qInstallMessageHandler(&PlatformWatch::handle);
}

PlatformWatch::~PlatformWatch() {
    {
        const std::lock_guard lock(watchMutex);
        qInstallMessageHandler(before_);
        watching = nullptr;
    }
    restoreStandardError(true);
    passOnHeld();
}

void PlatformWatch::restoreStandardError(bool keep) {
    std::fflush(stderr);
    if (standardError_ >= 0) {
        ::dup2(standardError_, STDERR_FILENO);
        ::close(standardError_);
        standardError_ = -1;
        if (keep && ::lseek(captured_, 0, SEEK_SET) == 0) {
            char buffer[4096];
            ssize_t length = 0;
            while ((length = ::read(captured_, buffer, sizeof buffer)) > 0) {
                writeAll(STDERR_FILENO, buffer, length);
            }
        }
    }
    if (captured_ >= 0) {
        ::close(captured_);
        captured_ = -1;
    }
}

void PlatformWatch::passOnHeld() {
    for (const Held& message : std::exchange(held_, {})) {
        passOn(message);
    }
}

void PlatformWatch::passOn(const Held& message) const {
    const QMessageLogContext context(
        message.file.isEmpty() ? nullptr : message.file.constData(), message.line,
        message.function.isEmpty() ? nullptr : message.function.constData(),
        message.category.isEmpty() ? nullptr : message.category.constData());
    if (before_ != nullptr) {
        before_(message.type, context, message.text);
    } else {
        qt_message_output(message.type, context, message.text);
    }
}

void PlatformWatch::handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::unique_lock lock(watchMutex);
    PlatformWatch* watch = watching;
    if (watch == nullptr) {
        return;
    }
    Held message{type,
                 QByteArray(context.file),
                 context.line,
                 QByteArray(context.function),
                 QByteArray(context.category),
                 text};
    if (type == QtFatalMsg) {
        const bool noPlatform = isNoPlatformMessage(text);
        // Without a platform the libraries' own lines say what the program's line says.
        watch->restoreStandardError(!noPlatform);
        if (noPlatform) {
            watch->onNone_(explainNoPlatform(watch->arguments_, watch->reports_, text));
        }
        // Any other fatal message ends the process as Qt means it to, after what came before.
        watch->passOnHeld();
        watch->passOn(message);
        return;
    }
    if (message.category == "qt.qpa.plugin") {
        if (const std::optional<QtPlatformReport> report = platformReportOf(text)) {
            watch->reports_.push_back(*report);
        }
    }
    watch->held_.push_back(std::move(message));
}

} // namespace rarizoz::toolkit
