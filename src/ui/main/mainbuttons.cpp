/*
 * Creates and skins every main-window button outside the key grid, reports each click as
 * clicked(controlId), and has neighbouring buttons repainted after certain buttons paint. The
 * constructor makes each button of kButtons, enabled by its clickable flag, plus two disabled
 * arrows. place then gives them faces through looksOf, caption styles and link tooltips, and
 * rebuilds the post-draw table that eventFilter reads on each paint. setFlip must follow place,
 * because linkForDrawing clears that table and leaves the first flip picture's neighbour list
 * empty; showBank swaps the bank lamp's pictures at any time after place.
 */
#include "ui/main/mainbuttons.h"

#include "presentation/skinvalues.h"
#include "ui/common/captionstyles.h"
#include "ui/common/controlids.h"
#include "widgets/skinplacement.h"

#include <QEvent>

namespace tesmarin::ui {

using namespace control;
using widgets::ButtonLooks;
using widgets::CImageButton;

namespace {

// Inside the profile-name field: its rounded edge, and its icon on the right.
constexpr struct
{
    int left, right;
} kProfileNameMargins{12, 36};
constexpr int kEnterKey = 1070; // its picture overlaps the left arrow
constexpr char kFallbackLink[] = "https://tesmarin.example/";

struct Link
{
    int id;
    std::string_view key;
};
// Each link button's skin key; the address read there, or kFallbackLink, becomes its stored link
// and tooltip.
constexpr Link kLinks[] = {
    {kMainLink, presentation::kScreenLink},
    {kFacebookLink, presentation::kScreenFacebookLink},
    {kTwitterLink, presentation::kScreenTwitterLink},
};

enum class Looks
{
    Key,
    Window,
    Apply,
    Link,
    Indicator,
    Label,
    FlipPicture,
};

// Every kind takes its pictures from one StatePictures set: Label repeats normal in all five
// slots, Indicator differs from it only in the fifth, which holds over, and Key defers to the
// set's own keyLooks.
ButtonLooks looksOf(Looks looks, const StatePictures& p)
{
    switch (looks) {
    case Looks::Key:
        return p.keyLooks();
    case Looks::Window:
        return {p.normal, p.over, p.down, p.normal, p.normal};
    case Looks::Apply:
        return {p.normal, p.over, p.down, p.disable, p.normal};
    case Looks::Link:
        return {p.normal, p.over, p.disable, p.normal, p.normal};
    case Looks::Indicator:
        return {p.normal, p.normal, p.normal, p.normal, p.over};
    case Looks::Label:
        return {p.normal, p.normal, p.normal, p.normal, p.normal};
    case Looks::FlipPicture:
        // The "normal 2" picture is the same file as the normal one.
        return {p.normal, p.normal, p.normal, p.normal, p.disable};
    }
    // Reached only for a value outside the enum, giving an empty ButtonLooks.
    return {};
}

struct Skinned
{
    int id;
    const char* key;
    Looks looks;
    // False creates the button disabled, so the lock lamps, bank lamp, version label and first
    // flip picture take no clicks.
    bool clickable;
};

// Every button of the window outside the key grid, with its skin key.
constexpr Skinned kButtons[] = {
    {kOk, "CONTROL_OK", Looks::Window, true},
    {kCancel, "CONTROL_CANCEL", Looks::Window, true},
    {kProfileManager, "FUNC_PROFILES", Looks::Window, true},
    {kApply, "CONTROL2_APPLY", Looks::Apply, true},
    {kMacro, "FUNC_MACRO", Looks::Window, true},
    {kMainLink, "SOLVIN_LINK", Looks::Link, true},
    {kFacebookLink, "FACEBOOK_LINK", Looks::Link, true},
    {kTwitterLink, "TWITTER_LINK", Looks::Link, true},
    {kHelp, "CONTROL_HELP", Looks::Window, true},
    {kMinimize, "CONTROL_MINIMIZE", Looks::Window, true},
    {kClose, "CONTROL_CLOSE", Looks::Window, true},
    {kMenu, "CONTROL_MENU", Looks::Window, true},
    {kLockCaps, "LOCK_CAPS", Looks::Indicator, false},
    {kLockNum, "LOCK_NUM", Looks::Indicator, false},
    {kLockScroll, "LOCK_SCROLL", Looks::Indicator, false},
    {kBank, "LOCK_AB", Looks::Indicator, false},
    {kFlip0, "FLIP_0", Looks::FlipPicture, false},
    {kFlip1, "FLIP_1", Looks::Key, true},
    {kFlip2, "FLIP_2", Looks::Key, true},
    {kVersion, "SOLVIN_VER", Looks::Label, false},
    {kProfile1, "FUNC_PROFILE1", Looks::Key, true},
    {kProfile1 + 1, "FUNC_PROFILE2", Looks::Key, true},
    {kProfile1 + 2, "FUNC_PROFILE3", Looks::Key, true},
    {kDefault, "FUNC_DEFAULT", Looks::Key, true},
    {kReport1, "FUNC_REPORT1", Looks::Key, true},
    {kReport2, "FUNC_REPORT2", Looks::Key, true},
    {kReport3, "FUNC_REPORT3", Looks::Key, true},
    {kReport4, "FUNC_REPORT4", Looks::Key, true},
};

} // namespace

widgets::CaptionStyle MainButtons::centredCaption()
{
    return captionStyle("Arial Unicode MS", 10, Qt::AlignCenter);
}

MainButtons::MainButtons(QWidget* window, const KeyGrid& grid) : QObject(window), m_grid(grid)
{
    for (const Skinned& s : kButtons)
        makeButton(window, s.id)->setEnabled(s.clickable);
    // The arrows are not in kButtons, so place leaves them alone; only setFlip positions and
    // pictures them.
    for (int id : {kLeftArrow, kRightArrow})
        makeButton(window, id)->setEnabled(false);
}

CImageButton* MainButtons::makeButton(QWidget* window, int controlId)
{
    CImageButton* b = widgets::makeControlButton(window, controlId);
    m_buttons.insert(controlId, b);
    // Capturing controlId lets one signal tell the receiver which button was clicked.
    connect(b, &QAbstractButton::clicked, this, [this, controlId] { emit clicked(controlId); });
    return b;
}

void MainButtons::place(const presentation::CIniFile& skin, const StatePictures& pictures,
                        const QPixmap& arrow)
{
    m_pictures = pictures;
    m_arrow = arrow;
    for (const Skinned& s : kButtons)
        widgets::placeWithFaces(button(s.id), skin, s.key, looksOf(s.looks, pictures));
    setCaptionStyles();
    // The version label shows its picture only.
    button(kVersion)->setText(QString());
    for (const Link& l : kLinks) {
        // The resolved address is kept per button, so a click handler can read it later from
        // m_links.
        const std::string address = presentation::screenLink(skin, l.key, kFallbackLink);
        m_links.insert(l.id, QString::fromUtf8(address.data(), qsizetype(address.size())));
        button(l.id)->setToolTip(m_links.value(l.id));
    }
    // Rebuilt at every place so the table refers to the buttons and grid keys as they are now.
    linkForDrawing();
}

void MainButtons::setCaptionStyles()
{
    // Every button first gets the centred style; the profile-name and version buttons are
    // overridden afterwards, so this loop must come first.
    for (CImageButton* b : std::as_const(m_buttons))
        b->setCaptionStyle(centredCaption());
    // The profile name: heavy, on one line along the flat field (a slanted
    // name would leave the field's height after a few characters), clear of
    // the field's rounded edge and its icon.
    widgets::CaptionStyle profileName = centredCaption();
    profileName.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    profileName.weight = 956;
    profileName.marginLeft = kProfileNameMargins.left;
    profileName.marginRight = kProfileNameMargins.right;
    button(kProfileManager)->setCaptionStyle(profileName);
    button(kVersion)->setCaptionStyle(
        captionStyle("Verdana Unicode MS", 8, Qt::AlignLeft | Qt::AlignVCenter));
}

void MainButtons::setFlip(Flip flip, const presentation::CIniFile& skin)
{
    const bool flipped = flip == Flip::DKeys;
    button(kFlip0)->setLooks(looksOf(Looks::FlipPicture, m_pictures));
    // With the flip off the targets are kF1 to kF1+3, then kF5, kFlip1 and kFlip2: seven buttons.
    // With it on, the kDCount D keys replace the four F keys.
    std::vector<int> targets;
    if (flipped)
        for (int i = 0; i < kDCount; ++i)
            targets.push_back(kD1 + i);
    else
        for (int i = 0; i < 4; ++i)
            targets.push_back(kF1 + i);
    targets.insert(targets.end(), {kF5, kFlip1, kFlip2});
    // operator[] replaces the empty list linkForDrawing left for this button; calling place again
    // afterwards empties it once more.
    m_postDraw[button(kFlip0)] = targets;
    // The arrows point up while the flip setting is on, down while it is off.
    widgets::placeTwoKey(button(kLeftArrow), skin, "LEFT_ARROW", presentation::kSectionButtonInfo,
                         presentation::kSectionButtonInfo2, flipped ? "UP_ARROW_LEFT1" : "DOWN_ARROW_LEFT1",
                         m_arrow);
    widgets::placeTwoKey(button(kRightArrow), skin, "RIGHT_ARROW", presentation::kSectionButtonInfo,
                         presentation::kSectionButtonInfo2, flipped ? "UP_ARROW_RIGHT1" : "DOWN_ARROW_RIGHT1",
                         m_arrow);
}

void MainButtons::showBank(int bank)
{
    const StatePictures& p = m_pictures;
    // Any nonzero bank inverts the indicator looks: over in the first four slots and normal in the
    // fifth, instead of normal in four and over in the fifth.
    if (bank)
        button(kBank)->setLooks({p.over, p.over, p.over, p.over, p.normal});
    else
        button(kBank)->setLooks(looksOf(Looks::Indicator, p));
}

void MainButtons::linkForDrawing()
{
    m_postDraw.clear();
    m_postDraw.insert(button(kBank), m_grid.gControls());
    // This key comes from the grid, so its filter lives on a grid button while the target list
    // names one of this class's arrows.
    m_postDraw.insert(m_grid.button(kEnterKey), {kLeftArrow});
    m_postDraw.insert(button(kFlip0), {}); // filled by the flip setting
    m_postDraw.insert(button(kFlip1), {kLeftArrow});
    m_postDraw.insert(button(kFlip2), {kRightArrow});
    // Each listed button, own or grid, gets this object as its event filter.
    for (auto it = m_postDraw.cbegin(); it != m_postDraw.cend(); ++it)
        it.key()->installEventFilter(this);
}

bool MainButtons::eventFilter(QObject* watched, QEvent* event)
{
    const auto it = m_postDraw.constFind(watched);
    if (event->type() != QEvent::Paint || it == m_postDraw.cend())
        return QObject::eventFilter(watched, event);
    // Neighbours that do not overlap the drawn button are drawn again
    // (overlapping ones are repainted with it). The flip buttons redraw
    // their arrow only while they show their normal look.
    auto* source = static_cast<CImageButton*>(watched);
    const bool arrowLink = watched == button(kFlip1) || watched == button(kFlip2);
    // The base filter returns false, so the watched button still paints itself; the neighbour
    // updates below only queue repaints for later.
    const bool handled = QObject::eventFilter(watched, event);
    if (arrowLink && source->currentLook() != CImageButton::Look::Normal)
        return handled;
    for (int id : *it) {
        // The id is looked up among this class's buttons first, then in the grid; an id found in
        // neither is skipped.
        CImageButton* target = button(id) ? button(id) : m_grid.button(id);
        if (target && !target->geometry().intersects(source->geometry()))
            target->update();
    }
    return handled;
}

} // namespace tesmarin::ui
