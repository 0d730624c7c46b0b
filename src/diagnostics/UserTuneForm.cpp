/*
 * Runs the live-tuning dialog, which sends the ECU's adjustment bytes one change at a time and
 * shows its readings. Showing the dialog first reads the tuning check and mask addresses;
 * CheckSupport then offers either the Information page or the Warning and Help pages, and OK on
 * Warning opens the tuning page and starts the single-shot Timer. Each timer step either writes
 * one pending change chosen by Logic.TuningStep or polls readings; the write echo or the poll
 * reply re-arms the timer, and the reply refreshes every control whose change is not pending. The
 * flags FChecking, FTuning, FWriteOut, FFailed and Updating and the set Logic.Pending tie these
 * steps together. A hide can be held by FHideWait while a change or write is out, and the link
 * callbacks go through a QPointer and are cleared on hide.
 */
#include "UserTuneForm.h"

#include "AdjustCodings.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The only text the Information page shows, which is the page left visible when CheckSupport finds
// no live-tuning support.
const char* const InformationText =
    "This ECU does not support live tuning adjustments.\n\n"
    "Live tuning needs a special ECU software version, available from the maker's dealers. "
    "UK and US WRX ECUs are supported.\n\n"
    "With it, the idle speed, a valet-mode rev limit, the overall ignition advance, ignition "
    "learning, boost pressure, wastegate duty, open-loop fuelling and, on cars with variable "
    "cam timing, the intake cam timing can be adjusted while the engine runs, and two boost "
    "maps and two wastegate duty maps chosen between.";

// The constructor makes the first block, the heading, bold and enlarges the whole text; the OK
// button below it starts tuning.
const char* const WarningText =
    "Usage Warning\n\n"
    "Adjusting the tuning of the engine while it runs is an extremely powerful feature, meant "
    "for users who know exactly what they are doing.\n\n"
    "Incorrect use could cause engine damage.\n\n"
    "Click OK to proceed";

// Shown in a fixed-pitch, non-wrapping editor, because the KEYS rows line their descriptions up
// with spaces.
const char* const HelpText =
    "LIVE TUNING ADJUSTMENTS\n"
    "=======================\n"
    "Each adjustment is sent to the ECU as soon as it is changed, one at a\n"
    "time, and read back from the ECU between changes. The ECU applies it\n"
    "on top of its own maps until it is reset or loses power.\n"
    "\n"
    "Idle Speed Adjustment\n"
    "  Adds to or subtracts from the idle speed, with the air conditioning\n"
    "  off and on. -300 to +1500 RPM in 25 RPM steps.\n"
    "\n"
    "Rev Limit Adjustment (Valet Mode)\n"
    "  \"Use Standard Rev Limit (A)\" keeps the normal limit. \"Adjust Rev\n"
    "  Limit (B)\" moves it by the amount set: -4000 to +200 RPM in 50 RPM\n"
    "  steps. A low limit keeps a valet from revving the engine hard.\n"
    "\n"
    "Overall Ignition Adjustment\n"
    "  Advances (+) or retards (-) the ignition everywhere. -5 to +5\n"
    "  degrees in steps of 0.35 degrees (90/256).\n"
    "\n"
    "Ignition Learning Adjustment\n"
    "  Scales how much of the learned ignition advance is used. 20 to\n"
    "  150 % in 5 % steps; 100 % is standard.\n"
    "\n"
    "Boost Pressure Adjustment\n"
    "  Adds to or subtracts from the target boost. -0.35 to +0.35 bar in\n"
    "  0.02 bar steps.\n"
    "\n"
    "Duty Cycle Adjustment\n"
    "  Scales the wastegate duty. 0 to 200 % in 2 % steps; 100 % is\n"
    "  standard.\n"
    "\n"
    "Open Loop Fuelling Adjustment\n"
    "  Scales the fuelling at full load. 50 to 198 % in 2 % steps; 100 %\n"
    "  is standard.\n"
    "\n"
    "VVT Intake Cam Timing Adjustment (cars with variable cam timing)\n"
    "  Advances (+) or retards (-) the intake cam. -10 to +10 degrees in\n"
    "  1 degree steps.\n"
    "\n"
    "Boost Map / Wastegate Duty Map\n"
    "  Choose between the ECU's two boost maps and its two duty maps.\n"
    "\n"
    "KEYS\n"
    "====\n"
    "  Up / Down arrows, or the arrow buttons   one step up / down\n"
    "  Keypad + / Keypad -                      one step up / down\n"
    "  Tab / Shift+Tab                          next / previous control\n"
    "Values cannot be typed in: they change one step at a time.\n"
    "\n"
    "READINGS\n"
    "========\n"
    "Engine speed, ignition timing, manifold pressure, wastegate duty,\n"
    "injector pulse width, knock correction and, with variable cam\n"
    "timing, the cam angles are shown as the ECU reports them.";

// Centres every paragraph by selecting the whole document and merging a centred block format. It
// then paints the editor's base in the window colour, so the read-only text sits on the page
// background with no frame.
QTextEdit* CentredText(QWidget* parent, const char* text)
{
    auto* memo = new QTextEdit(parent);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setPlainText(QString::fromLatin1(text));
    QTextCursor cursor(memo->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(format);
    QPalette pal = memo->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    memo->setPalette(pal);
    return memo;
}

QLineEdit* ReadingEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    // With no focus, Tab moves between the adjustment controls and skips the readings.
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(60);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// Values change by steps only: no typed text.
void NoTyping(QAbstractSpinBox* spin)
{
    // The spin box's own line edit is made read-only, so a value can change only through the
    // arrows, the step buttons or the keypad keys the event filter handles. If no line edit is
    // found, only the width and alignment are set.
    if (auto* edit = spin->findChild<QLineEdit*>()) edit->setReadOnly(true);
    spin->setFixedWidth(72);
    spin->setAlignment(Qt::AlignRight);
}

QGroupBox* Group(QWidget* parent, const QString& title)
{
    auto* g = new QGroupBox(title, parent);
    return g;
}

// A group of one control and its unit.
QGroupBox* SingleGroup(QWidget* parent, const QString& title, QWidget* control, const QString& unit)
{
    auto* g = Group(parent, title);
    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(6, 2, 6, 4);
    // The control is reparented to the group, and the trailing stretch keeps the control and its
    // unit against the left edge.
    control->setParent(g);
    row->addWidget(control);
    row->addWidget(new QLabel(unit, g));
    row->addStretch(1);
    return g;
}

} // namespace

// Builds all four pages at once, and whether each is shown is decided later by CheckSupport. The
// checking label stays hidden until FormShow, and the sending label until a hide is held back.
TfrmUserTune::TfrmUserTune(const TToolWindowHost& host, QWidget* parent)
    : QDialog(parent), FHost(host)
{
    setWindowTitle(QStringLiteral("Live Tuning Adjustment"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    lblChecking = new QLabel(
        QStringLiteral("Asking the ECU which live tuning adjustments it offers..."), this);
    lblChecking->setAlignment(Qt::AlignCenter);
    lblChecking->setVisible(false);
    layout->addWidget(lblChecking);
    pgcPages = new QTabWidget(this);
    layout->addWidget(pgcPages);
    lblSending = new QLabel(this);
    lblSending->setVisible(false);
    layout->addWidget(lblSending);

    tabInformation = new QWidget;
    auto* info = new QVBoxLayout(tabInformation);
    memInformation = CentredText(tabInformation, InformationText);
    info->addWidget(memInformation);

    tabWarning = new QWidget;
    auto* warn = new QVBoxLayout(tabWarning);
    memWarning = CentredText(tabWarning, WarningText);
    QFont big = memWarning->font();
    // The warning is drawn at 1.2 times the editor's normal point size.
    big.setPointSizeF(big.pointSizeF() * 1.2);
    memWarning->setFont(big);
    {
        // The first block is the "Usage Warning" line, and merging a bold char format over it
        // keeps the enlarged font.
        QTextCursor heading(memWarning->document()->firstBlock());
        heading.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        heading.mergeCharFormat(bold);
    }
    warn->addWidget(memWarning, 1);
    btnOkWarning = new QPushButton(QStringLiteral("OK"), tabWarning);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch(1);
    okRow->addWidget(btnOkWarning);
    okRow->addStretch(1);
    warn->addLayout(okRow);
    connect(btnOkWarning, &QPushButton::clicked, this, [this] { btnOkWarningClick(); });

    tabHelp = new QWidget;
    auto* help = new QVBoxLayout(tabHelp);
    memHelp = new QPlainTextEdit(tabHelp);
    memHelp->setReadOnly(true);
    memHelp->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memHelp->setLineWrapMode(QPlainTextEdit::NoWrap);
    memHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memHelp->setPlainText(QString::fromLatin1(HelpText));
    help->addWidget(memHelp);

    tabTuning = new QWidget;
    BuildTuningPage();

    pgcPages->addTab(tabInformation, QStringLiteral("Information"));
    pgcPages->addTab(tabWarning, QStringLiteral("Warning"));
    pgcPages->addTab(tabTuning, QStringLiteral("Live Tuning Adjustment"));
    pgcPages->addTab(tabHelp, QStringLiteral("Help"));

    // Single-shot: nothing re-arms the timer automatically. It is restarted by a reply, a write
    // echo, a busy link or a failed flush, so a new step waits until the last request has been
    // answered.
    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    Timer->setInterval(StepInterval);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });

    setFixedSize(565, 445);
}

// Stops the step timer and the hide wait while every member is still alive.
TfrmUserTune::~TfrmUserTune()
{
    Timer->stop();
    FHideWait.Stop();
}

void TfrmUserTune::BuildTuningPage()
{
    // Eighteen groups share a fixed 565 x 445 window: a slightly smaller font keeps every
    // caption whole.
    QFont small = tabTuning->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    tabTuning->setFont(small);
    auto* page = new QGridLayout(tabTuning);
    page->setContentsMargins(4, 4, 4, 4);
    page->setHorizontalSpacing(4);
    page->setVerticalSpacing(2);

    // setValue runs before valueChanged is connected, so building a control does not mark its item
    // pending. Afterwards, every change made while Updating is false marks the item through
    // ControlChange. The dialog also filters the control's keys, for the keypad steps.
    auto spin = [this](int lo, int hi, int step, int value, TTuneItem item) {
        auto* s = new QSpinBox(tabTuning);
        s->setRange(lo, hi);
        s->setSingleStep(step);
        s->setValue(value);
        NoTyping(s);
        s->installEventFilter(this);
        connect(s, &QSpinBox::valueChanged, this, [this, item] { ControlChange(item); });
        return s;
    };
    // Every double control starts at 0 and shows two decimals.
    auto dspin = [this](double lo, double hi, double step, TTuneItem item) {
        auto* s = new QDoubleSpinBox(tabTuning);
        s->setDecimals(2);
        s->setRange(lo, hi);
        s->setSingleStep(step);
        s->setValue(0);
        NoTyping(s);
        s->installEventFilter(this);
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, item] { ControlChange(item); });
        return s;
    };

    // Left: idle, rev limit and the maps.
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    grpIdle = Group(tabTuning, QStringLiteral("Idle Speed Adjustment"));
    {
        auto* g = new QGridLayout(grpIdle);
        g->setContentsMargins(6, 2, 6, 4);
        g->setVerticalSpacing(2);
        // The step of 25 RPM is one count of the idle byte: 100 RPM gives 100 div 25 + 128 = 132.
        SpinIdle = spin(TunedIdleMin, TunedIdleMax, 25, 0, tiIdle);
        SpinIdleAC = spin(TunedIdleMin, TunedIdleMax, 25, 0, tiIdleAC);
        g->addWidget(new QLabel(QStringLiteral("Add/Subtract with Air Con Off"), grpIdle), 0, 0);
        g->addWidget(SpinIdle, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("RPM"), grpIdle), 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Add/Subtract with Air Con On"), grpIdle), 1, 0);
        g->addWidget(SpinIdleAC, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("RPM"), grpIdle), 1, 2);
    }
    left->addWidget(grpIdle);
    grpRevLimit = Group(tabTuning, QStringLiteral("Rev Limit Adjustment (Valet Mode)"));
    {
        auto* g = new QGridLayout(grpRevLimit);
        g->setContentsMargins(6, 2, 6, 4);
        g->setVerticalSpacing(2);
        radStdRevLimit =
            new QRadioButton(QStringLiteral("Use Standard Rev Limit (A)"), grpRevLimit);
        RadAdjustRevLimit =
            new QRadioButton(QStringLiteral("Adjust Rev Limit (B) - Add/Subtract"), grpRevLimit);
        radStdRevLimit->setChecked(true);
        // The step of 50 RPM is one count of the rev-limit byte. The lowest value, -4000, gives
        // -80 + 128 = 48, and the highest, 200, gives 4 + 128 = 132.
        seRevAdjust = spin(-4000, 200, 50, 0, tiRevAdjust);
        g->addWidget(radStdRevLimit, 0, 0, 1, 3);
        g->addWidget(RadAdjustRevLimit, 1, 0);
        g->addWidget(seRevAdjust, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("RPM"), grpRevLimit), 1, 2);
        // Both buttons sit in one exclusive parent, so a click toggles one off and the other on.
        // Both signals mark the same tiRevLimOpt, so the item is pending once.
        for (QRadioButton* r : {radStdRevLimit, RadAdjustRevLimit})
            connect(r, &QRadioButton::toggled, this, [this] { ControlChange(tiRevLimOpt); });
    }
    left->addWidget(grpRevLimit);
    // Button id 0 is map A and id 1 is map B, which is how Values and TuningDataReceived read the
    // choice. idToggled fires for the button turned off and for the one turned on, and both mark
    // the same item.
    auto radioGroup = [this](const QString& title, const QString& a, const QString& b,
                             QButtonGroup*& buttons, TTuneItem item) {
        auto* g = Group(tabTuning, title);
        auto* v = new QVBoxLayout(g);
        v->setContentsMargins(6, 2, 6, 4);
        v->setSpacing(0);
        buttons = new QButtonGroup(g);
        auto* ra = new QRadioButton(a, g);
        auto* rb = new QRadioButton(b, g);
        ra->setChecked(true);
        buttons->addButton(ra, 0);
        buttons->addButton(rb, 1);
        v->addWidget(ra);
        v->addWidget(rb);
        connect(buttons, &QButtonGroup::idToggled, this,
                [this, item](int, bool) { ControlChange(item); });
        return g;
    };
    auto* maps = new QHBoxLayout;
    rgBoostMap = radioGroup(QStringLiteral("Boost Map"), QStringLiteral("Boost Map A"),
                            QStringLiteral("Boost Map B"), BoostMapButtons, tiBoostMap);
    rgDutyMap =
        radioGroup(QStringLiteral("Wastegate Duty Map"), QStringLiteral("Wastegate Duty Map A"),
                   QStringLiteral("Wastegate Duty Map B"), DutyMapButtons, tiDutyMap);
    maps->addWidget(rgBoostMap);
    maps->addWidget(rgDutyMap);
    left->addLayout(maps);

    // The single adjustments, in two columns below.
    seIgnAdd = dspin(-5, 5, 90.0 / 256.0, tiIgnAdd);
    // ScalingByte gives 100 % as 128; 150 % is 192, and 20 % is 25 (25.6 truncated).
    seLearnScaling = spin(20, 150, 5, 100, tiLearnScaling);
    // At the top of the range, 198 % gives 253 (253.44 truncated), and 50 % gives 64.
    seFuelScaling = spin(50, 198, 2, 100, tiFuelScaling);
    // 100 % gives 128, and each 2 % step moves the byte by about 2.56 before truncation.
    seDutyScale = spin(0, 200, 2, 100, tiDutyScale);
    // One step of 0.02 bar is 0.02 / 0.155 * 58 = 7.48, rounded to 7 counts, so +0.02 gives 135.
    seBoostAdd = dspin(-0.35, 0.35, 0.02, tiBoostAdd);
    // One degree is 8 * 256 / 180 = 11.38 counts, so +10 gives round(113.8) + 128 = 242 and -10
    // gives 14.
    seVVTAdd = dspin(-10, 10, 1, tiVVTAdd);
    grpIgnAdd = SingleGroup(tabTuning, QStringLiteral("Overall Ignition Adjustment"), seIgnAdd,
                            QStringLiteral("Degrees"));
    grpLearn = SingleGroup(tabTuning, QStringLiteral("Ignition Learning Adjustment"),
                           seLearnScaling, QStringLiteral("%"));
    grpBoost = SingleGroup(tabTuning, QStringLiteral("Boost Pressure Adjustment"), seBoostAdd,
                           QStringLiteral("Bar"));
    grpDuty = SingleGroup(tabTuning, QStringLiteral("Duty Cycle Adjustment"), seDutyScale,
                          QStringLiteral("%"));
    grpFuel = SingleGroup(tabTuning, QStringLiteral("Open Loop Fuelling Adjustment"), seFuelScaling,
                          QStringLiteral("%"));
    grpVVT = SingleGroup(tabTuning, QStringLiteral("VVT Intake Cam Timing Adjustment"), seVVTAdd,
                         QStringLiteral("Degrees"));
    auto* singles = new QGridLayout;
    singles->setSpacing(2);
    singles->addWidget(grpIgnAdd, 0, 0);
    singles->addWidget(grpLearn, 0, 1);
    singles->addWidget(grpBoost, 1, 0);
    singles->addWidget(grpDuty, 1, 1);
    singles->addWidget(grpFuel, 2, 0);
    singles->addWidget(grpVVT, 2, 1);
    left->addLayout(singles);
    left->addStretch(1);
    page->addLayout(left, 0, 0);

    // Right: the readings.
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    // Captures the right-hand column by reference; each call puts one read-only box and its unit
    // into a group at the bottom of that column.
    auto reading = [&](const QString& title, QLineEdit*& edit, const QString& unit) {
        edit = ReadingEdit(tabTuning);
        QGroupBox* g = SingleGroup(tabTuning, title, edit, unit);
        right->addWidget(g);
        return g;
    };
    grpEngSpeed =
        reading(QStringLiteral("Current Engine Speed"), edtEngSpeed, QStringLiteral("RPM"));
    grpIgnTiming =
        reading(QStringLiteral("Current Ignition Timing"), edtIgnTiming, QStringLiteral("Degrees"));
    grpMap = reading(QStringLiteral("Current Manifold Pressure"), edtMap, QStringLiteral("Bar"));
    grpWgDuty = reading(QStringLiteral("Current Wastegate Duty"), edtWgDuty, QStringLiteral("%"));
    grpInjPw =
        reading(QStringLiteral("Current Injector Pulse Width"), edtInjPw, QStringLiteral("ms"));
    grpKnock =
        reading(QStringLiteral("Current Knock Correction"), edtKnock, QStringLiteral("Degrees"));
    // The cam angle has two readings, left and right, so its group is built by hand and not by the
    // reading helper.
    grpVVTAngle = Group(tabTuning, QStringLiteral("Current VVT Angle"));
    {
        auto* g = new QGridLayout(grpVVTAngle);
        g->setContentsMargins(6, 2, 6, 4);
        g->setVerticalSpacing(2);
        edtVVTLeft = ReadingEdit(grpVVTAngle);
        edtVVTRight = ReadingEdit(grpVVTAngle);
        g->addWidget(edtVVTLeft, 0, 0);
        g->addWidget(new QLabel(QStringLiteral("Degrees (Left)"), grpVVTAngle), 0, 1);
        g->addWidget(edtVVTRight, 1, 0);
        g->addWidget(new QLabel(QStringLiteral("Degrees (Right)"), grpVVTAngle), 1, 1);
    }
    right->addWidget(grpVVTAngle);
    right->addStretch(1);
    page->addLayout(right, 0, 1);
    // Only the control column stretches, so the readings column keeps its natural width.
    page->setColumnStretch(0, 1);
}

// Only a show made by the program runs FormShow. A spontaneous show from the window system, such
// as restoring from minimised, does not start a new support check.
void TfrmUserTune::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

// As with showing, a spontaneous hide such as minimising does not run FormHide, so tuning keeps
// its callbacks and flags.
void TfrmUserTune::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

// The tab is hidden, not removed, so the page and its controls keep their state between showings.
void TfrmUserTune::SetPageVisible(QWidget* page, bool visible)
{
    pgcPages->setTabVisible(pgcPages->indexOf(page), visible);
}

// Every showing starts clean: the flags are cleared, no change is pending, the readings are
// emptied, and the pages stay hidden behind the checking label until CheckSupport answers. FindEcu
// fills the index, and cam timing is assumed only when a link exists and an ECU is found.
void TfrmUserTune::FormShow()
{
    pgcPages->setVisible(false);
    lblChecking->setVisible(true);
    FTuning = false;
    FWriteOut = false;
    FFailed = false;
    lblSending->setVisible(false);
    Logic.Pending.reset();
    int index = -1;
    TEcuInterface* link = Link();
    CamTiming = link && link->FindEcu(index) && TTuningLogic::IsCamTimingEcu(index);
    for (QLineEdit* e : {edtEngSpeed, edtIgnTiming, edtMap, edtWgDuty, edtInjPw, edtKnock,
                         edtVVTLeft, edtVVTRight})
        e->clear();
    RequestSupport();
    FHost.Register(this);
}

// Reads the tuning check and mask addresses in one request, and the reply reaches CheckSupport.
// FChecking is set before the busy test so that TimerTimer knows to retry this request, not to run
// a tuning step. With no link it returns before setting anything.
void TfrmUserTune::RequestSupport()
{
    TEcuInterface* link = Link();
    if (!link) return;
    FChecking = true;
    if (link->PendingRequestActive()) {
        // The link would drop the read: ask again at the next step.
        Timer->start();
        return;
    }
    // The QPointer lets a reply that arrives after the dialog is destroyed be dropped, not
    // delivered to a freed object.
    QPointer<TfrmUserTune> self(this);
    link->OnReadAddressesResponse = [self](const TLongWordArray&, int, const TByteArray& payload) {
        if (self) self->CheckSupport(payload);
    };
    link->ReadAddresses({AdjustAddr::TuneCheck, AdjustAddr::TuneMask});
}

// Clears the read callback first, so no later read reply lands here again. A supported ECU gets
// one group per flag, with both map groups sharing the Maps flag, and the Warning and Help pages;
// the tuning page stays hidden until OK. Without support, only Information is left.
void TfrmUserTune::CheckSupport(const TByteArray& data)
{
    if (TEcuInterface* link = Link()) link->OnReadAddressesResponse = nullptr;
    FChecking = false;
    lblChecking->setVisible(false);
    pgcPages->setVisible(true);
    const std::optional<TTuneGroups> groups = TTuningLogic::CheckSupport(data, CamTiming);
    if (groups) {
        grpIdle->setVisible(groups->Idle);
        grpRevLimit->setVisible(groups->RevLimit);
        grpIgnAdd->setVisible(groups->IgnAdd);
        grpLearn->setVisible(groups->Learning);
        grpBoost->setVisible(groups->Boost);
        grpDuty->setVisible(groups->Duty);
        grpVVT->setVisible(groups->VVT);
        grpVVTAngle->setVisible(groups->VVTAngle);
        grpFuel->setVisible(groups->Fuel);
        rgBoostMap->setVisible(groups->Maps);
        rgDutyMap->setVisible(groups->Maps);
        SetPageVisible(tabWarning, true);
        SetPageVisible(tabHelp, true);
        // The page to show is made current before the others are hidden, so the current tab is
        // never one being hidden.
        pgcPages->setCurrentWidget(tabWarning);
        SetPageVisible(tabInformation, false);
        SetPageVisible(tabTuning, false);
    } else {
        SetPageVisible(tabInformation, true);
        pgcPages->setCurrentWidget(tabInformation);
        SetPageVisible(tabTuning, false);
        SetPageVisible(tabWarning, false);
        SetPageVisible(tabHelp, false);
    }
}

void TfrmUserTune::btnOkWarningClick()
{
    StartTuning();
}

// Installs the write-echo and poll callbacks, then shows the tuning page in place of the warning.
// The first step runs one StepInterval later. The callbacks are installed only when a link exists,
// but the page opens either way.
void TfrmUserTune::StartTuning()
{
    if (TEcuInterface* link = Link()) {
        QPointer<TfrmUserTune> self(this);
        link->OnWriteAddressResponse = [self](uint8_t, uint8_t, const TByteArray&, int,
                                              const TLongWordArray&) {
            if (self) self->WriteEchoReceived();
        };
        link->OnParamValues = [self](const TParamSet& received, const TParamValues&,
                                     const TParamRaw& raw, const TSwitchSet& present,
                                     const TSwitchSet& on) {
            if (self) self->TuningDataReceived(received, raw, present, on);
        };
    }
    SetPageVisible(tabTuning, true);
    pgcPages->setCurrentWidget(tabTuning);
    SetPageVisible(tabWarning, false);
    FTuning = true;
    Timer->start();
}

// One timer drives both phases. While the support check is unanswered, it retries RequestSupport,
// but only if the dialog is still shown and the host is not closing.
void TfrmUserTune::TimerTimer()
{
    Timer->stop();
    if (FChecking) {
        if (isVisible() && !FHost.IsClosing()) RequestSupport();
        return;
    }
    TuningStep();
}

// Sends at most one request per step and does not re-arm the timer itself; WriteEchoReceived or
// TuningDataReceived re-arms it when the answer arrives. Logic.TuningStep gets the current control
// values and returns either a poll or one address and byte to write.
void TfrmUserTune::TuningStep()
{
    TEcuInterface* link = Link();
    if (!isVisible() || FHost.IsClosing() || !link || !FTuning) return;
    if (link->PendingRequestActive()) {
        // Ours would be dropped, and a pending change with it: try at the next step.
        Timer->start();
        return;
    }
    const TTuneStep step = Logic.TuningStep(Values());
    if (step.Poll) {
        link->PollParameters(TTuningLogic::PollParams(), TTuningLogic::PollSwitches());
    } else {
        link->WriteAddress({step.Address}, {step.Value});
        // Marks the write as unanswered until its echo arrives; setVisible and FlushStep both read
        // this.
        FWriteOut = true;
    }
}

// An echo proves the ECU answers again, so a failure shown earlier is cleared, but not while a
// hide is being held. During a held hide the timer is left stopped.
void TfrmUserTune::WriteEchoReceived()
{
    FWriteOut = false;
    if (FFailed && !FHideWait.Waiting()) {
        FFailed = false; // the ECU answers again
        lblSending->setVisible(false);
    }
    if (FTuning && isVisible() && !FHideWait.Waiting()) Timer->start();
}

// An empty Connected function counts as connected; only a function that returns false stops the
// wait.
bool TfrmUserTune::CanWaitForEcu() const
{
    const bool disconnected = FHost.Connected && !FHost.Connected();
    return Link() && FTuning && !FHost.IsClosing() && !disconnected;
}

// Holds the hide back while a change is pending or a write is unanswered, tuning is running, the
// host is not closing and the link is connected. The first held hide stops the timer and shows
// "Sending...". When FHideWait.Hold returns true, the base setVisible is skipped and the dialog
// stays up.
void TfrmUserTune::setVisible(bool visible)
{
    // After a write was reported as not set, a second request hides at once.
    const bool wait = (Logic.Pending.any() || FWriteOut) && !FFailed && CanWaitForEcu();
    if (wait && !visible && isVisible() && !FHideWait.Waiting()) {
        Timer->stop();
        lblSending->setText(QStringLiteral("Sending..."));
        lblSending->setVisible(true);
    }
    if (FHideWait.Hold(visible, wait)) return;
    QDialog::setVisible(visible);
}

// hide() goes through the setVisible override above, so Escape and the close box get the same hold
// as any other hide.
void TfrmUserTune::reject()
{
    // Escape and the close box end here; QDialog's own path would hide without the wait.
    hide();
}

// Does one thing per call. It ends with success when waiting is no longer possible or nothing is
// pending, and with failure when a busy link's wait has expired or a sent write got no echo.
// Otherwise it writes the next pending item. Two pending items take two calls with writes, each
// followed by its echo, and a third call that ends with success.
void TfrmUserTune::FlushStep()
{
    TEcuInterface* link = Link();
    if (!CanWaitForEcu()) {
        EndFlush(true);
        return;
    }
    if (link->PendingRequestActive()) {
        if (FHideWait.Expired(*link)) EndFlush(false);
        return;
    }
    // The link is free: its answer to our write came with the echo, or never will.
    if (FWriteOut) {
        FWriteOut = false;
        EndFlush(false);
        return;
    }
    if (!Logic.Pending.any()) {
        EndFlush(true);
        return;
    }
    const TTuneStep step = Logic.TuningStep(Values());
    link->WriteAddress({step.Address}, {step.Value});
    FWriteOut = true;
}

// On success, the sending label goes and FHideWait finishes the hide. On failure, the label stays
// with the failure text, FFailed lets the next close hide at once, and restarting the timer polls
// the ECU again so the controls show what it holds.
void TfrmUserTune::EndFlush(bool ok)
{
    if (ok) lblSending->setVisible(false);
    FHideWait.Finish(ok);
    if (ok) return;
    FFailed = true;
    lblSending->setText(QStringLiteral("Not set: the ECU did not answer"));
    Timer->start(); // reads the ECU again
}

// Readings are set only for the parameters present in this reply, and the other boxes keep their
// last text. Updating stops these control updates from marking items pending. A control whose own
// change is still pending keeps the user's value, so an older ECU value cannot overwrite a change
// that has not been sent yet.
void TfrmUserTune::TuningDataReceived(const TParamSet& received, const TParamRaw& raw,
                                      const TSwitchSet& present, const TSwitchSet& on)
{
    if (!isVisible() || FHost.IsClosing()) return;
    const std::pair<TEcuParam, QLineEdit*> readings[] = {
        {epEngspd, edtEngSpeed}, {epIgntim, edtIgnTiming}, {epMap, edtMap},
        {epPrictrl, edtWgDuty},  {epFinjpw, edtInjPw},     {epKnockcor, edtKnock},
        {epVVTAAAL, edtVVTLeft}, {epVVTAAAR, edtVVTRight},
    };
    for (const auto& [param, edit] : readings)
        if (received.test(param)) edit->setText(TuningReadingText(param, raw[param]));

    Updating = true;
    const TTuneValues v = TTuningLogic::ValuesFromReply(raw, present, on, Values());
    // The three choices are left alone while a selection change is pending, so a click is not
    // undone before it is written.
    if (!Logic.SelectionPending()) {
        (v.RevLimitB ? RadAdjustRevLimit : radStdRevLimit)->setChecked(true);
        DutyMapButtons->button(v.DutyMapB ? 1 : 0)->setChecked(true);
        BoostMapButtons->button(v.BoostMapB ? 1 : 0)->setChecked(true);
    }
    const auto& pending = Logic.Pending;
    if (!pending[tiIdle]) SpinIdle->setValue(v.Idle);
    if (!pending[tiIdleAC]) SpinIdleAC->setValue(v.IdleAC);
    if (!pending[tiRevAdjust]) seRevAdjust->setValue(v.RevAdjust);
    if (!pending[tiIgnAdd]) seIgnAdd->setValue(v.IgnAdd);
    if (!pending[tiLearnScaling]) seLearnScaling->setValue(v.LearnScaling);
    if (!pending[tiFuelScaling]) seFuelScaling->setValue(v.FuelScaling);
    if (!pending[tiDutyScale]) seDutyScale->setValue(v.DutyScale);
    if (!pending[tiBoostAdd]) seBoostAdd->setValue(v.BoostAdd);
    if (!pending[tiVVTAdd]) seVVTAdd->setValue(v.VVTAdd);
    Updating = false;
    // Polling continues after each reply, except while a held hide is waiting.
    if (FTuning && !FHideWait.Waiting()) Timer->start();
}

// Changes made by TuningDataReceived set Updating and are not queued for writing; only user
// changes are.
void TfrmUserTune::ControlChange(TTuneItem item)
{
    if (!Updating) Logic.Pending.set(item);
}

// Takes a snapshot of every control, hidden groups included, and TuningStep and ValuesFromReply
// work from it. A map choice counts as B only when button id 1 is checked.
TTuneValues TfrmUserTune::Values() const
{
    TTuneValues v;
    v.Idle = SpinIdle->value();
    v.IdleAC = SpinIdleAC->value();
    v.RevLimitB = RadAdjustRevLimit->isChecked();
    v.BoostMapB = BoostMapButtons->checkedId() == 1;
    v.DutyMapB = DutyMapButtons->checkedId() == 1;
    v.RevAdjust = seRevAdjust->value();
    v.IgnAdd = seIgnAdd->value();
    v.LearnScaling = seLearnScaling->value();
    v.FuelScaling = seFuelScaling->value();
    v.DutyScale = seDutyScale->value();
    v.BoostAdd = seBoostAdd->value();
    v.VVTAdd = seVVTAdd->value();
    return v;
}

// Handles the keypad plus and minus keys for any filtered spin box, not only the rev adjustment.
// It moves the value one singleStep within the range: rev adjust at 150 plus one step gives
// min(200, 200) = 200, and the next press stays at 200. Returning true consumes the key, so the
// box does not also act on it.
bool TfrmUserTune::seRevAdjustKeyDown(QAbstractSpinBox* control, int key,
                                      Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::KeypadModifier) || (key != Qt::Key_Plus && key != Qt::Key_Minus))
        return false; // the arrow keys are the control's own: one step per press
    const bool up = key == Qt::Key_Plus;
    if (auto* s = qobject_cast<QSpinBox*>(control))
        s->setValue(up ? std::min(s->value() + s->singleStep(), s->maximum())
                       : std::max(s->value() - s->singleStep(), s->minimum()));
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(control))
        d->setValue(up ? std::min(d->value() + d->singleStep(), d->maximum())
                       : std::max(d->value() - d->singleStep(), d->minimum()));
    return true;
}

// The dialog filters every spin box built by the spin and dspin helpers. Key presses that
// seRevAdjustKeyDown declines, and every other event, go on to the normal handling.
bool TfrmUserTune::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(watched)) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (seRevAdjustKeyDown(spin, key->key(), key->modifiers())) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Ends both phases: the timer and the hide wait stop, the flags drop, and the three link callbacks
// are cleared, so further replies no longer reach this dialog.
void TfrmUserTune::FormHide()
{
    Timer->stop();
    FHideWait.Stop();
    FTuning = false;
    FChecking = false;
    if (TEcuInterface* link = Link()) {
        link->OnReadAddressesResponse = nullptr;
        link->OnWriteAddressResponse = nullptr;
        link->OnParamValues = nullptr;
    }
    // A reply already on its way arrives while no handler of ours is in the slots; the main
    // window gives the next window the link only after it has (its hand-over).
    FHost.Unregister(this);
}
