/*
 * Builds the lighting panel's controls on the window from a table of ids and skin keys, connects
 * their signals to a lighting model, and mirrors the model's state back into pictures, combos,
 * sliders and key frames on the grid. Each user action calls a model setter that returns writes,
 * and send queues them on the job queue's worker, merging writes made while the previous batch
 * still waits. Loads read the keyboard on the worker, then apply the result and refresh on the UI
 * thread. The constructor makes the controls before setUp and setLanguage use them, and once
 * setLanguage has named the controls, every later picture change names them again. The m_filling
 * flag stops combo refills from being taken as user choices.
 */
#include "ui/lighting/lightingpanel.h"

#include "presentation/basedialog.h"
#include "ui/common/captionstyles.h"
#include "widgets/picturecache.h"
#include "widgets/skinplacement.h"

#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <array>
#include <iterator>
#include <mutex>
#include <string>

namespace tesmarin::ui {

using lighting::KeyTool;
using lighting::Slider;
using presentation::TextSection;

// Key frames in the user mode: green for a key the brush lights, black for one it darkens; used by
// showUserModeKeys and toggleUserKey.
const QColor LightingPanel::kLitFrame = QColor(0, 255, 0);
const QColor LightingPanel::kDarkFrame = QColor(0, 0, 0);

namespace {

using presentation::fromUtf8;

// Chooses which widget makeControls creates for a table entry.
enum class Kind
{
    Caption,
    Picture,
    Combo,
    Slider,
};

// id is both the widget's object name and its key in m_controls; skinKey is what placeControls
// looks up in the skin.
struct PanelEntry
{
    int id;
    const char* skinKey;
    Kind kind;
    const char* textKey = nullptr; // section LIGHT
    const char* picture = nullptr; // shown from set-up on
};

// Every control of the panel with its place in the skin. The busy picture
// (1177) is the window's.
constexpr PanelEntry kEntries[] = {
    {1171, "CONTROL_DengStatic", Kind::Caption, "Deng"},
    {1167, "CONTROL_DengStaPic", Kind::Picture, nullptr, "dengup.bmp"},
    {1146, "CONTROL_XGcombox", Kind::Combo},
    {1172, "CONTROL_LightStatic", Kind::Caption, "Light"},
    {1178, "CONTROL_LightSlider", Kind::Slider},
    {1166, "CONTROL_SpeedStatic", Kind::Caption, "Speed"},
    {1179, "CONTROL_SpeedSlider", Kind::Slider},
    {LightingPanel::kDirectionCaption, "CONTROL_BLFXStatic", Kind::Caption, "FX"},
    {1149, "CONTROL_BLFXLStaPic", Kind::Picture},
    {1150, "CONTROL_BLFXRStaPic", Kind::Picture},
    {1204, "CONTROL_UsbStatic", Kind::Caption, "Usb"},
    {1198, "CONTROL_umCombo", Kind::Combo},
    {1163, "CONTROL_USERgjStatic", Kind::Caption, "Tool"},
    {1164, "CONTROL_USERgjStaPic1", Kind::Picture, nullptr, "user1down.bmp"},
    {1165, "CONTROL_USERgjStaPic2", Kind::Picture, nullptr, "user2up.bmp"},
    {1173, "CONTROL_HXsjsStatic", Kind::Caption, "DC"},
    {1156, "CONTROL_HXsjsStaPic", Kind::Picture, nullptr, "sjsup.bmp"},
    {1208, "CONTROL_LEDsjsStatic", Kind::Caption, "LEDOFF"},
    {1207, "CONTROL_LEDsjsStaPic", Kind::Picture, nullptr, "sjsup.bmp"},
    // The colour controls: laid out and given their texts, never shown.
    {1151, "CONTROL_FYYSStatic", Kind::Caption, "Color"},
    {1152, "CONTROL_FYYSButton", Kind::Picture},
    {1175, "CONTROL_FYSJSStaPic", Kind::Picture},
    {1176, "CONTROL_FYSJSStatic", Kind::Caption, "DC"},
    {1182, "CONTROL_FYCFStatic", Kind::Caption},
    {1181, "CONTROL_FYdjcfStatic", Kind::Caption},
    {1184, "CONTROL_FYggcfStatc", Kind::Caption},
    {1183, "CONTROL_FYdjcfStaPic", Kind::Picture},
    {1180, "CONTROL_FYggcfStaPic", Kind::Picture},
    {1194, "CONTROL_HONGPIC", Kind::Picture, nullptr, "hong.bmp"},
    {1195, "CONTROL_HUANGPIC", Kind::Picture, nullptr, "huang.bmp"},
    {1196, "CONTROL_LVPIC", Kind::Picture, nullptr, "lv.bmp"},
    {1197, "CONTROL_LANPIC", Kind::Picture, nullptr, "lan.bmp"},
    {1154, "CONTROL_HXysStatic", Kind::Caption, "Color"},
    {1155, "CONTROL_HXysButton", Kind::Picture},
    {1157, "CONTROL_JTysStatic", Kind::Caption},
    {1158, "CONTROL_JTysButton", Kind::Picture},
    {1159, "CONTROL_USERysStatic", Kind::Caption, "Color"},
    {1160, "CONTROL_USERysButton", Kind::Picture},
    {1161, "CONTROL_USERjsStatic", Kind::Caption, "JColor"},
    {1162, "CONTROL_USERjsButton", Kind::Picture},
    {1186, "CONTROL_TSysStatic", Kind::Caption},
    {1187, "CONTROL_TSysButton", Kind::Picture},
    {1189, "CONTROL_TSsjsStatic", Kind::Caption},
    {1188, "CONTROL_TSsjsStaPic", Kind::Picture},
    {1190, "CONTROL_CDysStatic", Kind::Caption},
    {1191, "CONTROL_CDysButton", Kind::Picture},
    {1193, "CONTROL_CDsjsStatic", Kind::Caption},
    {1192, "CONTROL_CDsjsStaPic", Kind::Picture},
};

// Every picture the panel shows, loaded once at set-up.
constexpr const char* kPictureFiles[] = {
    "dengup.bmp",  "dengdown.bmp",   "leftup.bmp", "leftdown.bmp",   "rightup.bmp", "rightdown.bmp",
    "kuosan.bmp",  "kuosandown.bmp", "julong.bmp", "julongdown.bmp", "upup.bmp",    "updown.bmp",
    "downup.bmp",  "downdown.bmp",   "sjsup.bmp",  "sjsdown.bmp",    "user1up.bmp", "user1down.bmp",
    "user2up.bmp", "user2down.bmp",  "hong.bmp",   "hongok.bmp",     "huang.bmp",   "huangok.bmp",
    "lv.bmp",      "lvok.bmp",       "lan.bmp",    "lanok.bmp",      "0.bmp",       "1.bmp",
    "2.bmp",       "3.bmp",          "4.bmp",
};

// Level 3 gives "3.bmp". Only 0.bmp to 4.bmp are in kPictureFiles, so any other level finds no
// picture and gets a null pixmap from picture().
std::string levelPicture(int level)
{
    return std::to_string(level) + ".bmp";
}

// Used by eventFilter to keep these four keys from the mode combo.
bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

// m_model is built from m_options, so m_options must be declared before m_model in the class for
// it to be initialised first.
LightingPanel::LightingPanel(presentation::CBaseDialog& window, KeyGrid& grid, JobQueue& jobs,
                             const ActiveProfile& active, presentation::LanguageTexts& texts,
                             std::filesystem::path optionFile)
    : QObject(&window), m_window(window), m_grid(grid), m_jobs(jobs), m_texts(texts),
      m_options(std::move(optionFile)), m_model(m_options)
{
    // Controls are made here, so setUp and setLanguage always find every table id in m_controls.
    makeControls();
    // The grid hands each key click to the panel first; a true result means the panel has used the
    // click.
    m_grid.setClickFilter([this](int controlId) { return handleKeyClick(controlId); });
    // A single-shot timer with interval 0: each request restarts it, so several requests made
    // before the event loop runs again end in one reload.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &LightingPanel::reload);
    // A load shows the keyboard's profile as it was; a switch shows the new
    // one and ends with the panel closed.
    connect(&active, &ActiveProfile::changed, this,
            [this, &active](int profile, ActiveProfile::Change change) {
                // A Switched change with a negative profile is ignored; any other change kind does
                // nothing.
                if (change == ActiveProfile::Change::Loaded)
                    load(active.lastKnown());
                else if (change == ActiveProfile::Change::Switched && profile >= 0)
                    load(profile, AfterLoad::Close);
            });
}

void LightingPanel::requestRefresh()
{
    // Queued, so start runs on the timer's thread from its event loop, whichever thread asks for
    // the refresh.
    QMetaObject::invokeMethod(&m_refreshTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void LightingPanel::setReportRate(int choice)
{
    lighting::LightingWrites writes = m_model.setReportRate(choice);
    // Empty writes end here, so reportRateChanged is only emitted when something will be sent.
    if (writes.empty())
        return;
    emit reportRateChanged(choice);
    send(std::move(writes));
}

LightingPanel::~LightingPanel() = default;

// --- Set-up -----------------------------------------------------------------

void LightingPanel::makeControls()
{
    // Each entry becomes a child widget of the window, named by its id in text (1146 becomes
    // "1146").
    for (const PanelEntry& e : kEntries) {
        QWidget* control = nullptr;
        switch (e.kind) {
        case Kind::Caption:
            control = makeCaption(e.id);
            break;
        case Kind::Picture:
            control = makePicture(e.id);
            break;
        case Kind::Combo: {
            auto* combo = new QComboBox(&m_window);
            combo->setFocusPolicy(Qt::StrongFocus);
            control = combo;
            break;
        }
        case Kind::Slider:
            control = new widgets::CPictureSlider(&m_window);
            break;
        }
        control->setObjectName(QString::number(e.id));
        m_controls.insert(e.id, control);
    }
    // These casts rely on kEntries giving each of these ids the matching Kind.
    m_modeCombo = static_cast<QComboBox*>(control(kModeCombo));
    m_slotCombo = static_cast<QComboBox*>(control(kSlotCombo));
    m_brightness = static_cast<widgets::CPictureSlider*>(control(kBrightnessSlider));
    m_speed = static_cast<widgets::CPictureSlider*>(control(kSpeedSlider));

    // The arrow keys leave the mode combo's selection alone: a mode is
    // written at each change, so stepping through the list would send them all.
    m_modeCombo->installEventFilter(this);
    // While m_filling is set, clearing or refilling the combo sends no mode. A line of -1, from an
    // emptied combo, reaches selectMode as no line.
    connect(m_modeCombo, &QComboBox::currentIndexChanged, this, [this](int line) {
        if (!m_filling)
            selectMode(line);
    });
    // An emptied combo reports -1, which is never sent as a slot.
    connect(m_slotCombo, &QComboBox::currentIndexChanged, this, [this](int slot) {
        if (!m_filling && slot >= 0)
            chooseSlot(slot);
    });
    // Every move of a slider sends its writes at once.
    connect(m_brightness, &widgets::CPictureSlider::moved, this,
            [this](int position) { moveSlider(Slider::Brightness, position); });
    connect(m_speed, &widgets::CPictureSlider::moved, this,
            [this](int position) { moveSlider(Slider::Speed, position); });

    // Each image button id paired with its click action; kToggle opens a closed panel and closes
    // an open one.
    const std::pair<int, std::function<void()>> clicks[] = {
        {kToggle, [this] { isOpen() ? close() : open(); }},
        {kFirstDirection, [this] { chooseDirection(lighting::kFirstDirection); }},
        {kSecondDirection, [this] { chooseDirection(lighting::kSecondDirection); }},
        {kLightTool, [this] { chooseTool(KeyTool::Light); }},
        {kDarkenTool, [this] { chooseTool(KeyTool::Darken); }},
        {kDarkenAll, [this] { fillSlot(Fill::Darken); }},
        {kLightAll, [this] { fillSlot(Fill::Light); }},
    };
    // The cast relies on each id here being a Picture entry, made by makePicture.
    for (const auto& [id, handler] : clicks)
        connect(static_cast<widgets::CImageButton*>(control(id)), &QAbstractButton::clicked, this, handler);
    // The colour button is stored in m_controls under kColourEdit, but it is not in kEntries, so
    // the table loops in setUp and placeControls pass it by and handle it on their own.
    makeColourEditors();
    // The speed slider's ends say which way is faster.
    for (QLabel*& end : m_speedEnds) {
        // These two labels are never put in m_controls; they are reached only through m_speedEnds.
        end = makeCaption(0);
        QFont small = end->font();
        // Four fifths of the normal size, so a 10 pt font becomes 8 pt.
        small.setPointSizeF(small.pointSizeF() * 0.8);
        end->setFont(small);
    }
    // Each text is aligned to its own half, so the two words sit under the slider's two ends.
    m_speedEnds[0]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_speedEnds[1]->setAlignment(Qt::AlignRight | Qt::AlignTop);
}

void LightingPanel::makeColourEditors()
{
    // A button that opens a menu of the model's colours; picking an item opens a colour dialog for
    // that colour.
    m_colourButton = new QPushButton(&m_window);
    m_colourButton->setObjectName(QString::number(kColourEdit));
    m_colourButton->setFocusPolicy(Qt::TabFocus);
    m_colourButton->setCursor(Qt::PointingHandCursor);
    m_colourButton->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; background: #1d2128; border: 1px solid #3a3f48; border-radius: 6px; }"
            "QPushButton:hover { border-color: #22c8f0; }"
            "QPushButton:focus { border: 2px solid #22c8f0; }")
            .arg(lightTextColourName()));
    // The menu is a child of the button and goes with it.
    m_colourMenu = new QMenu(m_colourButton);
    connect(m_colourButton, &QPushButton::clicked, this, [this] {
        // The menu is rebuilt at each click, so its swatches show the model's colours as they are
        // now.
        fillColourMenu();
        // Opens just under the button's bottom-left corner.
        m_colourMenu->popup(m_colourButton->mapToGlobal(QPoint(0, m_colourButton->height())));
    });
    // Each action's data holds its colour's number, counted from 1.
    connect(m_colourMenu, &QMenu::triggered, this, [this](QAction* a) { editColour(a->data().toInt()); });
    m_controls.insert(kColourEdit, m_colourButton);
}

void LightingPanel::fillColourMenu()
{
    // Cleared first so that items do not pile up over clicks; "%d" in the ColourItem text becomes
    // the number, 1 for colours[0].
    m_colourMenu->clear();
    QString item = fromUtf8(m_texts.text(TextSection::Light, "ColourItem", m_languageIndex));
    for (int number = 1; number <= int(device::LightingRecord::kColourCount); ++number) {
        const device::Rgb c = m_model.state().colours[std::size_t(number - 1)];
        QPixmap swatch(16, 16);
        swatch.fill(QColor(c.red, c.green, c.blue));
        m_colourMenu
            ->addAction(QIcon(swatch), QString(item).replace(QLatin1String("%d"), QString::number(number)))
            ->setData(number);
    }
}

void LightingPanel::editColour(int number)
{
    // Numbers outside 1 to kColourCount are dropped before they can index colours.
    if (number < 1 || number > int(device::LightingRecord::kColourCount))
        return;
    // A dialog left open is closed first, so the panel holds at most one colour dialog at a time.
    if (m_colourDialog)
        m_colourDialog->close();
    const device::Rgb c = m_model.state().colours[std::size_t(number - 1)];
    auto* dialog = new QColorDialog(QColor(c.red, c.green, c.blue), &m_window);
    // The dialog deletes itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog: the desktop's may not take the program's dark palette.
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(fromUtf8(m_texts.text(TextSection::Light, "ColourItem", m_languageIndex))
                               .replace(QLatin1String("%d"), QString::number(number)));
    // colorSelected comes only when a colour is accepted; the captured number keeps the write on
    // the colour the dialog was opened for.
    connect(dialog, &QColorDialog::colorSelected, this, [this, number](const QColor& chosen) {
        send(m_model.setColour(
            number, {std::uint8_t(chosen.red()), std::uint8_t(chosen.green()), std::uint8_t(chosen.blue())}));
    });
    m_colourDialog = dialog;
    // Not modal to the program's flow: the window keeps painting and working.
    dialog->open();
}

QLabel* LightingPanel::makeCaption(int)
{
    auto* label = new QLabel(&m_window);
    QPalette palette = label->palette();
    // The caption colour is stored as BGR and turned into a QColor; with a translucent background
    // the skin shows behind the text.
    palette.setColor(QPalette::WindowText, widgets::colorFromBgr(kCaptionNormal));
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

widgets::CImageButton* LightingPanel::makePicture(int controlId)
{
    auto* picture = widgets::makeControlButton(&m_window, controlId);
    picture->setCursor(Qt::PointingHandCursor);
    return picture;
}

void LightingPanel::setUp()
{
    // Pictures are loaded before anything is shown and controls are placed before the direction
    // ends are measured from the slider's geometry.
    loadPictures();
    placeControls();
    // Both sliders: positions 0-4, a page of 10 (so Page Up and Down go to
    // an end), the size of the channel picture, level picture N at position N.
    std::vector<QPixmap> levels;
    for (int level = 0; level < lighting::kSliderPositions; ++level)
        levels.push_back(picture(levelPicture(level)));
    for (widgets::CPictureSlider* s : {m_brightness, m_speed}) {
        s->setMaximum(lighting::kSliderPositions - 1);
        s->setPageStep(10);
        s->setPictures(levels);
    }
    // Table entries with a picture get it now; the others wait for refresh.
    for (const PanelEntry& e : kEntries)
        if (e.picture)
            showPicture(e.id, e.picture);
    // The panel's groups stay hidden until applyVisibility shows the ones the model asks for; the
    // colour button and the speed ends are hidden with them.
    for (const lighting::PanelControl& c : lighting::panelControls())
        if (QWidget* w = control(c.control))
            w->hide();
    m_colourButton->hide();
    for (QLabel* end : m_speedEnds)
        end->hide();
}

void LightingPanel::loadPictures()
{
    // The cache lives only while loading; m_pictures keeps the pixmaps under their bare file
    // names.
    widgets::CPictureCache cache;
    for (const char* file : kPictureFiles)
        m_pictures.insert(QString::fromLatin1(file), cache.picture(m_window.picturePath(file)));
}

void LightingPanel::placeControls()
{
    const presentation::CIniFile& skin = m_window.skin();
    for (const PanelEntry& e : kEntries)
        widgets::placeControl(control(e.id), skin, e.skinKey);
    widgets::placeControl(m_colourButton, skin, "CONTROL_ColourEdit");
    // Under the slider's two ends, inside the panel.
    const QRect slider = m_speed->geometry();
    // Example: a slider at x 100, width 121 and bottom 40 gives the left text (100, 36, 60, h) and
    // the right one (160, 36, 61, h).
    constexpr int kEndOverlap = 4; // the channel is drawn in the slider's middle
    const int height = m_speedEnds[0]->fontMetrics().height();
    const int half = slider.width() / 2;
    m_speedEnds[0]->setGeometry(slider.x(), slider.bottom() - kEndOverlap, half, height);
    m_speedEnds[1]->setGeometry(slider.x() + half, slider.bottom() - kEndOverlap, slider.width() - half,
                                height);
}

QPixmap LightingPanel::picture(std::string_view file) const
{
    // A name that was never loaded gives a null QPixmap.
    return m_pictures.value(QString::fromLatin1(file.data(), qsizetype(file.size())));
}

void LightingPanel::showPicture(int controlId, std::string_view file)
{
    // The cast relies on controlId being a Picture entry.
    auto* button = static_cast<widgets::CImageButton*>(control(controlId));
    const QPixmap p = picture(file);
    // A picture that did not load leaves the control without one.
    button->setLooks({p, p, p, p, p}, QPoint(1, 1));
    // The name is stored only for a picture that loaded, since nameControls reads names and
    // selections from m_shownPicture.
    m_shownPicture.insert(controlId,
                          p.isNull() ? QString() : QString::fromLatin1(file.data(), qsizetype(file.size())));
    // Once the controls have been named, each new picture names them again, so accessible names
    // and selections follow the pictures.
    if (m_named)
        nameControls();
}

void LightingPanel::nameControls()
{
    // Set here, so that every later showPicture names the controls again.
    m_named = true;
    // A negative m_languageIndex, which means no language has been set yet, falls back to the
    // texts' current language.
    const int index = m_languageIndex >= 0 ? m_languageIndex : m_texts.currentIndex();
    const auto text = [this, index](const char* key) {
        return fromUtf8(m_texts.text(TextSection::Text, key, index));
    };
    const auto light = [this, index](const char* key) {
        return fromUtf8(m_texts.text(TextSection::Light, key, index));
    };
    const auto name = [this](int id, const QString& name, const QString& tip) {
        QWidget* w = control(id);
        w->setAccessibleName(name);
        w->setToolTip(tip);
    };
    name(kToggle, light("Deng"), text("EXTRA_LIGHTING_FOLD_TIP"));
    name(kModeCombo, text("EXTRA_LIGHTING_EFFECT"), QString());
    name(kBrightnessSlider, light("Light"), QString());
    name(kSpeedSlider, light("Speed"), QString());
    name(kSlotCombo, text("EXTRA_LIGHTING_SLOT"), QString());
    name(kLightTool, text("EXTRA_BRUSH_LIGHT"), text("EXTRA_BRUSH_LIGHT"));
    name(kDarkenTool, text("EXTRA_BRUSH_DARKEN"), text("EXTRA_BRUSH_DARKEN"));
    name(kDarkenAll, light("DC"), light("DC"));
    name(kLightAll, light("LEDOFF"), light("LEDOFF"));
    // The direction pictures change with the effect: each is named by the
    // way its picture points.
    const std::pair<const char*, QString> directions[] = {
        {"left", text("EXTRA_DIRECTION_LEFT")},     {"right", text("EXTRA_DIRECTION_RIGHT")},
        {"kuosan", text("EXTRA_DIRECTION_SPREAD")}, {"julong", text("EXTRA_DIRECTION_GATHER")},
        {"up", text("EXTRA_DIRECTION_UP")},         {"down", text("EXTRA_DIRECTION_DOWN")},
    };
    // Matched by the start of the file name, so "leftdown.bmp" takes the left text and "upup.bmp"
    // the up text. A name that matches no prefix, such as an empty one, keeps the button's old
    // name.
    for (int id : {kFirstDirection, kSecondDirection}) {
        const QString shown = m_shownPicture.value(id);
        for (const auto& [prefix, direction] : directions)
            if (shown.startsWith(QLatin1String(prefix)))
                name(id, direction, direction);
    }
    // The chosen direction and brush show their "down" picture.
    for (int id : {kFirstDirection, kSecondDirection, kLightTool, kDarkenTool}) {
        auto* b = static_cast<widgets::CImageButton*>(control(id));
        b->setSelectionMeaning(widgets::CImageButton::Selection::Choice);
        b->setSelected(m_shownPicture.value(id).endsWith(QLatin1String("down.bmp")));
    }
}

void LightingPanel::setLanguage(int languageIndex)
{
    // Stored first: fillModeCombo, the colour menu and nameControls read it later.
    m_languageIndex = languageIndex;
    for (const PanelEntry& e : kEntries)
        if (e.textKey)
            static_cast<QLabel*>(control(e.id))
                ->setText(fromUtf8(m_texts.text(TextSection::Light, e.textKey, languageIndex)));
    const char* const slotTexts[] = {"USER_MODE1", "USER_MODE2", "USER_MODE3", "USER_MODE4", "USER_MODE5",
                                     "USER_MODE6", "USER_MODE7", "USER_MODE8", "USER_MODE9", "USER_MODE10"};
    // The slot names are rebuilt with m_filling set, so no slot is sent, and the old index is put
    // back; an index of -1 leaves no slot selected.
    m_filling = true;
    const int slot = m_slotCombo->currentIndex();
    m_slotCombo->clear();
    for (const char* key : slotTexts)
        m_slotCombo->addItem(fromUtf8(m_texts.text(TextSection::Text, key, languageIndex)));
    m_slotCombo->setCurrentIndex(slot);
    m_filling = false;
    m_colourButton->setText(fromUtf8(m_texts.text(TextSection::Light, "Colours", languageIndex)));
    // The keyboard's speed runs the other way (position 0 is its speed 4):
    // the slider goes from slow on the left to fast on the right.
    m_speedEnds[0]->setText(fromUtf8(m_texts.text(TextSection::Text, "EXTRA_SPEED_SLOW", languageIndex)));
    m_speedEnds[1]->setText(fromUtf8(m_texts.text(TextSection::Text, "EXTRA_SPEED_FAST", languageIndex)));
    // The mode names need m_languageIndex, which is set above; naming the controls comes last,
    // after every text is set.
    fillModeCombo();
    nameControls();
}

// --- Loading and refreshing ---------------------------------------------------

void LightingPanel::load(int profile, AfterLoad after, std::function<void()> handled)
{
    // The profile is the panel's from now on, also when the keyboard does not answer.
    m_model.setProfile(profile);
    // Shared between the worker part, which fills it, and the UI part, which applies it; with no
    // commands it keeps only the profile.
    auto loaded = std::make_shared<lighting::LoadedLighting>();
    loaded->profile = profile;
    // The worker gets copies of the command pointer and of the model's mirror as it is now, so it
    // never reads the model while the UI thread changes it.
    m_jobs.run({[commands = m_commands, loaded, start = m_model.mirror()] {
                    if (commands)
                        *loaded = commands->load(loaded->profile, start);
                },
                [this, loaded, after] {
                    // Applied and shown on the UI thread; a switch closes the panel only if it is
                    // still open.
                    m_model.applyLoaded(*loaded);
                    refresh();
                    if (after == AfterLoad::Close && isOpen())
                        close();
                },
                std::move(handled)});
}

void LightingPanel::fillModeCombo()
{
    // Each line shows the Mode text whose key is its mode number, so mode 5 uses key "5"; with no
    // selected line the index is -1 and nothing is selected.
    m_filling = true;
    m_modeCombo->clear();
    for (const auto& line : m_model.modeLines().lines())
        m_modeCombo->addItem(
            fromUtf8(m_texts.text(TextSection::Mode, std::to_string(line.mode), m_languageIndex)));
    m_modeCombo->setCurrentIndex(m_model.selectedLine().value_or(-1));
    m_filling = false;
}

void LightingPanel::refresh()
{
    // Redraws every control from the model after a load.
    fillModeCombo();
    emit reportRateChanged(m_model.state().reportRate);
    showSliders();
    showFoldPicture();
    // An open panel clears its frames here and redraws them in showUserModeKeys below; a closed
    // one with frames left clears them and frees the grid.
    if (isOpen()) {
        clearKeyFrames();
    } else if (hasKeyFrames()) {
        // Left from before a load that found the panel closed.
        clearKeyFrames();
        emit keyGridReleased();
    }
    showDirection();
    showTools();
    showPicture(kDarkenAll, "sjsup.bmp");
    showPicture(kLightAll, "sjsup.bmp");
    const int slot = m_model.state().userSlot;
    // A slot outside the key colour slots leaves the combo as it was.
    if (slot >= 0 && slot < int(device::kKeyColourSlots)) {
        m_filling = true;
        m_slotCombo->setCurrentIndex(slot);
        m_filling = false;
    }
    applyVisibility();
    showUserModeKeys();
    placeDirection();
}

void LightingPanel::showSliders()
{
    m_brightness->setPosition(m_model.sliderPosition(Slider::Brightness));
    m_speed->setPosition(m_model.sliderPosition(Slider::Speed));
}

void LightingPanel::showDirection()
{
    const lighting::DirectionLook look = m_model.directionLook();
    showPicture(kFirstDirection, look.first);
    showPicture(kSecondDirection, look.second);
}

void LightingPanel::showTools()
{
    const bool light = m_model.state().tool == int(KeyTool::Light);
    showPicture(kLightTool, light ? "user1down.bmp" : "user1up.bmp");
    showPicture(kDarkenTool, light ? "user2up.bmp" : "user2down.bmp");
}

void LightingPanel::showFoldPicture()
{
    showPicture(kToggle, isOpen() ? "dengdown.bmp" : "dengup.bmp");
}

void LightingPanel::applyVisibility()
{
    // A control is shown only if it has a group that is visible now; controls without a group stay
    // hidden.
    const lighting::PanelGroups groups = m_model.visibleGroups();
    for (const lighting::PanelControl& c : lighting::panelControls())
        if (QWidget* w = control(c.control))
            w->setVisible(c.group && groups.has(*c.group));
    m_colourButton->setVisible(groups.has(lighting::PanelGroup::ModeAndBrightness));
    // Checked after the loop above, so the speed ends follow the slider's new visibility.
    for (QLabel* end : m_speedEnds)
        end->setVisible(m_speed->isVisibleTo(&m_window));
}

void LightingPanel::placeDirection()
{
    const lighting::DirectionPlaces places = m_model.directionPlaces();
    const presentation::CIniFile& skin = m_window.skin();
    widgets::moveControl(control(kDirectionCaption), skin, places.caption);
    widgets::moveControl(control(kFirstDirection), skin, places.first);
    widgets::moveControl(control(kSecondDirection), skin, places.second);
}

// --- Key frames -----------------------------------------------------------------

template <typename F> void LightingPanel::forEachKeyButton(F&& f) const
{
    // Visits the G keys, then the other key buttons, then Fn, skipping every id the grid has no
    // button for.
    for (model::ControlId id : model::gKeyControls())
        if (widgets::CImageButton* b = m_grid.button(id))
            f(id, b);
    for (const model::KeyButton& k : model::keyButtons())
        if (widgets::CImageButton* b = m_grid.button(k.controlId))
            f(k.controlId, b);
    if (widgets::CImageButton* b = m_grid.button(model::FnControl))
        f(model::FnControl, b);
}

void LightingPanel::showUserModeKeys()
{
    // When the model shows no user keys, the frames are left as they are.
    if (!m_model.showsUserKeys())
        return;
    forEachKeyButton([this](model::ControlId id, widgets::CImageButton* b) {
        // A key the model has no state for loses its frame.
        const std::optional<bool> lit = m_model.isKeyLit(id);
        if (lit)
            b->setFrame(*lit ? kLitFrame : kDarkFrame);
        else
            b->clearFrame();
    });
}

bool LightingPanel::hasKeyFrames() const
{
    bool framed = false;
    // True as soon as any one key button has a frame.
    forEachKeyButton(
        [&framed](model::ControlId, widgets::CImageButton* b) { framed |= b->frame().has_value(); });
    return framed;
}

void LightingPanel::clearKeyFrames()
{
    // Also clears selection, so no key looks chosen after the panel changes.
    forEachKeyButton([](model::ControlId, widgets::CImageButton* b) {
        b->clearFrame();
        b->setSelected(false);
    });
}

// --- The panel's fold -------------------------------------------------------

void LightingPanel::open()
{
    // The model changes first; the redraws after it read the new state.
    m_model.openPanel();
    showFoldPicture();
    clearKeyFrames();
    showUserModeKeys();
    applyVisibility();
}

void LightingPanel::close()
{
    m_model.closePanel();
    showFoldPicture();
    clearKeyFrames();
    // Emitted after the frames are gone, so the grid is handed back without them.
    emit keyGridReleased();
    applyVisibility();
}

// --- User actions --------------------------------------------------------------

void LightingPanel::send(lighting::LightingWrites writes)
{
    // Empty writes, or no commands, send nothing.
    if (writes.empty() || !m_commands)
        return;
    // Changes made while the last batch waits for its turn join it: the
    // worker then sends them one after the other without waiting for the UI
    // thread between them. Each change keeps its own session, in order.
    if (m_pending) {
        std::lock_guard lock(m_pending->mutex);
        // The worker sets taken under this lock when it takes the batch. Until then new writes
        // join it; after that they start a new batch.
        if (!m_pending->taken) {
            std::move(writes.begin(), writes.end(), std::back_inserter(m_pending->writes));
            return;
        }
    }
    m_pending = std::make_shared<PendingWrites>();
    m_pending->writes = std::move(writes);
    // The panel already shows the change: input goes on while it is sent.
    m_jobs.run({[commands = m_commands, pending = m_pending] {
                    lighting::LightingWrites batch;
                    {
                        std::lock_guard lock(pending->mutex);
                        batch.swap(pending->writes);
                        pending->taken = true;
                    }
                    // Sent outside the lock, so the UI thread only waits for the swap.
                    const device::CommandStatus status = commands->send(batch);
                    std::lock_guard lock(pending->mutex);
                    pending->status = status;
                },
                [this, pending = m_pending] {
                    device::CommandStatus status = device::CommandOk;
                    {
                        std::lock_guard lock(pending->mutex);
                        status = pending->status;
                    }
                    // writeFailed comes only on the first failure after a success: the results
                    // fail, fail, ok, fail give two signals.
                    const bool failed = status != device::CommandOk;
                    if (failed && !m_writesFailing)
                        emit writeFailed();
                    m_writesFailing = failed;
                },
                {},
                InputHold::Pass});
}

void LightingPanel::selectMode(int line)
{
    // Line -1 is passed as no line.
    lighting::LightingWrites writes =
        m_model.selectModeLine(line >= 0 ? std::optional<int>(line) : std::nullopt);
    // The direction buttons are moved before their pictures change; the frames are cleared before
    // the writes are queued and are redrawn for the new mode afterwards.
    placeDirection();
    showDirection();
    clearKeyFrames();
    send(std::move(writes));
    showUserModeKeys();
    applyVisibility();
}

void LightingPanel::moveSlider(Slider slider, int position)
{
    send(m_model.setSliderPosition(slider, position));
}

void LightingPanel::chooseDirection(std::uint8_t direction)
{
    send(m_model.setDirection(direction));
    showDirection();
}

void LightingPanel::chooseSlot(int slot)
{
    send(m_model.setUserSlot(slot));
    showUserModeKeys();
}

void LightingPanel::chooseTool(KeyTool tool)
{
    send(m_model.setTool(tool));
    showTools();
}

void LightingPanel::fillSlot(Fill fill)
{
    const bool light = fill == Fill::Light;
    // The fill that was used shows its pressed picture and the other shows its raised one.
    showPicture(kLightAll, light ? "sjsdown.bmp" : "sjsup.bmp");
    showPicture(kDarkenAll, light ? "sjsup.bmp" : "sjsdown.bmp");
    send(light ? m_model.lightAllKeys() : m_model.darkenAllKeys());
    showUserModeKeys();
}

bool LightingPanel::handleKeyClick(int controlId)
{
    // The click is passed on when the panel is closed, when it is a G key or when the grid has no
    // such button; otherwise the panel uses it to toggle the key.
    if (!isOpen() || model::gKeyOfControl(controlId) || !m_grid.button(controlId))
        return false;
    toggleUserKey(controlId);
    return true;
}

void LightingPanel::toggleUserKey(int controlId)
{
    lighting::LightingWrites writes = m_model.toggleKey(controlId);
    if (writes.empty())
        return;
    // The frame is drawn at once from the tool: green for the light brush, black for the darken
    // brush.
    if (widgets::CImageButton* b = m_grid.button(controlId))
        b->setFrame(m_model.state().tool == int(KeyTool::Light) ? kLitFrame : kDarkFrame);
    send(std::move(writes));
}

void LightingPanel::reset()
{
    // Mode 5 (when listed), the default masks in slot 0, the reset record.
    lighting::LightingWrites writes = m_model.reset();
    fillModeCombo();
    placeDirection();
    showDirection();
    clearKeyFrames();
    // The sliders show what the reset record holds.
    showSliders();
    emit reportRateChanged(m_model.state().reportRate);
    showPicture(kDarkenAll, "sjsup.bmp");
    showPicture(kLightAll, "sjsup.bmp");
    showTools();
    // The slot combo goes back to the first slot only when the model offers the user mode.
    if (m_model.offersUserMode()) {
        m_filling = true;
        m_slotCombo->setCurrentIndex(0);
        m_filling = false;
    }
    applyVisibility();
    send(std::move(writes));
    clearKeyFrames();
}

widgets::CPictureSlider* LightingPanel::slider(Slider slider) const
{
    // Anything other than Brightness gives the speed slider.
    return slider == Slider::Brightness ? m_brightness : m_speed;
}

bool LightingPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Swallows presses and releases of the arrow keys on the mode combo only; every other event
    // goes to QObject.
    if (watched == m_modeCombo &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        isArrowKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace tesmarin::ui
