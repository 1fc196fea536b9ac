#include "platform/toolkit/title_bar_frame.hpp"

#include "platform/toolkit/forms.hpp"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace rarizoz::toolkit {

namespace {

constexpr int kButtonSize = 22;
constexpr int kButtonGap = 3;

enum class Glyph { Minimize, Close };

// A title bar button as the desktop's own title bars draw them: a bare glyph, a light square
// under the pointer and while pressed.
class TitleButton : public QAbstractButton {
public:
    TitleButton(QWidget* parent, Glyph glyph, const QString& name)
        : QAbstractButton(parent), glyph_(glyph) {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(kButtonSize, kButtonSize);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(name);
        setToolTip(name);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        if (isDown() || underMouse()) {
            painter.fillRect(rect(),
                             palette().color(isDown() ? QPalette::Mid : QPalette::Midlight));
        }
        QPen pen(palette().color(window()->isActiveWindow() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
        pen.setWidth(2);
        painter.setPen(pen);
        const QRectF glyph = QRectF(rect()).adjusted(7, 7, -7, -7);
        if (glyph_ == Glyph::Minimize) {
            painter.drawLine(QPointF(glyph.left(), glyph.bottom()),
                             QPointF(glyph.right(), glyph.bottom()));
        } else {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawLine(glyph.topLeft(), glyph.bottomRight());
            painter.drawLine(glyph.bottomLeft(), glyph.topRight());
        }
    }

private:
    Glyph glyph_;
};

} // namespace

bool formsDrawTheirTitleBar(const QString& platformName) {
    return platformName.startsWith(QLatin1String("wayland"));
}

TitleBarFrame::TitleBarFrame(TForm* form)
    : QWidget(form->parentWidget(), Qt::Window | Qt::FramelessWindowHint |
                                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      form_(form) {
    setObjectName(form->objectName() + QStringLiteral("Frame"));
    setWindowTitle(form->windowTitle());
    setWindowIcon(form->windowIcon());
    const Qt::WindowFlags asked = form->windowFlags();
    if (asked.testFlag(Qt::WindowMinimizeButtonHint)) {
        minimize_ = new TitleButton(this, Glyph::Minimize, QStringLiteral("Minimieren"));
        connect(minimize_, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    }
    if (asked.testFlag(Qt::WindowCloseButtonHint)) {
        close_ = new TitleButton(this, Glyph::Close, QStringLiteral("Schließen"));
        connect(close_, &QAbstractButton::clicked, this, [this] {
            if (form_) {
                form_->Close();
            }
        });
    }

    // The focus the form's layout gave stays where it was once the form is a child here.
    QWidget* focus = form->focusWidget();
    form->setParent(this, Qt::Widget);
    // A child draws its background only when asked; as a window the form always did.
    form->setAutoFillBackground(true);
    form->move(kBorder, kBorder + kTitleBarHeight);
    setFixedSize(form->width() + 2 * kBorder, form->height() + kTitleBarHeight + 2 * kBorder);
    placeButtons();
    if (focus != nullptr) {
        focus->setFocus();
    }
    form->installEventFilter(this);
    form->frame_ = this;
}

TitleBarFrame::~TitleBarFrame() {
    // Deleted while the form is still in it (by its owner): the form goes with it, and must
    // not try to delete this frame in turn.
    if (form_ && form_->parentWidget() == this) {
        form_->removeEventFilter(this);
        form_->frame_ = nullptr;
    }
}

QRect TitleBarFrame::titleBar() const {
    return {kBorder, kBorder, width() - 2 * kBorder, kTitleBarHeight};
}

void TitleBarFrame::placeButtons() {
    const QRect bar = titleBar();
    int right = bar.right() - kButtonGap;
    for (QAbstractButton* button : {close_, minimize_}) {
        if (button != nullptr) {
            button->move(right - kButtonSize + 1, bar.top() + (bar.height() - kButtonSize) / 2);
            right -= kButtonSize + kButtonGap;
        }
    }
}

bool TitleBarFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && event->type() == QEvent::WindowTitleChange) {
        setWindowTitle(form_->windowTitle());
        update(titleBar());
    } else if (watched == form_ && event->type() == QEvent::WindowIconChange) {
        setWindowIcon(form_->windowIcon());
    }
    return QWidget::eventFilter(watched, event);
}

void TitleBarFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        update(titleBar());
    }
    QWidget::changeEvent(event);
}

void TitleBarFrame::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const QRect bar = titleBar();
    painter.fillRect(bar, palette().color(QPalette::Window));
    int textRight = bar.right();
    for (const QAbstractButton* button : {minimize_, close_}) {
        if (button != nullptr) {
            textRight = std::min(textRight, button->x() - kButtonGap);
        }
    }
    const QRect text(bar.left() + kButtonGap, bar.top(), textRight - bar.left() - kButtonGap,
                     bar.height());
    painter.setPen(palette().color(isActiveWindow() ? QPalette::Active : QPalette::Disabled,
                                   QPalette::WindowText));
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, text.width()));
}

void TitleBarFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && titleBar().contains(event->position().toPoint()) &&
        windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TitleBarFrame::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (form_) {
        form_->Close();
    }
}

} // namespace rarizoz::toolkit
