// The keyboard pulled out and put back while the program works with it: a
// hundred cycles, each pulling it out at a random point of a transfer (an
// Apply, a profile switch, the sync on arrival or a lighting write). After
// each the program must settle with the keyboard back, never sending one
// exchange into the middle of another; at the end the window shows what the
// keyboard holds. The cycles are drawn from a seed (TESMARIN_PLUG_SEED
// repeats a run).

#include "device/commandset.h"
#include "device/keymapcodec.h"
#include "gui/emulatedprogram.h"
#include "lighting/lightingrules.h"
#include "model/builders.h"
#include "model/keybuttons.h"
#include "ui/common/controlids.h"
#include "ui/lighting/lightingpanel.h"
#include "widgets/trayicon.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace tesmarin;
using namespace tesmarin::ui::test;
using emulator::MemoryArea;

namespace {

constexpr int kCycles = 100;
using tesmarin::testsupport::kKeyA;

enum class Transfer
{
    Apply,
    Switch,
    ArrivalSync,
    LightingWrite,
};
constexpr int kTransferCount = 4;

const char* nameOf(Transfer transfer)
{
    switch (transfer) {
    case Transfer::Apply:
        return "Apply";
    case Transfer::Switch:
        return "profile switch";
    case Transfer::ArrivalSync:
        return "arrival sync";
    case Transfer::LightingWrite:
        return "lighting write";
    }
    return "?";
}

unsigned seedOfRun()
{
    const QByteArray given = qgetenv("TESMARIN_PLUG_SEED");
    return given.isEmpty() ? std::random_device{}() : given.toUInt();
}

class HotPlug : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.start(true));
        m_window = &m_program.window();
        ASSERT_TRUE(settled(10000));
        QObject::connect(m_window, &ui::CTesmarinDlg::deviceCountChanged,
                         [this](int count) { m_counts.push_back(count); });
        // Transfers long enough to be cut in their middle.
        m_program.service.setFaults(emulator::FaultPlan{.latency = std::chrono::microseconds(300)});
    }

    // The keyboard is back, read, and the program has nothing left to do.
    bool settled(int timeoutMs)
    {
        return waitUntil([this] { return isSettled(); }, timeoutMs);
    }
    bool isSettled() const
    {
        return m_window->isInitDone() && ui::test::keyboardPresent(*m_window) &&
               !m_window->jobs().isRunning() && m_window->trayIcon() &&
               m_window->trayIcon()->currentIcon() == widgets::kIconKeyboard;
    }
    // After a cycle's unplug and plug: the window has also seen the keyboard
    // go and come back. Until then it still shows the keyboard as it was
    // before the cycle, and would look settled while the program has yet to
    // hear of either.
    bool settledBack(int timeoutMs)
    {
        return waitUntil(
            [this] {
                const auto gone = std::find(m_counts.begin(), m_counts.end(), 0);
                return gone != m_counts.end() && std::find(gone, m_counts.end(), 1) != m_counts.end() &&
                       m_counts.back() == 1 && isSettled();
            },
            timeoutMs);
    }

    void start(Transfer transfer, std::mt19937& random)
    {
        switch (transfer) {
        case Transfer::Apply: {
            // The edit is made as the window makes it, while no job holds
            // the image (a job may wait on the window holding it).
            if (!m_window->jobs().isRunning()) {
                std::lock_guard lock(m_program.images.imageLock());
                // While the keyboard comes and goes its profile may be unknown.
                auto* record =
                    m_program.images.editImage().recordAt(m_window->activeProfile().lastKnown(), kKeyA);
                record->kind = record->kind == model::AssignmentKind::Disabled
                                   ? model::AssignmentKind::Default
                                   : model::AssignmentKind::Disabled;
            }
            m_window->syncView().setChanged(true);
            m_window->command(ui::control::kApply);
            break;
        }
        case Transfer::Switch:
            // A change left unapplied from a cut Apply is applied on the way.
            m_program.prompter.answers = {true};
            m_window->command(ui::control::kProfile1 + int(random() % 3));
            break;
        case Transfer::ArrivalSync:
            m_window->postWindowMessage({platform::kMsgProfile, platform::kTagProfile, 0});
            break;
        case Transfer::LightingWrite: {
            ui::LightingPanel& panel = m_window->lightingPanel();
            if (!panel.isOpen())
                panel.open();
            if (panel.modeCombo()->count() > 1)
                panel.modeCombo()->setCurrentIndex(int(random() % unsigned(panel.modeCombo()->count())));
            break;
        }
        }
    }

    // While the keyboard stays plugged in, a session begins only after the
    // one before has ended (the last may be cut by the unplug). A report sent
    // again whole, because its reply was lost, is the same exchange.
    static bool sessionsNest(const std::vector<device::CommandReport>& requests, std::size_t from,
                             std::size_t to)
    {
        bool open = false;
        for (std::size_t i = from; i < to; ++i) {
            if (i > from && requests[i].bytes() == requests[i - 1].bytes())
                continue;
            const std::uint8_t command = requests[i].command();
            if (command == device::command::kBeginSession) {
                if (open)
                    return false;
                open = true;
            } else if (command == device::command::kEndSession) {
                open = false;
            }
        }
        return true;
    }

    // The assignment the keyboard holds for a catalogue row of a profile.
    model::KeyAssignment keyboardRecord(int profile, int row) const
    {
        const auto area = m_program.keyboard.area(MemoryArea(int(MemoryArea::KeyMap0) + profile));
        device::KeyMap map{};
        std::copy_n(area.begin(), map.size(), map.begin());
        model::ProfileImage image;
        image.createDefaultImage();
        device::decodeKeyMap(map, device::builtInDefaultKeyMap(), image, profile);
        return *image.recordAt(profile, row);
    }
    model::KeyAssignment editRecord(int profile, int row)
    {
        std::lock_guard lock(m_program.images.imageLock());
        return *m_program.images.editImage().recordAt(profile, row);
    }

    // What a cut Apply left unapplied is applied, then the keyboard is read
    // once more: the window must show what it holds.
    void expectWindowShowsKeyboard()
    {
        emulator::EmulatedKeyboard& keyboard = m_program.keyboard;
        m_program.service.setFaults({});
        if (m_window->syncView().isChanged()) {
            m_window->command(ui::control::kApply);
            ASSERT_TRUE(settled(20000));
        }
        ASSERT_FALSE(m_window->syncView().isChanged());
        m_window->postWindowMessage({platform::kMsgProfile, platform::kTagProfile, 0});
        QTest::qWait(50);
        ASSERT_TRUE(settled(20000));
        const auto settings = keyboard.area(MemoryArea::Settings);
        const int active = settings[device::kActiveProfileOffset];
        EXPECT_EQ(m_window->activeProfile().profile(), active);
        EXPECT_TRUE(m_window->button(ui::control::kProfile1 + active)->isSelected());
        for (const model::KeyButton& key : model::keyButtons()) {
            const int row = int(model::rowOf(key.keyId));
            EXPECT_EQ(editRecord(active, row), keyboardRecord(active, row)) << "catalogue row " << row;
        }
    }

    EmulatedProgram m_program;
    ui::CTesmarinDlg* m_window = nullptr;
    // The keyboard counts the window was told, in order.
    std::vector<int> m_counts;
};

TEST_F(HotPlug, AHundredCyclesDuringTransfersEndWithTheWindowShowingTheKeyboard)
{
    const unsigned seed = seedOfRun();
    SCOPED_TRACE(::testing::Message() << "TESMARIN_PLUG_SEED=" << seed);
    std::mt19937 random(seed);
    emulator::EmulatedService& service = m_program.service;
    emulator::EmulatedKeyboard& keyboard = m_program.keyboard;

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const auto transfer = Transfer(random() % kTransferCount);
        SCOPED_TRACE(::testing::Message() << "cycle " << cycle << ", " << nameOf(transfer));
        keyboard.clearRequests();
        m_counts.clear();
        // Half the cycles pull the keyboard out after a given number of
        // reports, the others after a given time.
        const bool byReports = random() % 2 == 0;
        if (byReports) {
            auto plan = service.faults();
            plan.unplugAfterReports = int(random() % 24);
            service.setFaults(plan);
        }
        const int profile = m_window->activeProfile().profile();
        ASSERT_TRUE(profile >= 0 && profile <= 2)
            << "the keyboard is back, but its active profile is not known";
        start(transfer, random);
        if (!byReports) {
            QTest::qWait(int(random() % 30));
            service.unplug();
        }
        QElapsedTimer started;
        started.start();
        ASSERT_TRUE(waitUntil(
            [&] { return !service.isPlugged() || (started.elapsed() > 50 && !m_window->jobs().isRunning()); },
            20000))
            << "the transfer never ended";
        if (service.isPlugged()) {
            // The transfer was shorter: the keyboard goes after it.
            auto plan = service.faults();
            plan.unplugAfterReports = -1;
            service.setFaults(plan);
            service.unplug();
        }
        const std::size_t pluggedOut = keyboard.requests().size();
        QTest::qWait(int(random() % 20));
        service.plug();
        ASSERT_TRUE(settledBack(20000)) << "the program did not settle with the keyboard back";
        const auto requests = keyboard.requests();
        ASSERT_TRUE(sessionsNest(requests, 0, pluggedOut) &&
                    sessionsNest(requests, pluggedOut, requests.size()))
            << "one exchange was sent into another";
        // An edit is on the keyboard or still waits to be applied.
        if (transfer == Transfer::Apply) {
            EXPECT_TRUE(m_window->syncView().isChanged() ||
                        editRecord(profile, kKeyA) == keyboardRecord(profile, kKeyA));
        }
    }

    expectWindowShowsKeyboard();
}

// The same transfers, started while the keyboard goes and comes back, the
// program given no time to hear of either: a click just as the cable is
// pulled, another while it is out, a plug-in in the middle of a sync. It must
// come to rest with the keyboard back and show what it holds.
TEST_F(HotPlug, TransfersStartedWhileTheKeyboardGoesAndComesBackEndWithTheWindowShowingIt)
{
    const unsigned seed = seedOfRun();
    SCOPED_TRACE(::testing::Message() << "TESMARIN_PLUG_SEED=" << seed);
    std::mt19937 random(seed);
    emulator::EmulatedService& service = m_program.service;

    for (int cycle = 0; cycle < kCycles / 2; ++cycle) {
        SCOPED_TRACE(::testing::Message() << "cycle " << cycle);
        start(Transfer(random() % kTransferCount), random);
        QTest::qWait(int(random() % 15));
        service.unplug();
        QTest::qWait(int(random() % 10));
        if (random() % 2 == 0)
            start(Transfer(random() % kTransferCount), random);
        service.plug();
        QTest::qWait(int(random() % 30));
    }
    m_counts.clear();
    service.unplug();
    service.plug();
    ASSERT_TRUE(settledBack(20000)) << "the program did not settle with the keyboard back";
    expectWindowShowsKeyboard();
}

} // namespace
