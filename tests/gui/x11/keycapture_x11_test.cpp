// Key capture through a real X server: xdotool types each key of a 104-key
// ANSI keyboard into a window, as a person would, and the capture names it
// by its own KeyId. Runs under xvfb-run with Qt's xcb platform (see
// CMakeLists.txt); the offscreen platform's synthetic events cannot prove
// this, since they carry no native key codes.

#include "model/keybuttons.h"
#include "ui/common/keycapture.h"
#include "xdotool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <set>
#include <vector>

#include <gtest/gtest.h>

using namespace tesmarin;

namespace {

struct TypedKey
{
    const char* keysym;
    model::KeyId key;
};

// The US layout's name for each key of the board.
constexpr TypedKey kBoard[] = {
    {"Escape", 0x001},      {"F1", 0x03B},
    {"F2", 0x03C},          {"F3", 0x03D},
    {"F4", 0x03E},          {"F5", 0x03F},
    {"F6", 0x040},          {"F7", 0x041},
    {"F8", 0x042},          {"F9", 0x043},
    {"F10", 0x044},         {"F11", 0x057},
    {"F12", 0x058},         {"Print", 0x137},
    {"Scroll_Lock", 0x046}, {"Pause", 0x045},
    {"grave", 0x029},       {"1", 0x002},
    {"2", 0x003},           {"3", 0x004},
    {"4", 0x005},           {"5", 0x006},
    {"6", 0x007},           {"7", 0x008},
    {"8", 0x009},           {"9", 0x00A},
    {"0", 0x00B},           {"minus", 0x00C},
    {"equal", 0x00D},       {"BackSpace", 0x00E},
    {"Insert", 0x152},      {"Home", 0x147},
    {"Prior", 0x149},       {"Num_Lock", 0x145},
    {"KP_Divide", 0x135},   {"KP_Multiply", 0x037},
    {"KP_Subtract", 0x04A}, {"Tab", 0x00F},
    {"q", 0x010},           {"w", 0x011},
    {"e", 0x012},           {"r", 0x013},
    {"t", 0x014},           {"y", 0x015},
    {"u", 0x016},           {"i", 0x017},
    {"o", 0x018},           {"p", 0x019},
    {"bracketleft", 0x01A}, {"bracketright", 0x01B},
    {"backslash", 0x02B},   {"Delete", 0x153},
    {"End", 0x14F},         {"Next", 0x151},
    {"KP_Home", 0x047},     {"KP_Up", 0x048},
    {"KP_Prior", 0x049},    {"KP_Add", 0x04E},
    {"Caps_Lock", 0x03A},   {"a", 0x01E},
    {"s", 0x01F},           {"d", 0x020},
    {"f", 0x021},           {"g", 0x022},
    {"h", 0x023},           {"j", 0x024},
    {"k", 0x025},           {"l", 0x026},
    {"semicolon", 0x027},   {"apostrophe", 0x028},
    {"Return", 0x01C},      {"KP_Left", 0x04B},
    {"KP_Begin", 0x04C},    {"KP_Right", 0x04D},
    {"Shift_L", 0x02A},     {"z", 0x02C},
    {"x", 0x02D},           {"c", 0x02E},
    {"v", 0x02F},           {"b", 0x030},
    {"n", 0x031},           {"m", 0x032},
    {"comma", 0x033},       {"period", 0x034},
    {"slash", 0x035},       {"Shift_R", 0x036},
    {"Up", 0x148},          {"KP_End", 0x04F},
    {"KP_Down", 0x050},     {"KP_Next", 0x051},
    {"KP_Enter", 0x11C},    {"Control_L", 0x01D},
    {"Super_L", 0x15B},     {"Alt_L", 0x038},
    {"space", 0x039},       {"Alt_R", 0x138},
    {"Super_R", 0x15C},     {"Menu", 0x15D},
    {"Control_R", 0x11D},   {"Left", 0x14B},
    {"Down", 0x150},        {"Right", 0x14D},
    {"KP_Insert", 0x052},   {"KP_Delete", 0x053},
};

class RealKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
        ASSERT_FALSE(ui::test::xdotoolProgram().isEmpty()) << "xdotool is needed (scripts/setup installs it)";
        m_window.resize(320, 200);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        ASSERT_TRUE(ui::test::pointInto(m_window));
        m_capture.start(&m_window, [this](const ui::CapturedKey& key) {
            m_captured.push_back(key);
            return true;
        });
    }

    int type(const QStringList& arguments) { return ui::test::xdotool(arguments); }

    // The keys pressed (first presses only) until `key` is, or a second has passed.
    std::vector<model::KeyId> pressesUntil(model::KeyId key)
    {
        QElapsedTimer timer;
        timer.start();
        std::vector<model::KeyId> pressed;
        while (timer.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            pressed.clear();
            for (const ui::CapturedKey& k : m_captured)
                if (k.transition == platform::KeyTransition::Press)
                    pressed.push_back(k.key);
            if (std::find(pressed.begin(), pressed.end(), key) != pressed.end())
                break;
        }
        return pressed;
    }

    QWidget m_window;
    ui::KeyCapture m_capture;
    std::vector<ui::CapturedKey> m_captured;
};

TEST_F(RealKeys, EveryKeyOfTheAnsiBoardIsCapturedAsItsOwnKey)
{
    std::set<model::KeyId> board;
    for (const model::KeyButton& b : model::keyButtons())
        board.insert(b.keyId);
    std::set<model::KeyId> typed;
    for (const TypedKey& k : kBoard) {
        typed.insert(k.key);
        m_captured.clear();
        ASSERT_EQ(type({"key", QString::fromLatin1(k.keysym)}), 0) << k.keysym;
        const std::vector<model::KeyId> pressed = pressesUntil(k.key);
        QString names;
        for (model::KeyId key : pressed)
            names += QString::number(key, 16) + QLatin1Char(' ');
        // The key's own press comes last: xdotool presses a right-hand
        // modifier's left twin first.
        ASSERT_FALSE(pressed.empty()) << k.keysym;
        EXPECT_EQ(pressed.back(), k.key) << k.keysym << " pressed " << names.toStdString();
        EXPECT_LE(pressed.size(), 2u) << k.keysym << " pressed " << names.toStdString();
        // The lock keys go back off, so that the keys after them need no modifier.
        if (k.key == 0x145 || k.key == 0x03A || k.key == 0x046) {
            m_captured.clear();
            ASSERT_EQ(type({"key", QString::fromLatin1(k.keysym)}), 0);
            pressesUntil(k.key);
        }
    }
    // The table is the board: every key button's key, each once.
    EXPECT_EQ(typed, board);
}

TEST_F(RealKeys, AHeldKeyRepeatsAndTheEventsCarryTheServersTime)
{
    ASSERT_EQ(type({"keydown", "b"}), 0);
    QTest::qWait(700); // past the server's auto-repeat delay
    ASSERT_EQ(type({"keyup", "b"}), 0);
    pressesUntil(0x030);
    QTest::qWait(100);
    QCoreApplication::processEvents();
    ASSERT_GE(m_captured.size(), 3u);
    EXPECT_EQ(m_captured.front().transition, platform::KeyTransition::Press);
    EXPECT_EQ(m_captured.back().transition, platform::KeyTransition::Release);
    bool repeated = false;
    for (std::size_t i = 1; i + 1 < m_captured.size(); ++i)
        repeated = repeated || m_captured[i].transition == platform::KeyTransition::Repeat;
    EXPECT_TRUE(repeated);
    for (const ui::CapturedKey& k : m_captured)
        EXPECT_EQ(k.key, 0x030);
    // The time between press and release as the server measured it.
    const auto held = m_captured.back().timestamp - m_captured.front().timestamp;
    EXPECT_GE(held, 600u);
    EXPECT_LT(held, 5000u);
}

} // namespace
