#include "ui/main/tesmarindlg.h"

#include "model/keybuttons.h"
#include "platform/namedevents.h"
#include "platform/settings.h"
#include "platform/shellopen.h"
#include "presentation/picturestore.h"
#include "ui/common/controlids.h"
#include "ui/editors/keysummaries.h"
#include "ui/editors/tesmarindlgcomposite.h"
#include "widgets/picturecache.h"
#include "widgets/trayicon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>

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

int reportChoiceOf(int id)
{
    for (int r = 0; r < 4; ++r)
        if (kReportButtons[r] == id)
            return r;
    return -1;
}

} // namespace

CTesmarinDlg::CTesmarinDlg(MainWindowParts parts, QWidget* parent)
    : CBaseDialog(kDialogId, parent, parts.paths.mainSkinFile.toStdString(),
                  parts.paths.skinFolder.toStdString()),
      m_parts(std::move(parts)), m_view(*this), m_keyboard(m_parts.keyboard(m_view)),
      m_grid(new KeyGrid(this)), m_buttons(new MainButtons(this, *m_grid)), m_busy(new BusyIndicator(this)),
      m_lighting(new LightingPanel(*this, *m_grid, m_jobs, *m_parts.texts, m_parts.lightingOptionFile))
{
    setObjectName(QStringLiteral("CTesmarinDlg"));
    connect(m_grid, &KeyGrid::keyClicked, this, &CTesmarinDlg::command);
    connect(m_buttons, &MainButtons::clicked, this, &CTesmarinDlg::command);
    m_lighting->setKeyboard(m_keyboard->lighting());
    connect(m_lighting, &LightingPanel::reportRateLoaded, this, [this](int choice) {
        m_buttons->selectReportRate(choice);
        m_reportRate = choice;
    });
    connect(m_lighting, &LightingPanel::keyGridReleased, this, &CTesmarinDlg::showKeyMarks);
    connect(m_lighting, &LightingPanel::writeFailed, this,
            [this] { m_parts.prompter->inform(this, text("EXTRA_LIGHTING_WRITE_FAILED")); });
    m_lightingTimer.setSingleShot(true);
    m_lightingTimer.setInterval(0);
    connect(&m_lightingTimer, &QTimer::timeout, this, &CTesmarinDlg::lightingTimer);
    m_jobs.holdInputOf(this);
    qApp->installEventFilter(this);
}

CTesmarinDlg::~CTesmarinDlg()
{
    qApp->removeEventFilter(this);
}

KeyEditor& CTesmarinDlg::editor() const
{
    if (!m_editor) {
        auto* self = const_cast<CTesmarinDlg*>(this);
        m_editor = m_parts.editor ? m_parts.editor(*self) : std::make_unique<Tesmarin_DlgComposite>(*self);
    }
    return *m_editor;
}

DialogHost CTesmarinDlg::dialogHost()
{
    return {m_parts.paths,    m_parts.texts,    m_parts.settings,          &m_jobs,
            m_keyboard.get(), m_parts.prompter, [this] { openHelpPage(); }};
}

CTesmarin_DlgProfile* CTesmarinDlg::profileManager() const
{
    if (!m_profiles) {
        auto* self = const_cast<CTesmarinDlg*>(this);
        m_profiles = new CTesmarin_DlgProfile(
            self->dialogHost(), [self](int profile) { self->showLoadedProfile(profile); }, self);
    }
    return m_profiles;
}

bool CTesmarinDlg::isProfileManagerChanged() const
{
    const CTesmarin_DlgProfile* profiles = m_profiles;
    return profiles && profiles->isChanged();
}

CTesmarin_DlgProfile* CTesmarinDlg::openProfileManager() const
{
    CTesmarin_DlgProfile* profiles = m_profiles;
    return profiles && profiles->openCount() > 0 ? profiles : nullptr;
}

CTesmarin_DlgUpdate* CTesmarinDlg::openUpdateDialog() const
{
    return m_update && m_update->openCount() > 0 ? m_update : nullptr;
}

CTesmarin_DlgUpdate* CTesmarinDlg::updateDialog() const
{
    if (!m_update) {
        auto* self = const_cast<CTesmarinDlg*>(this);
        m_update = new CTesmarin_DlgUpdate(self->dialogHost(), self);
    }
    return m_update;
}

CImageButton* CTesmarinDlg::button(int controlId) const
{
    CImageButton* b = m_grid->button(controlId);
    return b ? b : m_buttons->button(controlId);
}

QString CTesmarinDlg::text(const char* key) const
{
    return fromUtf8(m_parts.texts->text(key));
}

QString CTesmarinDlg::text(const char* key, int languageIndex) const
{
    return fromUtf8(m_parts.texts->text(presentation::TextSection::Text, key, languageIndex));
}

QString CTesmarinDlg::writeFailureText(const QString& file, const QString& reason) const
{
    return fillText(text("MAIN_SAVE_FAILED"), QStringLiteral("%1 (%2)").arg(file, reason));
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
    m_activeProfile = -1;
    // 5-6: the HID library is bound by the application; device watching starts here.
    if (m_parts.startDeviceLink)
        m_parts.startDeviceLink();
    // 8: the edit image starts as the default image, nothing to apply.
    setChanged(false);
    // 9-10: pictures and links. The second set (normal 2 ... disable 2) is
    // the same files: the pixmaps are shared. The two colour pictures are
    // never drawn, so they are not loaded.
    QPixmap* const targets[] = {&m_pictures.normal, &m_pictures.over, &m_pictures.down, &m_pictures.disable};
    std::array<QImage, kStateNames.size()> loaded = statePictures.get();
    for (std::size_t i = 0; i < loaded.size(); ++i)
        *targets[i] = QPixmap::fromImage(std::move(loaded[i]));
    loadPictures();
    // 11-12: the key grid and the other buttons.
    applyFlip();
    button(kHelp)->setToolTip(text("MAIN_HELP_PROMPT"));
    m_buttons->showBank(m_grid->bank());
    // 14: the lighting panel's pictures and controls.
    m_lighting->setUp();
    // 15: no taskbar button while hidden; from now on handshakes are answered.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    if (m_parts.markReady)
        m_parts.markReady(*this);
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
    m_flip = ok && stored != 0 ? 1 : 0;
    // 14: the busy picture, hidden until an Apply shows it.
    m_busy->place(skin(), frames);
}

void CTesmarinDlg::applyFlip()
{
    m_grid->setFlip(m_flip, skin());
    m_buttons->setFlip(m_flip, skin());
}

void CTesmarinDlg::showChanged(bool changed)
{
    button(kApply)->setEnabled(changed);
}

void CTesmarinDlg::showProfileName(int activeProfile)
{
    m_activeProfile = activeProfile;
    const QString name =
        activeProfile < 0 ? text("DEFAULT_PROFILE_NAME") : fromUtf8(m_keyboard->workingCopyName());
    button(kProfileManager)->setText(name);
    button(kProfileManager)->setToolTip(text("PROFILE_TIP") + name);
}

void CTesmarinDlg::setLanguage(int languageIndex)
{
    if (m_about)
        m_about->languageMessage(languageIndex);
    if (isEditorOpen())
        editor().languageMessage(languageIndex);
    m_lighting->setLanguage(languageIndex);
    if (CTesmarin_DlgProfile* profiles = openProfileManager())
        profiles->languageMessage(languageIndex);
    if (CTesmarin_DlgUpdate* update = openUpdateDialog())
        update->languageMessage(languageIndex);
    button(kMinimize)->setToolTip(text("MAIN_MINIMIZE_PROMPT", languageIndex));
    button(kMenu)->setToolTip(text("MAIN_MENU_PROMPT", languageIndex));
    button(kClose)->setToolTip(text("MAIN_CLOSE_PROMPT", languageIndex));
    const std::pair<int, const char*> captions[] = {
        {kProfile1, "PROFILE_1"},    {kProfile1 + 1, "PROFILE_2"},  {kProfile1 + 2, "PROFILE_3"},
        {kMacro, "PROFILE_MACRO"},   {kDefault, "PROFILE_DEFAULT"}, {kOk, "PROFILE_OK"},
        {kCancel, "PROFILE_CANCLE"}, {kApply, "PROFILE_APPLY"},
    };
    for (const auto& [id, key] : captions) {
        button(id)->setText(text(key, languageIndex));
        button(id)->setCaptionStyle(MainButtons::centredCaption());
    }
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
        profileMessage({});
    else if (is(kMsgBank, kTagLed))
        bankMessage(m_grid->bank(), {});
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
        m_tray->create(text("KEYBOARD_TRAY_DESC"), [this](int id) {
            return text(id == kCommandOpen     ? "MENU_11"
                        : id == kCommandAbout  ? "MENU_22"
                        : id == kCommandUpdate ? "MENU_4"
                                               : "MENU_33");
        });
    }
    showProfileName(m_activeProfile);
    m_initDone = true;
    emit initDone();
    hideWindow();
}

void CTesmarinDlg::profileMessage(std::function<void()> handled)
{
    auto profile = std::make_shared<int>(-1);
    m_jobs.run({[this, profile] {
                    m_keyboard->syncFromKeyboard(ChangedState::Clear);
                    *profile = m_keyboard->activeProfile();
                },
                [this, profile] { showLoadedProfile(*profile); }, std::move(handled)});
}

void CTesmarinDlg::showLoadedProfile(int profile)
{
    // A profile outside 0..2 leaves the buttons and the lighting profile as they are.
    if (profile >= 0 && profile <= 2) {
        m_buttons->selectProfile(profile);
        m_lightingProfile = profile;
    }
    showProfileName(profile);
    m_lighting->load(m_lightingProfile);
}

void CTesmarinDlg::bankMessage(int bank, std::function<void()> handled)
{
    m_grid->setBank(bank);
    auto records = std::make_shared<KeyRecords>();
    m_jobs.run({[this, records] { *records = KeyGrid::readRecords(*m_keyboard, MarkScope::GKeys); },
                [this, records] {
                    showSummaries(*records);
                    m_buttons->showBank(m_grid->bank());
                },
                std::move(handled)});
}

void CTesmarinDlg::lightingTimer()
{
    // The load waits its turn behind a running transfer like the other messages.
    m_lighting->reload();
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
    else if (m_grid->button(id))
        keyClick(id);
    else if (id == kApply)
        runApply();
    else if (id == kMacro)
        keyClick(kG9);
    else if (id == kMainLink || id == kFacebookLink || id == kTwitterLink)
        platform::openWebAddress(m_buttons->link(id));
    else if (id == kHelp)
        openHelpPage();
    else if (id == kMinimize)
        showMinimized();
    else if (id == kClose || id == kCommandExit)
        exitSequence();
    else if (id == kFlip1 || id == kFlip2)
        toggleFlip();
    else if (id >= kProfile1 && id < kProfile1 + 3)
        selectProfile(id - kProfile1);
    else if (id == kDefault)
        resetToDefaults();
    else if (id == kMenu)
        buttonMenu()->popup(QCursor::pos());
    else if (reportChoiceOf(id) >= 0)
        selectReportRate(reportChoiceOf(id));
    else if (id == kCommandOpen)
        openWindow();
    else if (id == kCommandAbout)
        showAbout();
    else if (id == kCommandRestore)
        m_jobs.run({[this] { m_keyboard->restoreFromFile(); }, {}});
    else if (id == kCommandBackup)
        m_jobs.run({[this] { m_keyboard->backupToFile(); }, {}});
    else if (id == kProfileManager && !profileManager()->openDialog())
        emit dialogFailed(m_profiles.load()->failureMessage());
    else if (id == kCommandUpdate && !updateDialog()->openDialog())
        emit dialogFailed(m_update->failureMessage());
}

void CTesmarinDlg::showSummaries(const KeyRecords& records)
{
    ui::showSummaries(*m_grid, records, [this](std::string_view key) { return m_parts.texts->text(key); });
}

void CTesmarinDlg::openHelpPage()
{
    platform::openHelpPage(m_parts.paths, m_parts.texts->currentLangId());
}

void CTesmarinDlg::systemCommand(int id)
{
    if ((id & 0xFFF0) == kSystemAbout)
        showAbout();
}

void CTesmarinDlg::keyClick(int controlId)
{
    // While the lighting panel is open it takes the clicks of the keys (not the G keys).
    if (m_lighting->handleKeyClick(controlId))
        return;
    const std::optional<int> record = m_grid->recordOf(controlId);
    if (!record)
        return; // D1-D6 and Fn carry no assignment
    m_grid->showEdited(controlId);
    editor().open(0, *record, controlId, controlId == kG9 ? EditorPages::MacroOnly : EditorPages::All);
    // The editor gives the button its looks back when it closes; one that is
    // already closed again has done so, or never opened.
    if (!editor().isOpen())
        m_grid->showPlain(controlId);
}

void CTesmarinDlg::showKeyMarks()
{
    auto records = std::make_shared<KeyRecords>();
    m_jobs.run({[this, records] { *records = KeyGrid::readRecords(*m_keyboard, MarkScope::AllKeys); },
                [this, records] { showSummaries(*records); }});
}

void CTesmarinDlg::selectProfile(int profile)
{
    // The lighting panel shows this profile from now on, and ends closed.
    const int shownBefore = m_lightingProfile;
    m_lightingProfile = profile;
    m_lighting->load(profile, LightingPanel::AfterLoad::Close);
    auto result = std::make_shared<int>(0);
    auto attempted = std::make_shared<bool>(false);
    auto records = std::make_shared<KeyRecords>();
    m_jobs.run({[this, profile, result, attempted, records] {
                    if (m_keyboard->activeProfile() == profile)
                        return;
                    *attempted = true;
                    *result = m_keyboard->switchProfile(profile);
                    if (*result == 1)
                        *records = KeyGrid::readRecords(*m_keyboard, MarkScope::AllKeys);
                },
                [this, profile, shownBefore, result, attempted, records] {
                    if (*result != 1) {
                        // The keyboard stayed where it was: so does the panel.
                        if (*attempted && m_lightingProfile == profile && shownBefore >= 0) {
                            m_lightingProfile = shownBefore;
                            m_lighting->load(shownBefore, LightingPanel::AfterLoad::Close);
                        }
                        return;
                    }
                    m_buttons->selectProfile(profile);
                    showSummaries(*records);
                    showProfileName(profile);
                }});
}

void CTesmarinDlg::resetToDefaults()
{
    if (!prompter().ask(this, text("MAIN_PROMPT_DEFAULT")))
        return;
    // Its writes go before the Apply below.
    if (m_lighting->isOpen())
        m_lighting->reset();
    auto read = std::make_shared<KeyRecords>();
    m_jobs.run({[this, read, records = m_grid->records()] {
                    const int profile = m_keyboard->activeProfile();
                    // Without a known profile there is no area to reset.
                    if (profile < 0 || profile > 2)
                        return;
                    m_keyboard->clearAssignments(profile, records);
                    *read = KeyGrid::readRecords(*m_keyboard, MarkScope::AllKeys);
                    m_view.setChanged(true);
                    m_keyboard->applyToKeyboard();
                },
                [this, read] { showSummaries(*read); }});
}

void CTesmarinDlg::toggleFlip()
{
    m_flip = 1 - m_flip;
    applyFlip();
    // The flip takes effect all the same; the user learns it will not last.
    if (m_parts.settings &&
        !m_parts.settings->setText(platform::kProfilesSection, kFlipKey, QString::number(m_flip)))
        prompter().inform(this,
                          writeFailureText(m_parts.settings->location(), m_parts.settings->writeError()));
}

void CTesmarinDlg::selectReportRate(int choice)
{
    m_buttons->selectReportRate(choice);
    m_reportRate = choice;
    m_lighting->noteReportRate(choice);
    const int profile = m_lightingProfile;
    m_jobs.run({[this, profile, choice] { m_keyboard->writeReportRate(profile, choice); }, {}});
}

QMenu* CTesmarinDlg::buttonMenu()
{
    if (!m_buttonMenu) {
        m_buttonMenu = std::make_unique<QMenu>();
        for (int id : {kCommandRestore, kCommandBackup, kCommandUpdate})
            m_buttonMenu->addAction(QString())->setData(id);
        connect(m_buttonMenu.get(), &QMenu::triggered, this,
                [this](QAction* action) { command(action->data().toInt()); });
    }
    const auto actions = m_buttonMenu->actions();
    actions[0]->setText(text("MENU_1"));
    actions[1]->setText(text("MENU_2"));
    actions[2]->setText(text("MENU_4"));
    return m_buttonMenu.get();
}

void CTesmarinDlg::runApply()
{
    m_jobs.run({[this] { m_keyboard->applyToKeyboard(); }, {}});
}

void CTesmarinDlg::accept()
{
    m_jobs.run({[this] { m_keyboard->applyToKeyboard(); }, [this] { hideWindow(); }});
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
    if (m_deviceCount > 0) {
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
    m_about = new CAboutDlg([this](const char* key, int index) { return text(key, index); },
                            m_buttons->link(kMainLink), [this] { openHelpPage(); });
    // The texts first: the window is sized for them before it shows.
    m_about->languageMessage(m_parts.texts->currentIndex());
    m_about->show();
}

void CTesmarinDlg::exitSequence()
{
    if (m_inExit || m_jobs.isClosed())
        return;
    windDown();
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
        if (m_editor)
            m_editor->close();
        if (CTesmarin_DlgProfile* profiles = openProfileManager())
            profiles->reject();
        if (CTesmarin_DlgUpdate* update = openUpdateDialog())
            update->reject();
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
    });
}

bool CTesmarinDlg::eventFilter(QObject* watched, QEvent* event)
{
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (keyEvent && watched->isWidgetType() &&
        (watched == this || isAncestorOf(static_cast<QWidget*>(watched)))) {
        // Enter and Escape neither apply nor close the window; F1 is help.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
            return true;
        if (key == Qt::Key_F1) {
            if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                openHelpPage();
            return true;
        }
    }
    return CBaseDialog::eventFilter(watched, event);
}

} // namespace tesmarin::ui
