/*
 * Creates the main window's key buttons and maps them to record slots of the keyboard. The
 * constructor makes one image button per control and keeps them in m_buttons by control id, with
 * the G-key controls also listed in order in m_gControls. place() positions the buttons from the
 * skin. recordOf() and records() turn controls into record numbers, using the current bank for the
 * G keys. readRecords() fetches the assignments through KeyboardSide, and the show* methods switch
 * a button's looks between plain, edited and marked.
 */
#include "ui/common/keygrid.h"

#include "device/commandset.h"
#include "model/profileimage.h"
#include "ui/common/controlids.h"
#include "widgets/skinplacement.h"

#include <cstdio>

namespace tesmarin::ui {

using namespace control;
using widgets::CImageButton;

namespace {

// G6-G9 show but take no clicks.
constexpr int kFirstGKeyWithoutClicks = 5;

// Builds the key's skin entry name from its row as three hex digits, so row 0x1E gives "KEY_01E".
std::string keySkinKey(model::KeyId key)
{
    char name[16];
    std::snprintf(name, sizeof name, "KEY_%03X", unsigned(model::rowOf(key)));
    return name;
}

// Bank 0 counts from bank A's first record, any other value from bank B's: bank 1 with g = 2 gives
// kGKeyBankBFirstRecord + 2.
int gKeyRecord(int bank, std::size_t g)
{
    return (bank ? model::kGKeyBankBFirstRecord : model::kGKeyBankAFirstRecord) + int(g);
}

} // namespace

// Several key buttons can share a control id; the contains check makes only one button for it.
KeyGrid::KeyGrid(QWidget* window) : QObject(window)
{
    for (const model::KeyButton& key : model::keyButtons())
        if (!m_buttons.contains(key.controlId))
            makeButton(window, key.controlId);
    for (model::ControlId id : model::gKeyControls()) {
        m_gControls.push_back(id);
        makeButton(window, id);
    }
    // D1-D6 have no place in the skin and assign nothing: hidden, they can
    // neither show at the window's corner nor take presses meant for it.
    for (int i = 0; i < kDCount; ++i) {
        CImageButton* d = makeButton(window, kD1 + i);
        d->setEnabled(false);
        d->hide();
    }
    makeButton(window, kFn);
    // Disables the G keys from the sixth one on, counting in m_gControls order.
    for (std::size_t g = kFirstGKeyWithoutClicks; g < m_gControls.size(); ++g)
        button(m_gControls[g])->setEnabled(false);
}

// Each click emits keyClicked with the button's own control id.
CImageButton* KeyGrid::makeButton(QWidget* window, int controlId)
{
    CImageButton* b = widgets::makeControlButton(window, controlId);
    m_buttons.insert(controlId, b);
    connect(b, &QAbstractButton::clicked, this, [this, controlId] { emit keyClicked(controlId); });
    return b;
}

// The pictures are kept because showSummary, showEdited and showPlain take their looks from them
// later. The G keys take FUNC_G1, FUNC_G2 and so on, in m_gControls order.
void KeyGrid::place(const presentation::CIniFile& skin, const StatePictures& pictures)
{
    m_pictures = pictures;
    const widgets::ButtonLooks looks = pictures.keyLooks();
    for (std::size_t g = 0; g < m_gControls.size(); ++g) {
        char key[16];
        std::snprintf(key, sizeof key, "FUNC_G%d", int(g + 1));
        widgets::placeWithFaces(button(m_gControls[g]), skin, key, looks);
    }
    for (const model::KeyButton& k : model::keyButtons())
        widgets::placeWithFaces(button(k.controlId), skin, keySkinKey(k.keyId), looks);
    widgets::placeWithFaces(button(kFn), skin, "KEY_FN", looks);
}

void KeyGrid::setCaptionStyle(const widgets::CaptionStyle& style)
{
    for (CImageButton* b : std::as_const(m_buttons))
        b->setCaptionStyle(style);
}

// F1-F4 are enabled only with flip 0 and a skin rectangle that does not disable them. D1-D6 are
// enabled only with flip 1, but enabling them does not show them; the constructor hid them.
void KeyGrid::setFlip(int flip, const presentation::CIniFile& skin)
{
    for (int i = 0; i < 4; ++i) {
        const auto k = model::keyButtonOfControl(kF1 + i);
        const bool inSkin = k && !presentation::skinRect(skin, keySkinKey(k->keyId)).disablesButton();
        button(kF1 + i)->setEnabled(flip == 0 && inSkin);
    }
    for (int i = 0; i < kDCount; ++i)
        button(kD1 + i)->setEnabled(flip == 1);
}

// G-key controls are tried first, then key buttons; any other control gives nullopt.
std::optional<int> KeyGrid::recordOf(int controlId) const
{
    if (const auto g = model::gKeyOfControl(controlId))
        return gKeyRecord(m_bank, *g);
    if (const auto key = model::keyButtonOfControl(controlId))
        return int(model::rowOf(key->keyId));
    return std::nullopt;
}

// The G keys of the current bank come first, then the key buttons in keyButtons() order.
std::vector<int> KeyGrid::records() const
{
    std::vector<int> records;
    for (std::size_t g = 0; g < m_gControls.size(); ++g)
        records.push_back(gKeyRecord(m_bank, g));
    for (const model::KeyButton& k : model::keyButtons())
        records.push_back(int(model::rowOf(k.keyId)));
    return records;
}

// A profile outside 0 to kProfileCount-1 returns records with only the scope set. Both banks are
// read whatever m_bank is. An empty assignment reads as a default KeyAssignment.
KeyRecords KeyGrid::readRecords(KeyboardSide& keyboard, MarkScope scope)
{
    KeyRecords records;
    records.scope = scope;
    const int profile = keyboard.activeProfile();
    // Only the three on-board profiles' areas are shown.
    if (profile < 0 || profile >= device::kProfileCount)
        return records;
    records.profile = profile;
    const auto read = [&keyboard, profile](int slot) {
        return keyboard.assignment(profile, slot).value_or(model::KeyAssignment{});
    };
    for (int bank = 0; bank < 2; ++bank)
        for (std::size_t g = 0; g < model::GKeyCount; ++g)
            records.gKeys[std::size_t(bank)][g] = read(gKeyRecord(bank, g));
    if (scope == MarkScope::AllKeys)
        for (std::size_t i = 0; i < model::KeyButtonCount; ++i)
            records.keys[i] = read(int(model::rowOf(model::keyButtons()[i].keyId)));
    records.macros = keyboard.macroNames();
    return records;
}

// Unknown controls are ignored. The plain key looks are restored here, which undoes showEdited.
void KeyGrid::showSummary(int controlId, bool marked, const QString& summary)
{
    CImageButton* b = button(controlId);
    if (!b)
        return;
    b->setLooks(m_pictures.keyLooks());
    b->setSelected(marked);
    b->setToolTip(summary);
}

void KeyGrid::showEdited(int controlId)
{
    if (CImageButton* b = button(controlId))
        b->setLooks(m_pictures.editedLooks());
}

void KeyGrid::showPlain(int controlId)
{
    if (CImageButton* b = button(controlId))
        b->setLooks(m_pictures.keyLooks());
}

} // namespace tesmarin::ui
