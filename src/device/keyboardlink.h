#pragma once

#include "device/commandset.h"
#include "device/deviceoptions.h"
#include "device/hidconnection.h"
#include "device/hidlibrary.h"
#include "device/hidlog.h"
#include "device/transaction.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace tesmarin::device {

// The program's link to the keyboard, put together: the bound HID library,
// the connection with its callback routing, the transaction and the command
// set. Control data goes to the transaction; arrivals and other collections'
// data go to the event listener (device presence), on the library's thread.
class KeyboardLink final : private LibraryEventListener
{
public:
    explicit KeyboardLink(DeviceClock& clock = steadyDeviceClock());
    ~KeyboardLink() override;
    KeyboardLink(const KeyboardLink&) = delete;
    KeyboardLink& operator=(const KeyboardLink&) = delete;

    // Binds the library the options name (searching `searchDirs`, by default
    // beside the executable and in <prefix>/lib/tesmarin/), sets up --log-hid
    // and registers the standing read on the control collection.
    BindOutcome open(const DeviceOptions& options);
    BindOutcome open(const DeviceOptions& options, const std::vector<std::filesystem::path>& searchDirs);
    // As above; `log`, when not null, receives every frame in place of --log-hid's standard error.
    BindOutcome open(const DeviceOptions& options, const std::vector<std::filesystem::path>& searchDirs,
                     HidLog* log);
    // A back end linked into the program (tests); `log` may be null.
    BindOutcome open(const HidServEntries& entries, HidLog* log = nullptr);

    // Receives arrivals and data other than control replies; null for none.
    void setEventListener(LibraryEventListener* listener) { m_eventListener = listener; }
    // Registers the standing read on the consumer collection (the keyboard's own events).
    int registerConsumerRead();

    bool isOpen() const { return m_connection != nullptr; }
    // See HidLibrary::emulatedSaveError.
    std::string emulatedSaveError() const { return m_library.emulatedSaveError(); }
    HidConnection& connection() { return *m_connection; }
    Transaction& transaction() { return *m_transaction; }
    CommandSet& commands() { return *m_commands; }

private:
    BindOutcome finishOpen(HidLog* log);
    void onArrival(std::uint32_t tag, std::uint32_t count) override;
    void onData(std::uint32_t tag, std::span<const std::uint8_t> bytes) override;

    DeviceClock& m_clock;
    HidLibrary m_library;
    std::unique_ptr<HidLog> m_ownLog;
    std::unique_ptr<HidConnection> m_connection;
    std::unique_ptr<Transaction> m_transaction;
    std::unique_ptr<CommandSet> m_commands;
    std::atomic<LibraryEventListener*> m_eventListener{nullptr};
    std::uint32_t m_controlUnitId = 0;
    std::uint32_t m_consumerUnitId = 0;
};

} // namespace tesmarin::device
