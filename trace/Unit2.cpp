// The trace window: the trace model is the text; Memo1 shows it, appending only what is new.
#include "trace/Unit2.h"

#include "platform/Cp932.h"
#include "trace/FitToScreen.h"
#include "trace/WindowFont.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// How many of the bytes from `from` can be shown now without splitting a double-byte
// character or a CR LF pair that the next write may complete.
qsizetype showableEnd(const QByteArray& text, qsizetype from)
{
    qsizetype i = from;
    const qsizetype n = text.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(text[i]);
        if (Cp932::isLeadByte(b)) {
            if (i + 1 >= n)
                break;
            i += 2;
        } else if (b == '\r' && i + 1 >= n) {
            break;
        } else {
            ++i;
        }
    }
    return i;
}

// Where Memo1 starts for the last `keep` bytes of text: at the first line that starts within
// them, or else at the start of the line they begin in when that is not much further back, so
// that no double-byte character is cut; 0 when the text is no longer than that.
qsizetype tailStart(const QByteArray& text, qsizetype keep)
{
    if (text.size() <= keep)
        return 0;
    const qsizetype from = text.size() - keep;
    const qsizetype next = text.indexOf("\r\n", qMax(qsizetype(0), from - 2));
    if (next >= 0 && next + 2 < text.size())
        return next + 2;
    const qsizetype lastEnd = text.lastIndexOf("\r\n", from);
    const qsizetype lineStart = lastEnd < 0 ? 0 : lastEnd + 2;
    return from - lineStart <= keep ? lineStart : from;
}

// The field shows lines; every CR LF, lone CR or lone LF starts a new one.
QString forDisplay(const QByteArray& bytes)
{
    QString s = Cp932::toUnicode(bytes);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

} // namespace

TForm2::TForm2(Trace& trace, QWidget* parent) : QWidget(parent, Qt::Window), trace_(trace)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("DebugInfo"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(windowFont());
    resize(675, 222);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(fixedWindowFont());
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setUndoRedoEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);

    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (!writing_)
            takeUserEdit();
    });
    // The user edits the text as it is on the screen: it is brought up to date before any
    // input can change it.
    Memo1->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
    trace_.onChanged = [this] { scheduleSync(); };
}

TForm2::~TForm2()
{
    // The trace may outlive its window; nothing must call back into a window that is gone.
    trace_.onChanged = nullptr;
    writing_ = true;
}

void TForm2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitToScreen(this);
    syncView();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    // Every way the user changes the text: typing (pasting and cutting by key included), input
    // methods, the context menu's actions, dropping and pasting the selection with the middle
    // button.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        syncView();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
            syncView();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm2::scheduleSync()
{
    if (syncScheduled_ || !isVisible())
        return;
    syncScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { syncView(); }, Qt::QueuedConnection);
}

void TForm2::syncView()
{
    syncScheduled_ = false;
    if (!isVisible())
        return;
    const QByteArray& text = trace_.text();
    writing_ = true;
    if (seenResets_ != trace_.resets() || shown_ > text.size()) {
        seenResets_ = trace_.resets();
        showFromTail(false);
    } else {
        const qsizetype end = showableEnd(text, shown_);
        // Follow the end of the trace while the user looks at it; stay put while they have
        // scrolled up to read.
        QScrollBar* bar = Memo1->verticalScrollBar();
        const bool atEnd = bar->value() == bar->maximum();
        if (end - hidden_ > 2 * maxShown_) {
            // Starting over costs what is shown, once every maxShown_ bytes added.
            showFromTail(atEnd);
        } else if (end > shown_) {
            QTextCursor cursor(Memo1->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(forDisplay(text.mid(shown_, end - shown_)));
            shown_ = end;
            if (atEnd)
                bar->setValue(bar->maximum());
        }
    }
    writing_ = false;
}

void TForm2::showFromTail(bool followEnd)
{
    const QByteArray& text = trace_.text();
    hidden_ = tailStart(text, maxShown_);
    shown_ = showableEnd(text, hidden_);
    Memo1->setPlainText(forDisplay(text.mid(hidden_, shown_ - hidden_)));
    if (followEnd)
        Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TForm2::repaintNow()
{
    syncView();
    if (isVisible())
        repaint();
}

void TForm2::takeUserEdit()
{
    if (seenResets_ != trace_.resets()) {
        // The trace was cleared after Memo1 last caught up: the text edited is no longer the
        // trace. The trace stands, and Memo1 starts over from it.
        scheduleSync();
        return;
    }
    // Memo1 shows the trace up to shown_; what was written after that is not on the screen
    // yet and stays after the edited text.
    const QByteArray unshown = trace_.text().mid(shown_);
    QString shownText = Memo1->toPlainText();
    shownText.replace(u'\n', QStringLiteral("\r\n"));
    // What Memo1 leaves out at the front stays as it was.
    trace_.replaceByUser(trace_.text().left(hidden_) + Cp932::fromUnicode(shownText) + unshown);
    seenResets_ = trace_.resets();
    shown_ = trace_.text().size() - unshown.size();
    if (!unshown.isEmpty())
        scheduleSync();
}
