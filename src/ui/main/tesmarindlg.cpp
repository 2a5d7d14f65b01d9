#include "ui/main/tesmarindlg.h"

#include "model/keybuttons.h"
#include "model/keycatalog.h"
#include "platform/namedevents.h"
#include "platform/settings.h"
#include "platform/shellopen.h"
#include "presentation/skinvalues.h"
#include "ui/main/aboutdlg.h"
#include "ui/main/controlids.h"
#include "widgets/picturecache.h"
#include "widgets/trayicon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

namespace tesmarin::ui {

using namespace control;
using widgets::ButtonLooks;
using widgets::CImageButton;

namespace {

constexpr char kFallbackLink[] = "https://tesmarin.example/";
constexpr std::chrono::milliseconds kInitPollInterval{50};
constexpr int kBusyPeriodMs = 50;

// Caption styles of the main window's buttons.
constexpr std::uint32_t kCaptionNormal = 0xE4E4E4;
constexpr std::uint32_t kCaptionHover = 0x622245;
constexpr std::uint32_t kCaptionPressed = 0x262A83;
constexpr std::uint32_t kCaptionDisabled = 0x446053;

widgets::CaptionStyle captionStyle(const char* family, qreal points, Qt::Alignment alignment)
{
    widgets::CaptionStyle style;
    style.family = QString::fromLatin1(family);
    style.pointSize = points;
    style.normal = widgets::colorFromBgr(kCaptionNormal);
    style.hover = widgets::colorFromBgr(kCaptionHover);
    style.pressed = widgets::colorFromBgr(kCaptionPressed);
    style.disabled = widgets::colorFromBgr(kCaptionDisabled);
    style.alignment = alignment;
    return style;
}

widgets::CaptionStyle centredCaption()
{
    return captionStyle("Arial Unicode MS", 10, Qt::AlignCenter);
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool isProfileButton(int id)
{
    return id >= kProfile1 && id < kProfile1 + 3;
}

int reportChoiceOf(int id)
{
    for (int r = 0; r < 4; ++r)
        if (kReportButtons[r] == id)
            return r;
    return -1;
}

} // namespace

// --- Prompter -----------------------------------------------------------

void DialogPrompter::inform(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool DialogPrompter::ask(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString DialogPrompter::openFileName(QWidget* parent, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString DialogPrompter::saveFileName(QWidget* parent, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// --- Construction and initialisation ------------------------------------

CTesmarinDlg::CTesmarinDlg(MainWindowParts parts, QWidget* parent)
    : CBaseDialog(kDialogId, parent, parts.paths.mainSkinFile.toStdString(),
                  parts.paths.skinFolder.toStdString()),
      m_parts(std::move(parts)), m_worker(std::make_unique<DeviceWorker>())
{
    setObjectName(QStringLiteral("CTesmarinDlg"));
    for (model::ControlId id : model::gKeyControls())
        m_gControls.push_back(id);
    for (const model::KeyButton& key : model::keyButtons())
        if (!m_buttons.contains(key.controlId)) {
            m_keyControls.push_back(key.controlId);
            makeButton(key.controlId);
        }
    for (int id : m_gControls)
        makeButton(id);
    for (int i = 0; i < kDCount; ++i)
        makeButton(kD1 + i)->setEnabled(false);
    for (int id :
         {kFn,           kOk,          kCancel,   kProfileManager, kApply,        kMacro,   kMainLink,
          kFacebookLink, kTwitterLink, kHelp,     kMinimize,       kClose,        kMenu,    kLockCaps,
          kLockNum,      kLockScroll,  kBank,     kFlip0,          kFlip1,        kFlip2,   kLeftArrow,
          kRightArrow,   kVersion,     kProfile1, kProfile1 + 1,   kProfile1 + 2, kDefault, kReport1,
          kReport2,      kReport3,     kReport4})
        makeButton(id);
    // G6-G9, the indicators, the arrows and the version label show but take no clicks.
    for (int id : {1140, 1141, 1142, kG9, kLockCaps, kLockNum, kLockScroll, kBank, kFlip0, kLeftArrow,
                   kRightArrow, kVersion})
        button(id)->setEnabled(false);

    m_busy = new QLabel(this);
    m_busy->setObjectName(QString::number(kBusy));
    m_busy->hide();

    m_busyTimer.setInterval(kBusyPeriodMs);
    connect(&m_busyTimer, &QTimer::timeout, this, &CTesmarinDlg::advanceBusyFrame);
    m_lightingTimer.setSingleShot(true);
    m_lightingTimer.setInterval(0);
    connect(&m_lightingTimer, &QTimer::timeout, this, &CTesmarinDlg::lightingTimer);

    qApp->installEventFilter(this);
}

CTesmarinDlg::~CTesmarinDlg()
{
    qApp->removeEventFilter(this);
    // Jobs still queued are dropped; the one running finishes first.
    dropJobs();
    m_worker.reset();
}

CImageButton* CTesmarinDlg::makeButton(int controlId)
{
    auto* b = new CImageButton(this);
    b->setObjectName(QString::number(controlId));
    b->setFocusPolicy(Qt::NoFocus);
    m_buttons.insert(controlId, b);
    connect(b, &QAbstractButton::clicked, this, [this, controlId] { command(controlId); });
    return b;
}

CImageButton* CTesmarinDlg::button(int controlId) const
{
    return m_buttons.value(controlId, nullptr);
}

QString CTesmarinDlg::text(const char* key) const
{
    return fromUtf8(m_parts.texts->text(key));
}

QString CTesmarinDlg::text(const char* key, int languageIndex) const
{
    return fromUtf8(m_parts.texts->text(presentation::TextSection::Text, key, languageIndex));
}

bool CTesmarinDlg::initialise()
{
    // The four state pictures are the largest files: they are decoded side by
    // side, while the skin's own pictures load.
    std::vector<std::future<QImage>> statePictures;
    for (const char* name : {"main_normal.jpg", "main_over.jpg", "main_down.jpg", "main_disable.jpg"})
        statePictures.push_back(
            std::async(std::launch::async, [path = picturePath(name)] { return QImage(path); }));
    // 1: the skin: background, size and shape.
    if (initialiseSkin() != SkinStatus::Ok)
        return false;
    // 3: the window's icons.
    setWindowIcon(widgets::trayIconPicture(widgets::kIconNoKeyboard));
    // 4: not initialised yet; the keyboard's profile is not known.
    m_initDone = false;
    m_activeProfile = -1;
    // 5-6: the HID library is bound by the application; device watching starts here.
    if (m_parts.startDeviceLink)
        m_parts.startDeviceLink();
    // 8: the edit image starts as the default image, nothing to apply.
    setChanged(false);
    // 9-10: pictures and links.
    loadPictures(statePictures);
    const std::string links[3] = {
        presentation::screenLink(skin(), presentation::kScreenLink, kFallbackLink),
        presentation::screenLink(skin(), presentation::kScreenFacebookLink, kFallbackLink),
        presentation::screenLink(skin(), presentation::kScreenTwitterLink, kFallbackLink)};
    for (int i = 0; i < 3; ++i)
        m_links[i] = fromUtf8(links[i]);
    // 11-12: the key grid and the other buttons.
    skinKeyGrid();
    skinOtherButtons();
    setPostDrawLinks();
    // 13: the stored flip setting; any number other than 0 counts as on.
    bool ok = false;
    const int stored =
        m_parts.settings
            ? m_parts.settings->text(platform::kProfilesSection, kFlipKey, QStringLiteral("0")).toInt(&ok)
            : 0;
    m_flip = ok && stored != 0 ? 1 : 0;
    applyFlip();
    // 14: the busy picture, hidden until an Apply shows it.
    presentation::placeControl(m_busy, skin(), "CONTROL_JDTStatic");
    m_busy->setPixmap(m_busyFrames[0]);
    m_busy->hide();
    // 15: no taskbar button while hidden; from now on handshakes are answered.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    if (m_parts.markReady)
        m_parts.markReady();
    // 16: the caption.
    setWindowTitle(text("MAIN_CAPTION"));
    // 17: the named events for other programs.
    if (m_parts.namedEvents)
        m_parts.namedEvents->create();
    // 18: finish start-up once the event loop runs, then the texts of the language.
    postWindowMessage({platform::kMsgInit, platform::kTagInit, 0});
    windowMessage(platform::languageMessage(std::uint32_t(m_parts.texts->currentIndex())));
    return true;
}

void CTesmarinDlg::loadPictures(std::vector<std::future<QImage>>& statePictures)
{
    // The second set (normal 2 ... disable 2) is the same files: the pixmaps
    // are shared. The two colour pictures are never drawn, so they are not loaded.
    QPixmap* const targets[] = {&m_normal, &m_over, &m_down, &m_disable};
    for (std::size_t i = 0; i < statePictures.size(); ++i)
        *targets[i] = QPixmap::fromImage(statePictures[i].get());

    widgets::CPictureCache cache;
    m_arrow = cache.picture(picturePath("Arrow.jpg"));
    for (int c = 0; c < int(m_busyFrames.size()); ++c)
        m_busyFrames[std::size_t(c)] =
            cache.picture(picturePath(qPrintable(QStringLiteral("jdt%1.bmp").arg(c + 1))));
}

void CTesmarinDlg::skinKeyGrid()
{
    const ButtonLooks keyLooks{m_normal, m_over, m_down, m_normal, m_disable};
    char key[16];
    for (std::size_t g = 0; g < m_gControls.size(); ++g) {
        std::snprintf(key, sizeof key, "FUNC_G%d", int(g + 1));
        presentation::placeWithFaces(button(m_gControls[g]), skin(), key, keyLooks);
    }
    for (const model::KeyButton& k : model::keyButtons()) {
        std::snprintf(key, sizeof key, "KEY_%03X", unsigned(model::rowOf(k.keyId)));
        presentation::placeWithFaces(button(k.controlId), skin(), key, keyLooks);
    }
}

void CTesmarinDlg::skinOtherButtons()
{
    const ButtonLooks keyLooks{m_normal, m_over, m_down, m_normal, m_disable};
    const ButtonLooks windowLooks{m_normal, m_over, m_down, m_normal, m_normal};
    const ButtonLooks applyLooks{m_normal, m_over, m_down, m_disable, m_normal};
    const ButtonLooks linkLooks{m_normal, m_over, m_disable, m_normal, m_normal};
    const ButtonLooks indicatorLooks{m_normal, m_normal, m_normal, m_normal, m_over};
    const ButtonLooks labelLooks{m_normal, m_normal, m_normal, m_normal, m_normal};
    struct Skinned
    {
        int id;
        const char* key;
        const ButtonLooks& looks;
    };
    const Skinned table[] = {
        {kFn, "KEY_FN", keyLooks},
        {kOk, "CONTROL_OK", windowLooks},
        {kCancel, "CONTROL_CANCEL", windowLooks},
        {kProfileManager, "FUNC_PROFILES", windowLooks},
        {kApply, "CONTROL2_APPLY", applyLooks},
        {kMacro, "FUNC_MACRO", windowLooks},
        {kMainLink, "SOLVIN_LINK", linkLooks},
        {kFacebookLink, "FACEBOOK_LINK", linkLooks},
        {kTwitterLink, "TWITTER_LINK", linkLooks},
        {kHelp, "CONTROL_HELP", windowLooks},
        {kMinimize, "CONTROL_MINIMIZE", windowLooks},
        {kClose, "CONTROL_CLOSE", windowLooks},
        {kMenu, "CONTROL_MENU", windowLooks},
        {kLockCaps, "LOCK_CAPS", indicatorLooks},
        {kLockNum, "LOCK_NUM", indicatorLooks},
        {kLockScroll, "LOCK_SCROLL", indicatorLooks},
        {kBank, "LOCK_AB", indicatorLooks},
        {kFlip0, "FLIP_0", ButtonLooks{m_normal, m_normal, m_normal, m_normal, m_disable}},
        {kFlip1, "FLIP_1", keyLooks},
        {kFlip2, "FLIP_2", keyLooks},
        {kVersion, "SOLVIN_VER", labelLooks},
        {kProfile1, "FUNC_PROFILE1", keyLooks},
        {kProfile1 + 1, "FUNC_PROFILE2", keyLooks},
        {kProfile1 + 2, "FUNC_PROFILE3", keyLooks},
        {kDefault, "FUNC_DEFAULT", keyLooks},
        {kReport1, "FUNC_REPORT1", keyLooks},
        {kReport2, "FUNC_REPORT2", keyLooks},
        {kReport3, "FUNC_REPORT3", keyLooks},
        {kReport4, "FUNC_REPORT4", keyLooks},
    };
    for (const Skinned& s : table)
        presentation::placeWithFaces(button(s.id), skin(), s.key, s.looks);
    placeArrows();

    for (int i = 0; i < 3; ++i)
        button(std::array{kMainLink, kFacebookLink, kTwitterLink}[std::size_t(i)])->setToolTip(m_links[i]);
    button(kHelp)->setToolTip(text("MAIN_HELP_PROMPT"));
    button(kMinimize)->setToolTip(text("MAIN_MINIMIZE_PROMPT"));
    button(kClose)->setToolTip(text("MAIN_CLOSE_PROMPT"));
    button(kMenu)->setToolTip(text("MAIN_MENU_PROMPT"));

    setCaptionStyles();
    // The version label shows its picture only.
    button(kVersion)->setText(QString());
    button(kVersion)->setEnabled(false);
    updateBankIndicator();
}

void CTesmarinDlg::setCaptionStyles()
{
    for (CImageButton* b : std::as_const(m_buttons))
        b->setCaptionStyle(centredCaption());
    widgets::CaptionStyle profileName = centredCaption();
    profileName.alignment = Qt::AlignLeft | Qt::AlignBottom;
    profileName.angle = 26.8;
    profileName.weight = 956;
    button(kProfileManager)->setCaptionStyle(profileName);
    button(kVersion)->setCaptionStyle(
        captionStyle("Verdana Unicode MS", 8, Qt::AlignLeft | Qt::AlignVCenter));
}

void CTesmarinDlg::placeArrows()
{
    // The arrows point up while the flip setting is on, down while it is off.
    presentation::placeTwoKey(button(kLeftArrow), skin(), "LEFT_ARROW", presentation::kSectionButtonInfo,
                              presentation::kSectionButtonInfo2,
                              m_flip ? "UP_ARROW_LEFT1" : "DOWN_ARROW_LEFT1", m_arrow);
    presentation::placeTwoKey(button(kRightArrow), skin(), "RIGHT_ARROW", presentation::kSectionButtonInfo,
                              presentation::kSectionButtonInfo2,
                              m_flip ? "UP_ARROW_RIGHT1" : "DOWN_ARROW_RIGHT1", m_arrow);
}

void CTesmarinDlg::setPostDrawLinks()
{
    // Pictures that overlap their neighbours: after one is drawn, its
    // neighbours are drawn again on top.
    m_postDraw.clear();
    m_postDraw.insert(button(kBank), m_gControls);
    m_postDraw.insert(button(1070), {kLeftArrow});
    m_postDraw.insert(button(kFlip0), {}); // filled by the flip setting (postDrawTargets)
    m_postDraw.insert(button(kFlip1), {kLeftArrow});
    m_postDraw.insert(button(kFlip2), {kRightArrow});
    for (auto it = m_postDraw.cbegin(); it != m_postDraw.cend(); ++it)
        it.key()->installEventFilter(this);
}

void CTesmarinDlg::applyFlip()
{
    // F1-F4 follow the setting, unless the skin left them out.
    for (int i = 0; i < 4; ++i) {
        char key[16];
        const auto k = model::keyButtonOfControl(kF1 + i);
        std::snprintf(key, sizeof key, "KEY_%03X", k ? unsigned(model::rowOf(k->keyId)) : 0u);
        button(kF1 + i)->setEnabled(m_flip == 0 && !presentation::skinRect(skin(), key).disablesButton());
    }
    for (int i = 0; i < kDCount; ++i)
        button(kD1 + i)->setEnabled(m_flip == 1);
    const QPixmap& first = m_normal; // the "normal 2" picture is the same file
    button(kFlip0)->setLooks({first, first, first, first, m_disable});
    std::vector<int> targets;
    if (m_flip)
        for (int i = 0; i < kDCount; ++i)
            targets.push_back(kD1 + i);
    else
        for (int i = 0; i < 4; ++i)
            targets.push_back(kF1 + i);
    targets.insert(targets.end(), {kF5, kFlip1, kFlip2});
    m_postDraw[button(kFlip0)] = targets;
    placeArrows();
}

void CTesmarinDlg::updateBankIndicator()
{
    // The picture is disabled, so it shows its disabled look: over in bank B.
    if (m_bankShared.load())
        button(kBank)->setLooks({m_over, m_over, m_over, m_over, m_normal});
    else
        button(kBank)->setLooks({m_normal, m_normal, m_normal, m_normal, m_over});
}

void CTesmarinDlg::refreshProfileName()
{
    const QString name =
        m_activeProfile < 0 ? text("DEFAULT_PROFILE_NAME") : fromUtf8(m_parts.keyboard->workingCopyName());
    button(kProfileManager)->setText(name);
    button(kProfileManager)->setToolTip(text("PROFILE_TIP") + name);
}

void CTesmarinDlg::setLanguage(int languageIndex)
{
    if (m_about)
        m_about->languageMessage(languageIndex);
    if (m_parts.editor->isOpen())
        m_parts.editor->languageMessage(languageIndex);
    button(kMinimize)->setToolTip(text("MAIN_MINIMIZE_PROMPT", languageIndex));
    button(kMenu)->setToolTip(text("MAIN_MENU_PROMPT", languageIndex));
    button(kClose)->setToolTip(text("MAIN_CLOSE_PROMPT", languageIndex));
    const std::pair<int, QString> captions[] = {
        {kProfile1, text("PROFILE_1", languageIndex)},      {kProfile1 + 1, text("PROFILE_2", languageIndex)},
        {kProfile1 + 2, text("PROFILE_3", languageIndex)},  {kMacro, text("PROFILE_MACRO", languageIndex)},
        {kDefault, text("PROFILE_DEFAULT", languageIndex)}, {kOk, text("PROFILE_OK", languageIndex)},
        {kCancel, text("PROFILE_CANCLE", languageIndex)},   {kApply, text("PROFILE_APPLY", languageIndex)},
    };
    for (const auto& [id, caption] : captions) {
        button(id)->setText(caption);
        button(id)->setCaptionStyle(centredCaption());
    }
}

// --- Window messages ------------------------------------------------------

std::uint32_t CTesmarinDlg::windowMessage(const platform::WindowMessage& message)
{
    using namespace platform;
    switch (message.message) {
    case kMsgKill:
        if (message.wParam == kTagKill)
            exitSequence();
        break;
    case kMsgOpen:
        if (message.wParam == kTagOpen)
            openWindow();
        break;
    case kMsgInit:
        if (message.wParam == kTagInit)
            initMessage();
        break;
    case kMsgProfile:
        if (message.wParam == kTagProfile)
            profileMessage({});
        break;
    case kMsgBank:
        if (message.wParam == kTagLed)
            bankMessage(m_bankShared.load(), {});
        break;
    case kMsgLanguage:
        if (message.wParam == kTagLanguage)
            setLanguage(int(message.lParam));
        break;
    case kMsgApply:
        runApply();
        break;
    default:
        break;
    }
    return 0;
}

void CTesmarinDlg::postWindowMessage(const platform::WindowMessage& message)
{
    QMetaObject::invokeMethod(
        this, [this, message] { windowMessage(message); }, Qt::QueuedConnection);
}

void CTesmarinDlg::initMessage()
{
    if (!m_tray) {
        m_tray = new widgets::CTrayIcon(this);
        connect(m_tray, &widgets::CTrayIcon::command, this, &CTesmarinDlg::command);
        m_tray->create(text("KEYBOARD_TRAY_DESC"), [this](int id) {
            switch (id) {
            case kCommandOpen:
                return text("MENU_11");
            case kCommandAbout:
                return text("MENU_22");
            default:
                return text("MENU_33");
            }
        });
    }
    refreshProfileName();
    m_initDone = true;
    hideWindow();
}

void CTesmarinDlg::profileMessage(std::function<void()> handled)
{
    auto profile = std::make_shared<int>(-1);
    runJob({[this, profile] {
                m_parts.keyboard->syncFromKeyboard(ChangedState::Clear);
                *profile = m_parts.keyboard->activeProfile();
            },
            [this, profile] {
                const int p = *profile;
                m_activeProfile = p;
                // A profile outside 0..2 leaves the buttons and the lighting profile as they are.
                if (p >= 0 && p <= 2) {
                    for (int i = 0; i < 3; ++i)
                        button(kProfile1 + i)->setSelected(i == p);
                    m_lightingProfile = p;
                }
                refreshProfileName();
            },
            std::move(handled)});
}

void CTesmarinDlg::bankMessage(int bank, std::function<void()> handled)
{
    auto marks = std::make_shared<Marks>();
    runJob({[this, marks, bank] { *marks = computeMarks(true, bank); },
            [this, marks] {
                showMarks(*marks);
                updateBankIndicator();
            },
            std::move(handled)});
}

void CTesmarinDlg::lightingTimer()
{
    m_lightingTimer.stop();
    // The lighting panel reloads the keyboard's lighting here once it exists;
    // it waits its turn behind a running transfer like the other messages.
    runJob({[] {}, [] {}});
}

// --- Device presence ------------------------------------------------------

namespace {

// Runs handler(done) on the window's thread and returns once done() was called.
template <typename Handler> void sendAndWait(QObject* window, Handler handler)
{
    if (QThread::currentThread() == window->thread()) {
        handler(std::function<void()>{});
        return;
    }
    auto handled = std::make_shared<std::promise<void>>();
    std::future<void> finished = handled->get_future();
    QMetaObject::invokeMethod(
        window, [handler, handled] { handler([handled] { handled->set_value(); }); }, Qt::QueuedConnection);
    finished.wait();
}

} // namespace

void CTesmarinDlg::sendProfileMessage()
{
    sendAndWait(this, [this](std::function<void()> done) { profileMessage(std::move(done)); });
}

void CTesmarinDlg::sendBankMessage(int bank)
{
    m_bankShared = bank & 1;
    sendAndWait(this, [this, bank](std::function<void()> done) { bankMessage(bank & 1, std::move(done)); });
}

void CTesmarinDlg::showDeviceState(bool special, int resource)
{
    QMetaObject::invokeMethod(
        this,
        [this, special, resource] {
            if (m_tray)
                m_tray->showDeviceState(special, resource);
        },
        Qt::AutoConnection);
}

void CTesmarinDlg::setDeviceCount(int count)
{
    m_deviceCount = count;
}

void CTesmarinDlg::hideWindowFromDevice()
{
    QMetaObject::invokeMethod(
        this, [this] { hideWindow(); }, Qt::AutoConnection);
}

void CTesmarinDlg::requestLightingRefresh()
{
    QMetaObject::invokeMethod(&m_lightingTimer, qOverload<>(&QTimer::start), Qt::AutoConnection);
}

void CTesmarinDlg::showDefaultMapFailure()
{
    QMetaObject::invokeMethod(
        this, [this] { prompter().inform(this, text("MAIN_DEFAULT_MATRIX_PROMPT")); }, Qt::QueuedConnection);
}

void CTesmarinDlg::waitInitDone() const
{
    while (!m_initDone.load())
        std::this_thread::sleep_for(kInitPollInterval);
}

// --- What the flows see ---------------------------------------------------

void CTesmarinDlg::setChanged(bool changed)
{
    m_changed = changed;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (CImageButton* apply = button(kApply))
                apply->setEnabled(m_changed.load());
        },
        Qt::AutoConnection);
}

CTesmarinDlg::Marks CTesmarinDlg::computeMarks(bool gKeysOnly, int bank)
{
    Marks marks;
    const int profile = m_parts.keyboard->activeProfile();
    // Marks come only from the three on-board profiles' areas.
    if (profile < 0 || profile > 2)
        return marks;
    marks.profile = profile;
    const int gBase = bank ? 265 : 256;
    for (std::size_t g = 0; g < m_gControls.size(); ++g)
        marks.buttons.emplace_back(m_gControls[g], m_parts.keyboard->hasAssignment(profile, gBase + int(g)));
    if (!gKeysOnly)
        for (const model::KeyButton& k : model::keyButtons())
            marks.buttons.emplace_back(k.controlId,
                                       m_parts.keyboard->hasAssignment(profile, int(model::rowOf(k.keyId))));
    return marks;
}

void CTesmarinDlg::showMarks(const Marks& marks)
{
    if (marks.profile < 0)
        return;
    const ButtonLooks keyLooks{m_normal, m_over, m_down, m_normal, m_disable};
    for (const auto& [id, marked] : marks.buttons) {
        CImageButton* b = button(id);
        b->setLooks(keyLooks);
        b->setSelected(marked);
    }
}

void CTesmarinDlg::redrawKeyButtons()
{
    Marks marks = computeMarks(false, m_bankShared.load());
    QMetaObject::invokeMethod(
        this, [this, marks] { showMarks(marks); }, Qt::AutoConnection);
}

void CTesmarinDlg::refreshProfileNameFromFlow()
{
    const int profile = m_parts.keyboard->activeProfile();
    QMetaObject::invokeMethod(
        this,
        [this, profile] {
            m_activeProfile = profile;
            refreshProfileName();
        },
        Qt::AutoConnection);
}

void CTesmarinDlg::showBusy()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_busy->setPixmap(m_busyFrames[std::size_t(m_busyFrame)]);
            m_busy->show();
            m_busyTimer.start();
        },
        Qt::AutoConnection);
}

void CTesmarinDlg::hideBusy()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_busyTimer.stop();
            m_busy->hide();
        },
        Qt::AutoConnection);
}

void CTesmarinDlg::advanceBusyFrame()
{
    // The cycle goes on where it stopped at the next Apply.
    m_busy->setPixmap(m_busyFrames[std::size_t(m_busyFrame)]);
    m_busyFrame = (m_busyFrame + 1) % int(m_busyFrames.size());
}

bool CTesmarinDlg::isKeyEditorOpen() const
{
    return callOnThreadOf(const_cast<CTesmarinDlg*>(this), [this] { return m_parts.editor->isOpen(); });
}

void CTesmarinDlg::applyFromFlow()
{
    m_parts.keyboard->applyToKeyboard();
}

// --- Commands -------------------------------------------------------------

void CTesmarinDlg::command(int id)
{
    if (m_inExit)
        return;
    if (id == kOk)
        accept();
    else if (id == kCancel)
        reject();
    else if (model::gKeyOfControl(id) || model::keyButtonOfControl(id) || (id >= kD1 && id < kD1 + kDCount))
        keyClick(id); // the lighting panel, once built, takes key clicks while open
    else if (id == kProfileManager)
        ; // the profile manager is a dialog of its own, not built yet
    else if (id == kApply)
        runApply();
    else if (id == kMacro)
        keyClick(kG9);
    else if (id == kMainLink)
        platform::openWebAddress(m_links[0]);
    else if (id == kFacebookLink)
        platform::openWebAddress(m_links[1]);
    else if (id == kTwitterLink)
        platform::openWebAddress(m_links[2]);
    else if (id == kHelp)
        platform::openHelpPage(m_parts.paths);
    else if (id == kMinimize)
        showMinimized();
    else if (id == kClose || id == kCommandExit)
        exitSequence();
    else if (id == kFlip1 || id == kFlip2)
        toggleFlip();
    else if (isProfileButton(id))
        selectProfile(id - kProfile1);
    else if (id == kDefault)
        resetToDefaults();
    else if (id == kMenu)
        showButtonMenu();
    else if (reportChoiceOf(id) >= 0)
        selectReportRate(reportChoiceOf(id));
    else if (id == kCommandOpen)
        openWindow();
    else if (id == kCommandAbout)
        showAbout();
    else if (id == kCommandRestore)
        runJob({[this] { m_parts.keyboard->restoreFromFile(); }, {}});
    else if (id == kCommandBackup)
        runJob({[this] { m_parts.keyboard->backupToFile(); }, {}});
}

void CTesmarinDlg::systemCommand(int id)
{
    if ((id & 0xFFF0) == kSystemAbout)
        showAbout();
}

void CTesmarinDlg::keyClick(int controlId)
{
    int slot = -1;
    if (const auto g = model::gKeyOfControl(controlId))
        slot = (m_bankShared.load() ? 265 : 256) + int(*g);
    else if (const auto key = model::keyButtonOfControl(controlId))
        slot = int(model::rowOf(key->keyId));
    if (slot < 0)
        return; // D1-D6 carry no assignment
    CImageButton* b = button(controlId);
    // The looks of the key being edited.
    b->setLooks({m_over, m_over, m_down, m_normal, m_over});
    m_parts.editor->open(0, slot, controlId, controlId == kG9);
    // The editor gives the button its looks back when it closes; one that is
    // already closed again has done so, or never opened.
    if (!m_parts.editor->isOpen())
        b->setLooks({m_normal, m_over, m_down, m_normal, m_disable});
}

void CTesmarinDlg::selectProfile(int profile)
{
    // The lighting panel shows this profile from now on (it reloads here once built).
    m_lightingProfile = profile;
    auto result = std::make_shared<int>(0);
    auto marks = std::make_shared<Marks>();
    runJob({[this, profile, result, marks] {
                if (m_parts.keyboard->activeProfile() == profile) {
                    *result = -1;
                    return;
                }
                *result = m_parts.keyboard->switchProfile(profile);
                if (*result == 1)
                    *marks = computeMarks(false, m_bankShared.load());
            },
            [this, profile, result, marks] {
                if (*result != 1)
                    return;
                m_activeProfile = profile;
                for (int i = 0; i < 3; ++i)
                    button(kProfile1 + i)->setSelected(i == profile);
                showMarks(*marks);
                refreshProfileName();
            }});
}

void CTesmarinDlg::resetToDefaults()
{
    if (!prompter().ask(this, text("MAIN_PROMPT_DEFAULT")))
        return;
    auto marks = std::make_shared<Marks>();
    runJob({[this, marks] {
                const int profile = m_parts.keyboard->activeProfile();
                // Without a known profile there is no area to reset.
                if (profile < 0 || profile > 2)
                    return;
                std::vector<int> records;
                const int gBase = m_bankShared.load() ? 265 : 256;
                for (std::size_t g = 0; g < m_gControls.size(); ++g)
                    records.push_back(gBase + int(g));
                for (const model::KeyButton& k : model::keyButtons())
                    records.push_back(int(model::rowOf(k.keyId)));
                m_parts.keyboard->clearAssignments(profile, records);
                *marks = computeMarks(false, m_bankShared.load());
                setChanged(true);
                m_parts.keyboard->applyToKeyboard();
            },
            [this, marks] { showMarks(*marks); }});
}

void CTesmarinDlg::toggleFlip()
{
    m_flip = 1 - m_flip;
    if (m_parts.settings)
        m_parts.settings->setText(platform::kProfilesSection, kFlipKey, QString::number(m_flip));
    applyFlip();
}

void CTesmarinDlg::selectReportRate(int choice)
{
    for (int r = 0; r < 4; ++r)
        button(kReportButtons[r])->setSelected(r == choice);
    m_reportRate = choice;
    const int profile = m_lightingProfile;
    runJob({[this, profile, choice] { m_parts.keyboard->writeReportRate(profile, choice); }, {}});
}

QMenu* CTesmarinDlg::buttonMenu()
{
    if (!m_buttonMenu) {
        m_buttonMenu = std::make_unique<QMenu>();
        QAction* restore = m_buttonMenu->addAction(QString());
        restore->setData(kCommandRestore);
        QAction* backup = m_buttonMenu->addAction(QString());
        backup->setData(kCommandBackup);
        connect(m_buttonMenu.get(), &QMenu::triggered, this,
                [this](QAction* action) { command(action->data().toInt()); });
    }
    const auto actions = m_buttonMenu->actions();
    actions[0]->setText(text("MENU_1"));
    actions[1]->setText(text("MENU_2"));
    return m_buttonMenu.get();
}

void CTesmarinDlg::showButtonMenu()
{
    buttonMenu()->popup(QCursor::pos());
}

void CTesmarinDlg::runApply()
{
    runJob({[this] { m_parts.keyboard->applyToKeyboard(); }, {}});
}

void CTesmarinDlg::accept()
{
    runJob({[this] { m_parts.keyboard->applyToKeyboard(); }, [this] { hideWindow(); }});
}

void CTesmarinDlg::reject()
{
    hideWindow();
}

void CTesmarinDlg::closeEvent(QCloseEvent* event)
{
    // The system close command only hides the window; the program stays in the tray.
    event->ignore();
    if (!m_inExit)
        hideWindow();
}

void CTesmarinDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The frameless window has no system menu of the desktop's: this one
    // stands in for it.
    QMenu menu;
    QAction* about = menu.addAction(text("MENU_22"));
    if (menu.exec(event->globalPos()) == about)
        systemCommand(kSystemAbout);
}

void CTesmarinDlg::openWindow()
{
    if (m_deviceCount.load() > 0) {
        makeApplicationWindow();
        showNormal();
        raise();
        activateWindow();
    } else {
        prompter().inform(nullptr, text("MAIN_NO_DEVICE_PROMPT"));
    }
}

void CTesmarinDlg::hideWindow()
{
    // Without a notification area a hidden window could not be reached again:
    // it is minimised instead, with a taskbar button.
    if (m_tray && !m_tray->isVisibleInTray()) {
        makeApplicationWindow();
        showMinimized();
    } else {
        hide();
    }
}

void CTesmarinDlg::makeApplicationWindow()
{
    // A tool window has no taskbar button; an application window has one.
    if (windowFlags() & Qt::Tool)
        setWindowFlags((windowFlags() & ~Qt::Tool) | Qt::Window);
}

void CTesmarinDlg::showAbout()
{
    if (m_about)
        return; // one at a time; the open one stays as it is
    m_about = new CAboutDlg([this](const char* key, int index) { return text(key, index); }, m_links[0],
                            [this] { platform::openHelpPage(m_parts.paths); });
    m_about->show();
    m_about->languageMessage(m_parts.texts->currentIndex());
}

void CTesmarinDlg::exitSequence()
{
    if (m_inExit)
        return;
    if (m_jobRunning) {
        // The transfer under way finishes first; nothing queued after it runs.
        m_exitPending = true;
        return;
    }
    m_inExit = true;
    hide();
    if (m_about)
        m_about->close();
    m_parts.editor->close();
    if (m_parts.releaseInstance)
        m_parts.releaseInstance();
    if (m_parts.namedEvents)
        m_parts.namedEvents->close();
    if (m_tray)
        m_tray->remove();
    setChanged(false);
    if (m_parts.releaseImages)
        m_parts.releaseImages();
    emit exitFinished();
}

// --- Jobs -----------------------------------------------------------------

void CTesmarinDlg::runJob(Job job)
{
    if (m_inExit || m_exitPending) {
        if (job.handled)
            job.handled();
        return;
    }
    m_jobs.push_back(std::move(job));
    if (!m_jobRunning)
        startNextJob();
}

void CTesmarinDlg::startNextJob()
{
    if (m_jobs.empty())
        return;
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_jobRunning = true;
    QPointer<CTesmarinDlg> self(this);
    m_worker->post([self, work = std::move(job.work), done = std::move(job.done),
                    handled = std::move(job.handled)]() mutable {
        if (work)
            work();
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, done, handled] { self->finishJob(done, handled); }, Qt::QueuedConnection);
        else if (handled)
            handled();
    });
}

void CTesmarinDlg::finishJob(const std::function<void()>& done, const std::function<void()>& handled)
{
    m_jobRunning = false;
    if (done)
        done();
    if (handled)
        handled();
    if (m_exitPending) {
        m_exitPending = false;
        dropJobs();
        exitSequence();
        return;
    }
    startNextJob();
}

void CTesmarinDlg::dropJobs()
{
    std::deque<Job> dropped;
    dropped.swap(m_jobs);
    for (const Job& job : dropped)
        if (job.handled)
            job.handled();
}

void CTesmarinDlg::waitForJobs()
{
    while (m_jobRunning || !m_jobs.empty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
}

bool CTesmarinDlg::isInputEvent(const QEvent* event) const
{
    // A release passes: it ends a drag begun before the transfer, and clicks
    // nothing whose press was held back.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

bool CTesmarinDlg::belongsToWindow(const QObject* object) const
{
    if (!object || !object->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(object);
    return widget == this || isAncestorOf(widget);
}

bool CTesmarinDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        // Post-draw links: once a linked button has been drawn, its
        // neighbours that do not overlap it are drawn again (overlapping
        // ones are repainted with it).
        const auto it = m_postDraw.constFind(watched);
        if (it != m_postDraw.cend()) {
            auto* source = static_cast<CImageButton*>(watched);
            const bool normalLook = source->currentLook() == CImageButton::Look::Normal;
            const bool arrowLink = watched == button(kFlip1) || watched == button(kFlip2);
            if (!arrowLink || normalLook) {
                const bool handled = QObject::eventFilter(watched, event);
                for (int id : *it)
                    if (CImageButton* target = button(id);
                        target && !target->geometry().intersects(source->geometry()))
                        target->update();
                return handled;
            }
        }
        return false;
    }
    if (!belongsToWindow(watched))
        return false;
    // The user's input waits until the transfer under way has finished.
    if (m_jobRunning && isInputEvent(event))
        return true;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
            return true;
        const bool arrow =
            key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        if (arrow && m_modeCombo && focusWidget() == m_modeCombo)
            return true;
    }
    return false;
}

} // namespace tesmarin::ui
