// The main window: controls at their designer places, the first show, failures into the status
// field.
#include "shell/Unit1.h"

#include "fetch/Fetch.h"
#include "logfile/MergeLog.h"
#include "platform/ClientSocket.h"
#include "platform/Desktop.h"
#include "platform/Guard.h"
#include "platform/NumberField.h"
#include "platform/WaitTimer.h"
#include "shell/AutoSwitch.h"
#include "trace/Unit2.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm1* Form1 = nullptr;

namespace {
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

TForm1::TForm1(const QStringList& parameters, const QString& settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window), parameters_(parameters), settingsFile_(settingsFile)
{
    createControls();
    fetch_ = std::make_unique<Fetch>(*this, trace_, *ClientSocket1, *Timer1);
    connect(Button1, &QPushButton::clicked, this,
            [this] { guarded([this] { fetch_->Button1Click(); }); });
    guarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // The trace window shows this window's trace: it goes with it.
    if (Form2 && &Form2->trace() == &trace_) {
        delete Form2;
        Form2 = nullptr;
    }
    if (Form1 == this)
        Form1 = nullptr;
}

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
    QFont font(uiFontFamily());
    font.setPixelSize(12);
    setFont(font);

    ClientSocket1 = named(new ClientSocket(this), "ClientSocket1");
    Button1 = named(new QPushButton(QStringLiteral("実行"), this), "Button1");
    Button1->setGeometry(8, 184, 75, 25);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    Label1 = makeLabel("Label1", QStringLiteral("Password"), 16, 80);
    MaskEdit1 = named(new QLineEdit(this), "MaskEdit1");
    MaskEdit1->setGeometry(80, 72, 121, 20);
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setGeometry(80, 48, 121, 20);
    Label2 = makeLabel("Label2", QStringLiteral("IPアドレス"), 16, 56);
    Label3 = makeLabel("Label3", QStringLiteral("YAMAHA RTA50i のログを取得し,"), 16, 8);
    Label4 =
        makeLabel("Label4", QStringLiteral("Kelmora.txt に差分を追加書き込みします。"), 16, 24);
    Label5 = makeLabel("Label5", QStringLiteral("(C) 2026 Varnok Project"), 96, 184);
    CheckBox1 = named(new QCheckBox(QStringLiteral("保存する"), this), "CheckBox1");
    CheckBox1->setGeometry(216, 72, 73, 17);
    Label6 = makeLabel("Label6", QStringLiteral("https://varnok.example.org/"), 96, 200);
    Edit2 = named(new QLineEdit(this), "Edit2");
    Edit2->setGeometry(80, 152, 169, 20);
    Label8 = makeLabel("Label8", QStringLiteral("状態"), 16, 160);
    Timer1 = named(new WaitTimer(this), "Timer1");
    Label7 = makeLabel("Label7", QStringLiteral("受信開始待ち時間[ms]"), 16, 104);
    SpinEdit1 = named(new NumberField(this), "SpinEdit1");
    SpinEdit1->setGeometry(136, 96, 65, 21);
    Label9 = makeLabel("Label9", QStringLiteral("受信間隔待ち時間[ms]"), 16, 128);
    SpinEdit2 = named(new NumberField(this), "SpinEdit2");
    SpinEdit2->setGeometry(136, 120, 65, 21);
    Label10 = makeLabel("Label10", QStringLiteral("自動実行中"), 224, 8);
    QPalette red = Label10->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label10->setPalette(red);
    Label10->hide();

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

void TForm1::FormCreate()
{
    AutoMode = 0;
    FirstShow = 1;
    setWindowTitle(QStringLiteral("Varnok Ver. 0.25"));
    setFailureDisplay([this](const QString& message) { ApplicationException(message); });
    LoadSettings(*this, settingsFile_.isEmpty() ? settingsPath() : settingsFile_);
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
    if (DebugMode != 0 && Form2)
        Form2->show();
    if (hasAutoSwitch(parameters_))
        AutoMode = 1;
    if (AutoMode == 1) {
        Label10->show();
        fetch_->Button1Click();
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    guarded([this] { FormClose(); });
    event->accept();
    if (Form2)
        Form2->hide();
    emit closed();
}

void TForm1::FormClose()
{
    SaveSettings(*this, settingsFile_.isEmpty() ? settingsPath() : settingsFile_);
}

void TForm1::ApplicationException(const QString& message)
{
    if (message == QLatin1String("Asynchronous socket error 10061"))
        showStatus(QStringLiteral("telnetが使用中です"));
    else if (message == QLatin1String("Asynchronous socket error 10060"))
        showStatus(QStringLiteral("telnetが応答しません"));
    else
        showStatus(message);
}

void TForm1::StatusText(const QString& text, bool repaintNow)
{
    // The same text again ("ログ受信中" at every piece of a long log) is already on the screen;
    // painting it once more would only cost time.
    const bool changed = Edit2->text() != text;
    showStatus(text);
    if (repaintNow && changed)
        repaint();
}

void TForm1::showStatus(const QString& text)
{
    Edit2->setText(text);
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
    Button1->setEnabled(enabled);
}

void TForm1::repaintTrace()
{
    if (Form2)
        Form2->repaintNow();
}

QString TForm1::addressText() const
{
    return Edit1->text();
}
QString TForm1::passwordText() const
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

void TForm1::mergeLog(const QByteArray& text)
{
    MergeOutcome outcome = MergeLog(text, trace_);
    merged_ = true;
    linesAdded_ = outcome.resultLines - outcome.oldLines;
}

QString TForm1::address() const
{
    return Edit1->text();
}
void TForm1::setAddress(const QString& address)
{
    Edit1->setText(address);
}
bool TForm1::savePassword() const
{
    return CheckBox1->isChecked();
}
void TForm1::setSavePassword(bool save)
{
    CheckBox1->setChecked(save);
}
QString TForm1::password() const
{
    return MaskEdit1->text();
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
