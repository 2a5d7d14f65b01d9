#include "ui/main/tesmarindlg.h"

#include "device/presence.h"
#include "platform/namedevents.h"
#include "platform/settings.h"
#include "platform/shellopen.h"
#include "presentation/picturestore.h"
#include "ui/common/controlids.h"
#include "ui/common/dialoghost.h"
#include "ui/common/uitexts.h"
#include "ui/firmware/firmwareupdate.h"
#include "ui/keys/keyassignments.h"
#include "ui/lighting/lightingpanel.h"
#include "ui/main/aboutdlg.h"
#include "ui/main/busyindicator.h"
#include "ui/main/languagemenu.h"
#include "ui/main/mainbuttons.h"
#include "ui/profiles/autoswitch.h"
#include "ui/profiles/profilebar.h"
#include "widgets/focusorder.h"
#include "widgets/picturecache.h"
#include "widgets/trayicon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWindow>

#include <algorithm>
#include <array>
#include <future>

namespace tesmarin::ui {

using namespace control;
using widgets::CImageButton;

namespace {

using presentation::fromUtf8;

// Every dialog window shown, through its cancel operation.
void rejectOpenDialogs(const QWidget* except)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (auto* dialog = qobject_cast<QDialog*>(*it); dialog && dialog != except && dialog->isVisible())
            dialog->reject();
}

} // namespace

CTesmarinDlg::CTesmarinDlg(MainWindowParts parts, QWidget* parent)
    : CBaseDialog(parent, parts.paths.mainSkinFile.toStdString(), parts.paths.skinFolder.toStdString()),
      m_parts(std::move(parts)), m_view(*this), m_keyboard(m_parts.keyboard(m_view)),
      m_grid(new KeyGrid(this)), m_buttons(new MainButtons(this, *m_grid)), m_busy(new BusyIndicator(this)),
      m_lighting(
          new LightingPanel(*this, *m_grid, m_jobs, m_active, *m_parts.texts, m_parts.lightingOptionFile))
{
    setObjectName(QStringLiteral("CTesmarinDlg"));
    const DialogHost dialogs{m_parts.paths,    m_parts.texts,    m_parts.settings,          &m_jobs,
                             m_keyboard.get(), m_parts.prompter, [this] { command(kHelp); }};
    m_keys = new KeyAssignments({this, m_grid, &m_jobs, m_keyboard.get(), &m_view, m_parts.prompter,
                                 m_parts.texts, m_parts.paths, m_parts.settings, m_parts.editor});
    m_profiles = new ProfileBar(
        this, [this](int id) { return button(id); }, m_active, *m_keys, *m_lighting, m_view, dialogs);
    m_firmware = new FirmwareUpdate(this, dialogs, m_active);
    followApplications();
    m_lighting->setKeyboard(m_parts.lighting);
    m_languageMenu = std::make_unique<LanguageMenu>(*m_parts.texts);
    connect(m_languageMenu.get(), &LanguageMenu::chosen, this, &CTesmarinDlg::chooseLanguage);

    connect(m_buttons, &MainButtons::clicked, this, &CTesmarinDlg::command);
    connect(m_grid, &KeyGrid::bankChanged, m_buttons, &MainButtons::showBank);
    connect(m_lighting, &LightingPanel::keyGridReleased, m_keys, &KeyAssignments::showKeyMarks);
    connect(m_lighting, &LightingPanel::writeFailed, this,
            [this] { prompter().inform(this, uiText(texts(), "EXTRA_LIGHTING_WRITE_FAILED")); });
    connect(this, &CTesmarinDlg::languageChanged, m_keys, &KeyAssignments::setLanguage);
    connect(this, &CTesmarinDlg::languageChanged, m_profiles, &ProfileBar::setLanguage);
    connect(this, &CTesmarinDlg::languageChanged, m_firmware, &FirmwareUpdate::setLanguage);
    connect(this, &CTesmarinDlg::languageChanged, m_lighting, &LightingPanel::setLanguage);
    connect(this, &CTesmarinDlg::closing, m_keys, &KeyAssignments::closeEditor);
    connect(this, &CTesmarinDlg::closing, m_profiles, &ProfileBar::closeManager);
    connect(this, &CTesmarinDlg::closing, m_firmware, &FirmwareUpdate::close);

    // The user's own exit: changes not applied yet are not lost without a
    // word. Apply closes once the keyboard took them (else Apply has told why
    // and the window stays); the KILL handshake and the session's end never ask.
    const auto exitAsked = [this] {
        if (m_view.isChanged()) {
            const ApplyChoice choice = prompter().askToApply(
                this, {uiText(texts(), "EXTRA_CLOSE_UNAPPLIED"), uiText(texts(), "EXTRA_CLOSE_APPLY"),
                       uiText(texts(), "EXTRA_CLOSE_DISCARD"), uiText(texts(), "EXTRA_CLOSE_CANCEL")});
            if (choice == ApplyChoice::Cancel)
                return;
            if (choice == ApplyChoice::Apply) {
                runApply([this] {
                    if (!m_view.isChanged())
                        exitSequence();
                });
                return;
            }
        }
        exitSequence();
    };
    // A dialog that cannot be shown ends the program with its reason.
    const auto open = [this](const std::function<bool()>& show, const std::function<QString()>& failure) {
        if (!show())
            emit dialogFailed(failure());
    };
    m_commands = {
        {kOk, [this] { accept(); }},
        {kCancel, [this] { reject(); }},
        {kApply, [this] { runApply(); }},
        {kMacro, [this] { m_grid->click(kG9); }},
        {kHelp, [this] { platform::openHelpPage(m_parts.paths, texts().currentLangId()); }},
        {kMinimize, [this] { showMinimized(); }},
        {kClose, exitAsked},
        {kCommandExit, exitAsked},
        {kFlip1, [this] { toggleFlip(); }},
        {kFlip2, [this] { toggleFlip(); }},
        {kDefault, [this] { m_profiles->resetToDefaults(); }},
        {kMenu, [this] { buttonMenu()->popup(QCursor::pos()); }},
        {kCommandOpen, [this] { openWindow(); }},
        {kCommandAbout, [this] { showAbout(); }},
        {kSystemAbout, [this] { showAbout(); }},
        {kCommandRestore, [this] { m_profiles->restoreFromFile(); }},
        {kCommandBackup, [this] { m_profiles->backupToFile(); }},
        {kProfileManager,
         [this, open] {
             open([this] { return m_profiles->openManager(); },
                  [this] { return m_profiles->managerFailure(); });
         }},
        {kCommandUpdate,
         [this, open] {
             open([this] { return m_firmware->open(); }, [this] { return m_firmware->failure(); });
         }},
    };
    for (int link : {kMainLink, kFacebookLink, kTwitterLink})
        m_commands.insert(link, [this, link] { platform::openWebAddress(m_buttons->link(link)); });
    for (int p = 0; p < 3; ++p)
        m_commands.insert(kProfile1 + p, [this, p] { m_profiles->switchTo(p); });
    for (int r = 0; r < 4; ++r)
        m_commands.insert(kReportButtons[r], [this, r] { m_profiles->chooseReportRate(r); });

    m_jobs.holdInputOf(this);
    qApp->installEventFilter(this);
}

CTesmarinDlg::~CTesmarinDlg()
{
    qApp->removeEventFilter(this);
}

CImageButton* CTesmarinDlg::button(int controlId) const
{
    CImageButton* b = m_grid->button(controlId);
    return b ? b : m_buttons->button(controlId);
}

bool CTesmarinDlg::initialise()
{
    // The four state pictures load on a worker while the skin's own pictures
    // load here. One after the other: a picture decoded at the first start
    // is freed once kept, before the next is decoded.
    static constexpr std::array kStateNames{"main_normal.jpg", "main_over.jpg", "main_down.jpg",
                                            "main_disable.jpg"};
    std::array<QString, kStateNames.size()> statePaths;
    std::transform(kStateNames.begin(), kStateNames.end(), statePaths.begin(),
                   [this](const char* name) { return picturePath(name); });
    std::future<std::array<QImage, kStateNames.size()>> statePictures =
        std::async(std::launch::async, [statePaths] {
            std::array<QImage, kStateNames.size()> pictures;
            std::transform(statePaths.begin(), statePaths.end(), pictures.begin(),
                           [](const QString& path) { return presentation::loadSkinPicture(path); });
            return pictures;
        });
    // 1: the skin: background, size and shape.
    if (initialiseSkin() != SkinStatus::Ok)
        return false;
    // 3: the window's icons.
    setWindowIcon(widgets::trayIconPicture(widgets::kIconNoKeyboard));
    // 4: not initialised yet; the keyboard's profile is not known.
    m_initDone = false;
    // 5-6: the HID library is bound by the application; device watching starts here.
    if (m_parts.startDeviceLink)
        m_parts.startDeviceLink();
    // 8: the edit image starts as the default image, nothing to apply.
    m_view.setChanged(false);
    // 9-10: pictures and links. The second set (normal 2 ... disable 2) is
    // the same files: the pixmaps are shared. The two colour pictures are
    // never drawn, so they are not loaded.
    QPixmap* const targets[] = {&m_pictures.normal, &m_pictures.over, &m_pictures.down, &m_pictures.disable};
    std::array<QImage, kStateNames.size()> loaded = statePictures.get();
    for (std::size_t i = 0; i < loaded.size(); ++i)
        *targets[i] = QPixmap::fromImage(std::move(loaded[i]));
    m_pictures.dimNormal();
    loadPictures();
    // 11-12: the key grid and the other buttons.
    applyFlip();
    button(kHelp)->setToolTip(uiText(texts(), "MAIN_HELP_PROMPT"));
    m_buttons->showBank(m_grid->bank());
    // 14: the lighting panel's pictures and controls.
    m_lighting->setUp();
    widgets::orderTabsByLayout(this);
    // 15: no taskbar button while hidden; from now on handshakes are answered.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    if (m_parts.markReady)
        m_parts.markReady(*this);
    // 16: the caption.
    setWindowTitle(uiText(texts(), "MAIN_CAPTION"));
    // 17: the named events for other programs.
    if (m_parts.namedEvents)
        m_parts.namedEvents->create();
    // 18: finish start-up once the event loop runs, then the texts of the language.
    postWindowMessage({platform::kMsgInit, platform::kTagInit, 0});
    windowMessage(platform::languageMessage(std::uint32_t(texts().currentIndex())));
    return true;
}

void CTesmarinDlg::loadPictures()
{
    widgets::CPictureCache cache;
    std::array<QPixmap, BusyIndicator::kFrameCount> frames;
    for (int c = 0; c < BusyIndicator::kFrameCount; ++c)
        frames[std::size_t(c)] =
            cache.picture(picturePath(qPrintable(QStringLiteral("jdt%1.bmp").arg(c + 1))));
    m_grid->place(skin(), m_pictures);
    m_grid->setCaptionStyle(MainButtons::centredCaption());
    m_buttons->place(skin(), m_pictures, cache.picture(picturePath("Arrow.jpg")));
    // 13: the stored flip setting; any number other than 0 counts as on.
    bool ok = false;
    const int stored =
        m_parts.settings
            ? m_parts.settings->text(platform::kProfilesSection, kFlipKey, QStringLiteral("0")).toInt(&ok)
            : 0;
    m_flip = ok && stored != 0 ? Flip::DKeys : Flip::FunctionKeys;
    // 14: the busy picture, hidden until an Apply shows it.
    m_busy->place(skin(), frames);
}

void CTesmarinDlg::applyFlip()
{
    for (int i = 0; i < kDCount; ++i)
        m_grid->button(kD1 + i)->setText(fillText(uiText(texts(), "MAIN_D_KEY"), QString::number(i + 1)));
    m_grid->setFlip(m_flip, skin());
    m_buttons->setFlip(m_flip, skin());
    // The D keys take the F keys' place: Tab follows them there.
    widgets::orderTabsByLayout(this);
}

void CTesmarinDlg::toggleFlip()
{
    m_flip = m_flip == Flip::DKeys ? Flip::FunctionKeys : Flip::DKeys;
    applyFlip();
    // The flip takes effect all the same; the user learns it will not last.
    if (m_parts.settings &&
        !m_parts.settings->setText(platform::kProfilesSection, kFlipKey, QString::number(int(m_flip))))
        prompter().inform(
            this, writeFailureText(texts(), m_parts.settings->location(), m_parts.settings->writeError()));
}

void CTesmarinDlg::setLanguage(int languageIndex)
{
    const auto text = [this, languageIndex](const char* key) {
        return fromUtf8(texts().text(presentation::TextSection::Text, key, languageIndex));
    };
    // The keys' names first: the key editor's title names its key.
    nameControls(languageIndex);
    // Message boxes and Qt's dialogs carry the program's name in their titles.
    QGuiApplication::setApplicationDisplayName(text("EXTRA_PROGRAM_NAME"));
    m_languageMenu->refresh();
    if (m_about)
        m_about->languageMessage(languageIndex);
    emit languageChanged(languageIndex);
    button(kMinimize)->setToolTip(text("MAIN_MINIMIZE_PROMPT"));
    button(kMenu)->setToolTip(text("MAIN_MENU_PROMPT"));
    button(kClose)->setToolTip(text("MAIN_CLOSE_PROMPT"));
    const std::pair<int, const char*> captions[] = {
        {kProfile1, kProfileNameKeys[0]},     {kProfile1 + 1, kProfileNameKeys[1]},
        {kProfile1 + 2, kProfileNameKeys[2]}, {kMacro, "PROFILE_MACRO"},
        {kDefault, "PROFILE_DEFAULT"},        {kOk, "PROFILE_OK"},
        {kCancel, "PROFILE_CANCLE"},          {kApply, "PROFILE_APPLY"},
    };
    for (const auto& [id, key] : captions) {
        button(id)->setText(text(key));
        button(id)->setCaptionStyle(MainButtons::centredCaption());
    }
}

void CTesmarinDlg::nameControls(int languageIndex)
{
    const auto lookup = [this, languageIndex](std::string_view key) {
        return texts().text(presentation::TextSection::Text, key, languageIndex);
    };
    const auto text = [&lookup](const char* key) { return fromUtf8(lookup(key)); };
    m_grid->nameKeys(lookup);
    // Buttons that show a picture only; the others are named by their captions
    // and tooltips.
    const std::pair<int, QString> names[] = {
        {kMainLink, text("EXTRA_LINK_HOME")},      {kFacebookLink, text("EXTRA_LINK_HELP")},
        {kTwitterLink, text("EXTRA_LINK_SOURCE")}, {kFlip1, text("EXTRA_FLIP_KEYS")},
        {kFlip2, text("EXTRA_FLIP_KEYS")},         {kReport1, text("EXTRA_REPORT_RATE_1")},
        {kReport2, text("EXTRA_REPORT_RATE_2")},   {kReport3, text("EXTRA_REPORT_RATE_3")},
        {kReport4, text("EXTRA_REPORT_RATE_4")},   {kLockCaps, text("EXTRA_LOCK_CAPS")},
        {kLockNum, text("EXTRA_LOCK_NUM")},        {kLockScroll, text("EXTRA_LOCK_SCROLL")},
    };
    for (const auto& [id, name] : names)
        button(id)->setAccessibleName(name);
    for (int id : {kProfile1, kProfile1 + 1, kProfile1 + 2, kReport1, kReport2, kReport3, kReport4})
        button(id)->setSelectionMeaning(CImageButton::Selection::Choice);
}

void CTesmarinDlg::chooseLanguage(int languageIndex)
{
    // The choice takes effect all the same; the user learns it will not last.
    if (!texts().chooseLanguage(languageIndex))
        prompter().inform(this, fromUtf8(texts().text(presentation::TextSection::Text,
                                                      "EXTRA_LANGUAGE_NOT_STORED", languageIndex)));
    windowMessage(platform::languageMessage(std::uint32_t(languageIndex)));
}

// --- Window messages ------------------------------------------------------

std::uint32_t CTesmarinDlg::windowMessage(const platform::WindowMessage& message)
{
    using namespace platform;
    const auto is = [&message](std::uint32_t number, std::uint32_t tag) {
        return message.message == number && message.wParam == tag;
    };
    if (is(kMsgKill, kTagKill))
        exitSequence();
    else if (is(kMsgOpen, kTagOpen))
        openWindow();
    else if (is(kMsgInit, kTagInit))
        initMessage();
    else if (is(kMsgProfile, kTagProfile))
        m_profiles->loadFromKeyboard({});
    else if (is(kMsgBank, kTagLed))
        m_keys->showBank(m_grid->bank(), {});
    else if (is(kMsgLanguage, kTagLanguage))
        setLanguage(int(message.lParam));
    else if (message.message == kMsgApply)
        runApply();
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
        m_tray->addMenu(m_languageMenu.get());
        m_tray->create(uiText(texts(), "KEYBOARD_TRAY_DESC"), [this](int id) {
            return uiText(texts(), id == kCommandOpen     ? "MENU_11"
                                   : id == kCommandAbout  ? "MENU_22"
                                   : id == kCommandUpdate ? "MENU_4"
                                                          : "MENU_33");
        });
    }
    m_active.set(m_active.profile(), ActiveProfile::Change::Told);
    m_initDone = true;
    emit initDone();
    hideWindow();
    // The rules' file is kept as it is until a change replaces it; the user
    // learns why the rules are not followed meanwhile.
    if (const std::string& problem = m_autoSwitch->loadProblem(); !problem.empty())
        prompter().inform(nullptr,
                          fillText(uiText(texts(), "EXTRA_RULES_DAMAGED"), QString::fromStdString(problem)));
}

void CTesmarinDlg::showDeviceState(int special, int icon)
{
    // Presence reports the present and absent states just before it stores
    // the new count; Open asks for the count.
    const int count = m_deviceCount;
    if (special == 0 && icon == device::kTrayPresent)
        m_deviceCount = 1;
    else if (special == 0 && icon == device::kTrayAbsent)
        m_deviceCount = 0;
    if (m_deviceCount != count)
        emit deviceCountChanged(m_deviceCount);
    if (m_tray)
        m_tray->showDeviceState(special ? widgets::DeviceState::Recording : widgets::DeviceState::Steady,
                                icon);
}

// --- Commands -------------------------------------------------------------

void CTesmarinDlg::command(int id)
{
    if (m_inExit)
        return;
    if (m_grid->button(id))
        m_grid->click(id);
    else if (const auto it = m_commands.constFind(id); it != m_commands.constEnd())
        (*it)();
}

QMenu* CTesmarinDlg::buttonMenu()
{
    if (!m_buttonMenu) {
        m_buttonMenu = std::make_unique<QMenu>();
        for (int id : {kCommandRestore, kCommandBackup, kCommandUpdate})
            m_buttonMenu->addAction(QString())->setData(id);
        m_buttonMenu->addMenu(m_languageMenu.get());
        connect(m_buttonMenu.get(), &QMenu::triggered, this, [this](QAction* action) {
            if (action->menu() == nullptr && !m_languageMenu->actions().contains(action))
                command(action->data().toInt());
        });
    }
    const auto actions = m_buttonMenu->actions();
    actions[0]->setText(uiText(texts(), "MENU_1"));
    actions[1]->setText(uiText(texts(), "MENU_2"));
    actions[2]->setText(uiText(texts(), "MENU_4"));
    return m_buttonMenu.get();
}

void CTesmarinDlg::runApply(std::function<void()> then)
{
    m_jobs.run({[this] { m_keyboard->applyToKeyboard(); }, std::move(then)});
}

void CTesmarinDlg::accept()
{
    runApply([this] { hideWindow(); });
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
    QAction* about = menu.addAction(uiText(texts(), "MENU_22"));
    if (menu.exec(event->globalPos()) == about)
        command(kSystemAbout);
}

void CTesmarinDlg::openWindow()
{
    if (m_deviceCount > 0) {
        makeApplicationWindow();
        showNormal();
        raise();
        activateWindow();
    } else {
        prompter().inform(nullptr, uiText(texts(), "MAIN_NO_DEVICE_PROMPT"));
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

void CTesmarinDlg::followApplications()
{
    m_autoSwitch = new AutoSwitch(
        {m_active, *m_profiles,
         [this] { return m_view.isChanged() || m_profiles->isManagerChanged() || m_keys->isEditorOpen(); },
         m_parts.focusWatch, m_parts.rulesFile, m_parts.ownWindows},
        this);
    connect(this, &CTesmarinDlg::deviceCountChanged, m_autoSwitch,
            [this](int count) { m_autoSwitch->setKeyboardPresent(count > 0); });
    // Edits end by Apply or by their dropping (a job), and the key editor and
    // the profile manager end by closing (the focus comes back).
    connect(this, &CTesmarinDlg::editsChanged, m_autoSwitch, &AutoSwitch::checkEdits);
    connect(&m_jobs, &JobQueue::jobFinished, m_autoSwitch, &AutoSwitch::checkEdits);
    connect(qApp, &QGuiApplication::focusWindowChanged, m_autoSwitch, &AutoSwitch::checkEdits);
}

void CTesmarinDlg::showAbout()
{
    if (m_about)
        return; // one at a time; the open one stays as it is
    m_about = new CAboutDlg(
        [this](const char* key, int index) {
            return fromUtf8(texts().text(presentation::TextSection::Text, key, index));
        },
        m_buttons->link(kMainLink), [this] { command(kHelp); });
    // The texts first: the window is sized for them before it shows.
    m_about->languageMessage(texts().currentIndex());
    m_about->show();
}

void CTesmarinDlg::exitSequence()
{
    if (m_inExit || m_jobs.isClosed())
        return;
    m_view.windDown();
    // An open dialog (a file dialog of Restore or Backup, a question) would
    // keep the exit waiting for the user: each is cancelled first, so the
    // flow that asked ends as on Cancel and the sequence runs at once.
    rejectOpenDialogs(this);
    // The transfer under way finishes first; nothing queued after it runs.
    m_jobs.closeAfterCurrent([this] {
        m_inExit = true;
        hide();
        if (m_about)
            m_about->close();
        emit closing();
        if (m_parts.releaseInstance)
            m_parts.releaseInstance();
        if (m_parts.namedEvents)
            m_parts.namedEvents->close();
        if (m_tray)
            m_tray->remove();
        m_view.setChanged(false);
        if (m_parts.releaseImages)
            m_parts.releaseImages();
        emit exitFinished();
    });
}

bool CTesmarinDlg::eventFilter(QObject* watched, QEvent* event)
{
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (keyEvent && watched->isWidgetType() &&
        (watched == this || isAncestorOf(static_cast<QWidget*>(watched)))) {
        // Enter and Escape neither apply nor close the window (Enter presses
        // the button that has the focus); F1 is help.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool onButton = qobject_cast<QAbstractButton*>(watched) != nullptr;
        if (((key == Qt::Key_Return || key == Qt::Key_Enter) && !onButton) || key == Qt::Key_Escape)
            return true;
        if (key == Qt::Key_F1) {
            if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                command(kHelp);
            return true;
        }
    }
    return CBaseDialog::eventFilter(watched, event);
}

} // namespace tesmarin::ui
