/*
 * Builds the keyboard link: the HID library is bound first, then finishOpen creates the
 * connection, the transaction and the command set in that order, each referring to the ones before
 * it. The link listens to the connection itself, routing control-collection data to the
 * transaction and all other data and arrivals to an optional event listener. Every open overload
 * binds and then ends in finishOpen.
 */
#include "device/keyboardlink.h"

#include <cstdio>

namespace tesmarin::device {

KeyboardLink::KeyboardLink(DeviceClock& clock) : m_clock(clock) {}

KeyboardLink::~KeyboardLink()
{
    // No callback may reach the transaction once it starts going away.
    if (m_connection)
        m_connection->close();
}

BindOutcome KeyboardLink::open(const DeviceOptions& options)
{
    return open(options, HidLibrary::defaultSearchDirs());
}

BindOutcome KeyboardLink::open(const DeviceOptions& options,
                               const std::vector<std::filesystem::path>& searchDirs)
{
    return open(options, searchDirs, nullptr);
}

BindOutcome KeyboardLink::open(const DeviceOptions& options,
                               const std::vector<std::filesystem::path>& searchDirs, HidLog* log)
{
    BindOutcome bound = m_library.bind(options, searchDirs);
    if (!bound.ok)
        return bound;
    // A log made here is owned by the link; declared before m_connection, it is destroyed after
    // the connection that uses it.
    if (!log && options.logging == HidLogging::On) {
        m_ownLog = std::make_unique<StreamHidLog>(stderr);
        log = m_ownLog.get();
    }
    return finishOpen(log);
}

BindOutcome KeyboardLink::open(const HidServEntries& entries, HidLog* log)
{
    BindOutcome bound = m_library.bind(entries);
    if (!bound.ok)
        return bound;
    return finishOpen(log);
}

BindOutcome KeyboardLink::finishOpen(HidLog* log)
{
    // Order matters: the transaction refers to the connection, and the command set refers to both.
    m_connection = std::make_unique<HidConnection>(m_library, log);
    m_transaction = std::make_unique<Transaction>(*m_connection, m_clock);
    m_commands = std::make_unique<CommandSet>(*m_transaction, *m_connection);
    // Set only once the transaction exists, since onData passes control data to it.
    m_connection->setListener(this);
    if (m_connection->registerRead(HidUnit::Control, m_controlUnitId) <= 0)
        return {false, "the HID service library refused the read on the keyboard's control collection"};
    return {true, {}};
}

int KeyboardLink::registerConsumerRead()
{
    // Gives 0 before open, when there is no connection.
    return m_connection ? m_connection->registerRead(HidUnit::Consumer, m_consumerUnitId) : 0;
}

void KeyboardLink::onArrival(std::uint32_t tag, std::uint32_t count)
{
    // The atomic is loaded once, so a concurrent setEventListener cannot change the listener
    // between the test and the call.
    if (LibraryEventListener* listener = m_eventListener)
        listener->onArrival(tag, count);
}

void KeyboardLink::onData(std::uint32_t tag, std::span<const std::uint8_t> bytes)
{
    if (tag == HIDSERV_TAG_CONTROL) {
        m_transaction->onControlData(bytes);
        return;
    }
    if (LibraryEventListener* listener = m_eventListener)
        listener->onData(tag, bytes);
}

} // namespace tesmarin::device
