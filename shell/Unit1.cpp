// The main window: controls at their designer places, the first show, failures into the status
// field.
#include "shell/Unit1.h"

#include "fetch/Fetch.h"
#include "fetch/StatusTexts.h"
#include "link/RouterLink.h"
#include "link/SshHostKey.h"
#include "platform/Cp932.h"
#include "platform/Desktop.h"
#include "platform/Failure.h"
#include "platform/FileReason.h"
#include "platform/Guard.h"
#include "platform/WaitTimer.h"
#include "shell/AutoSwitch.h"
#include "shell/HostKeyQuestion.h"
#include "shell/NumberField.h"
#include "shell/SettingsNotice.h"
#include "shell/SettingsTexts.h"
#include "trace/Unit2.h"
#include "trace/WindowFont.h"

#include "Version.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <algorithm>

namespace {
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// A one-line field never holds a line break: whatever the user types, pastes or drops loses its
// line breaks, so an address copied with its line end is the address, and a password is sent
// and saved as it was meant.
class OneLine : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        if (std::none_of(input.cbegin(), input.cend(), isLineBreak))
            return Acceptable;
        QString kept;
        int keptPos = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (i == pos)
                keptPos = int(kept.size());
            if (!isLineBreak(input[i]))
                kept += input[i];
        }
        if (pos >= input.size())
            keptPos = int(kept.size());
        input = kept;
        pos = keptPos;
        return Acceptable;
    }
};

QLineEdit* oneLineField(QLineEdit* field)
{
    field->setValidator(new OneLine(field));
    return field;
}
} // namespace

TForm1::TForm1(const QStringList& parameters, const SettingsFile& settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window), parameters_(parameters), settingsFile_(settingsFile)
{
    createControls();
    fetch_ = std::make_unique<Fetch>(*this, log_, trace_, *ClientSocket1, *Timer1);
    bindHandlers();
    guarded([this] { FormCreate(); });
    // A window of its own, not a child: the window system treats it as any other top-level
    // window (its own taskbar entry, never kept above the main window).
    Form2 = std::make_unique<TForm2>(trace_);
}

TForm1::~TForm1() = default;

QLabel* TForm1::makeLabel(const char* name, const QString& text, int left, int top)
{
    auto* label = named(new QLabel(text, this), name);
    label->move(left, top);
    label->adjustSize();
    return label;
}

void TForm1::createControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(293, 217);
    setFont(windowFont());

    ClientSocket1 = named(new RouterLink(this), "ClientSocket1");
    Button1 = named(new QPushButton(QStringLiteral("実行"), this), "Button1");
    Button1->setGeometry(8, 184, 75, 25);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    // Enter presses the button while it has the focus, as a focused push button does on Windows;
    // it is still no default button for the rest of the window.
    Button1->installEventFilter(this);
    Label1 = makeLabel("Label1", QStringLiteral("Password"), 16, 80);
    MaskEdit1 = oneLineField(named(new QLineEdit(this), "MaskEdit1"));
    MaskEdit1->setGeometry(80, 72, 121, 20);
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    Edit1 = oneLineField(named(new QLineEdit(this), "Edit1"));
    Edit1->setGeometry(80, 48, 121, 20);
    Label2 = makeLabel("Label2", QStringLiteral("IPアドレス"), 16, 56);
    Label3 = makeLabel("Label3", QStringLiteral("YAMAHA RTA50i のログを取得し,"), 16, 8);
    Label4 =
        makeLabel("Label4", QStringLiteral("Kelmora.txt に差分を追加書き込みします。"), 16, 24);
    Label5 = makeLabel("Label5", QStringLiteral("(C) 2026 Varnok Project"), 96, 184);
    CheckBox1 = named(new QCheckBox(QStringLiteral("保存する"), this), "CheckBox1");
    CheckBox1->setGeometry(216, 72, 73, 17);
    // The program has no web address of its own; the line credits the toolkit it runs on.
    Label6 = makeLabel("Label6", QStringLiteral("Qt %1 を使用しています").arg(qVersion()), 96, 200);
    Edit2 = oneLineField(named(new QLineEdit(this), "Edit2"));
    Edit2->setGeometry(80, 152, 169, 20);
    // The field shows the start of a long text; its tooltip shows all of it, whoever wrote it.
    connect(Edit2, &QLineEdit::textChanged, Edit2, &QWidget::setToolTip);
    Label8 = makeLabel("Label8", QStringLiteral("状態"), 16, 160);
    Timer1 = named(new WaitTimer(this), "Timer1");
    Label7 = makeLabel("Label7", QStringLiteral("受信開始待ち時間[ms]"), 16, 104);
    SpinEdit1 = named(new NumberField(this), "SpinEdit1");
    SpinEdit1->setGeometry(136, 96, 65, 21);
    Label9 = makeLabel("Label9", QStringLiteral("受信間隔待ち時間[ms]"), 16, 128);
    SpinEdit2 = named(new NumberField(this), "SpinEdit2");
    SpinEdit2->setGeometry(136, 120, 65, 21);
    // A wait of 0 never expires and a negative one lasts weeks: the fields take neither.
    SpinEdit1->setRange(shortestWait, longestWait);
    SpinEdit2->setRange(shortestWait, longestWait);
    SpinEdit1->setRangeText(QString::fromUtf8(Texts::timeOut1OutOfRange));
    SpinEdit2->setRangeText(QString::fromUtf8(Texts::timeOut2OutOfRange));
    Label10 = makeLabel("Label10", QStringLiteral("自動実行中"), 224, 8);
    QPalette red = Label10->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label10->setPalette(red);
    Label10->hide();
    nameFieldsForScreenReaders();
}

void TForm1::nameFieldsForScreenReaders()
{
    // Screen readers name each field after its caption.
    Label2->setBuddy(Edit1);
    Label1->setBuddy(MaskEdit1);
    Label7->setBuddy(SpinEdit1);
    Label9->setBuddy(SpinEdit2);
    Label8->setBuddy(Edit2);
    Edit1->setAccessibleName(Label2->text());
    MaskEdit1->setAccessibleName(Label1->text());
    CheckBox1->setAccessibleName(CheckBox1->text());
    SpinEdit1->setAccessibleName(Label7->text());
    SpinEdit2->setAccessibleName(Label9->text());
    Edit2->setAccessibleName(Label8->text());
    Button1->setAccessibleName(Button1->text());

    // Tab order: Button1, Edit1, MaskEdit1, CheckBox1, SpinEdit1, SpinEdit2, Edit2.
    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, MaskEdit1);
    setTabOrder(MaskEdit1, CheckBox1);
    setTabOrder(CheckBox1, SpinEdit1);
    setTabOrder(SpinEdit1, SpinEdit2);
    setTabOrder(SpinEdit2, Edit2);
    Button1->setFocus();
}

// The fetch binds the link and the wait to itself; the window has the button, and the file its
// link checks host keys against.
void TForm1::bindHandlers()
{
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    // An ssh:// address is longer than the field: its tooltip shows all of it.
    connect(Edit1, &QLineEdit::textChanged, Edit1, &QWidget::setToolTip);
    // Whatever the user types is an address given, the default's own text included.
    connect(Edit1, &QLineEdit::textEdited, this, [this] { addressTyped_ = true; });
    // An ssh:// address: its host keys live beside the settings.
    ClientSocket1->ssh().setKnownHostsFile(
        fileBesideSettings(settingsFile_, QStringLiteral("known_hosts")));
}

HostKeyAnswer TForm1::askHostKey(const HostKeyQuestion& question)
{
    // Only a user at the window can vouch for a new key; the outcome line tells of a changed one.
    if (AutoMode == 1)
        return HostKeyAnswer::NotAsked;
    return askAboutHostKey(this, question);
}

void TForm1::Button1Click()
{
    // A named file that gave no address leaves the default in the field: that is no router the
    // user chose, and 192.168.0.1 may well be someone else's.
    if (addressNeverGiven()) {
        const QString text = QString::fromUtf8(Texts::addressNotGiven);
        StatusText(text);
        trace_.TraceLine(Cp932::fromUnicode(text));
        return;
    }
    beginRun(address());
    fetch_->start();
    // A wait that cannot expire ends the run at once, with nothing else to say so.
    runMayHaveEnded();
}

void TForm1::FormCreate()
{
    AutoMode = 0;
    FirstShow = 1;
    QString title = QStringLiteral("Varnok Ver. ") + QLatin1String(programVersion);
    // Two windows on two routers' files are told apart by the folder of each file.
    if (const QString folder = namedSettingsFolder(settingsFile_); !folder.isEmpty())
        title += QStringLiteral(" - ") + folder;
    setWindowTitle(title);
    setFailureDisplay([this](const Failure& failure) { ApplicationException(failure); });
    // The trace's first lines name the file in use; what went wrong with it follows them.
    for (const QByteArray& line : settingsTraceLines(settingsFile_))
        trace_.TraceLine(line);
    settingsLoad_ = LoadSettings(*this, settingsFile_);
    defaultAddress_ = address();
    if (settingsLoad_.failure)
        failSettings(*settingsLoad_.failure);
}

bool TForm1::addressNeverGiven() const
{
    return settingsLoad_.addressOnlyDefault && !addressTyped_ && address() == defaultAddress_;
}

void TForm1::failSettings(const SettingsFailure& failure)
{
    settingsFailure_ = {withJapaneseReason(failure.text), failure.exitStatus};
    StatusText(settingsFailure_->text);
    trace_.TraceLine(Cp932::fromUnicode(settingsFailure_->text));
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    guarded([this] { FormShow(); });
}

void TForm1::FormShow()
{
    if (FirstShow != 1)
        return;
    FirstShow = 0;
    if (DebugMode != 0) {
        Form2->show();
        // Made after the main window, the trace window lies above it in the window system's
        // stack, and without a window manager nothing restacks them: the main window, which
        // is mapped next, is put back on top.
        raise();
    }
    if (hasAutoSwitch(parameters_))
        AutoMode = 1;
    if (AutoMode == 1) {
        Label10->show();
        if (!settingsFailure_) {
            if (const std::optional<SettingsFailure> failure =
                    unattendedSettingsFailure(settingsFile_, settingsLoad_))
                failSettings(*failure);
        }
        // Unattended, a settings file that failed the run ends it at once, before anything is
        // dialled: nobody is there to read the status field.
        if (settingsFailure_) {
            beginRun(QString()); // nothing was dialled
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return;
        }
        Button1Click();
    } else if (settingsLoad_.failure && settingsFailure_) {
        // The status field has room for the start of the text only.
        QMetaObject::invokeMethod(
            this, [this] { showSettingsNotice(this, settingsFailure_->text); },
            Qt::QueuedConnection);
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    guarded([this] { FormClose(); });
    event->accept();
    Form2->hide();
    emit closed();
}

void TForm1::FormClose()
{
    saveSettingsAtClose();
    // A run still open ends with the window: its outcome follows the settings, so that it has
    // the run's exit status.
    if (runOpen_)
        finishRun();
}

void TForm1::saveSettingsAtClose()
{
    // A named file that failed the run is left as it is: what could not be read is not replaced
    // by the defaults, and an unattended run that found no usable file makes none.
    if (settingsFailure_)
        return;
    // The close goes ahead either way; a file that cannot be written is said, not swallowed: in
    // the status field, in the trace and so in an unattended run's outcome line.
    QStringList notes;
    const std::optional<QString> failure = SaveSettings(*this, settingsFile_, &notes);
    // What the file could not keep of itself (its owner, its group), as the log's merge says it.
    for (const QString& note : notes)
        trace_.TraceLine(Cp932::fromUnicode(note));
    if (failure) {
        const QString text = withJapaneseReason(*failure);
        if (settingsFile_.named)
            return failSettings({text, exitSettingsNotWritten});
        StatusText(text);
        trace_.TraceLine(Cp932::fromUnicode(text));
    }
}

void TForm1::ApplicationException(const Failure& failure)
{
    // A failure may end the run; its words are in place once this handler is over.
    runMayHaveEnded();
    // Only the connection's failure notification has words of its own for these two numbers; a
    // call refused at once shows its message, whatever its number.
    if (failure.origin() == Failure::Origin::SocketNotification) {
        if (failure.errorCode() == wsaConnectionRefused)
            return showStatus(QString::fromUtf8(Texts::telnetInUse));
        if (failure.errorCode() == wsaTimedOut)
            return showStatus(QString::fromUtf8(Texts::telnetNotAnswering));
    }
    // A message of its own carries a reason, often longer than the field: the trace keeps it
    // whole too, and the common file-system reasons say in Japanese what the system says.
    const QString text = withJapaneseReason(failure.message());
    showStatus(text);
    trace_.TraceLine(Cp932::fromUnicode(text));
    // A failure of the creation comes before the trace window exists.
    if (Form2)
        Form2->repaintNow();
}

void TForm1::StatusText(const QString& text, bool repaintNow)
{
    // The same text again ("ログ受信中" at every piece of a long log) is already on the screen;
    // painting it once more would only cost time.
    const bool changed = statusText() != text;
    showStatus(text);
    if (repaintNow && changed)
        repaint();
}

QString TForm1::statusText() const
{
    return Edit2->text();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Button1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // One press is one fetch: a held key does not start the next one when the button
            // comes back.
            if (!key->isAutoRepeat())
                Button1->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showStatus(const QString& text)
{
    Edit2->setText(text);
    // A text wider than the field shows its start, where it says what happened.
    Edit2->setCursorPosition(0);
    // The status field is where the program speaks; tell a screen reader it has something new.
    Edit2->setAccessibleDescription(text);
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(Edit2, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
        QAccessibleEvent alert(Edit2, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void TForm1::setStatusText(const QString& text, bool repaintNow)
{
    StatusText(text, repaintNow);
}

void TForm1::setStartButtonEnabled(bool enabled)
{
    // Disabling the focused button would hand the focus on to "IPアドレス" with the whole address
    // selected, where a stray key replaces it. The window itself keeps the focus instead, where
    // keys do nothing, and gives it back to the button when the fetch is over, unless the user
    // has moved it meanwhile.
    if (!enabled && focusWidget() == Button1) {
        setFocus(Qt::OtherFocusReason);
        focusParked_ = true;
    }
    Button1->setEnabled(enabled);
    if (enabled)
        runMayHaveEnded();
    if (enabled && focusParked_) {
        focusParked_ = false;
        if (focusWidget() == this || focusWidget() == nullptr)
            Button1->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::repaintTrace()
{
    Form2->repaintNow();
}

QString TForm1::address() const
{
    return Edit1->text();
}
QString TForm1::password() const
{
    return MaskEdit1->text();
}
qint32 TForm1::timeOut1() const
{
    return SpinEdit1->value();
}
qint32 TForm1::timeOut2() const
{
    return SpinEdit2->value();
}

void TForm1::closeMainWindow()
{
    close();
}

void TForm1::setAddress(const QString& address)
{
    Edit1->setText(address);
    Edit1->setCursorPosition(0);
}
bool TForm1::savePassword() const
{
    return CheckBox1->isChecked();
}
void TForm1::setSavePassword(bool save)
{
    CheckBox1->setChecked(save);
}
void TForm1::setPassword(const QString& password)
{
    MaskEdit1->setText(password);
}
void TForm1::setTimeOut1(qint32 ms)
{
    SpinEdit1->setValue(ms);
}
void TForm1::setTimeOut2(qint32 ms)
{
    SpinEdit2->setValue(ms);
}
