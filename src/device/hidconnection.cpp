/*
 * Wraps the HID library's calls for the keyboard's three collections and routes the library's
 * context-free callback to one connection's listener. Each call builds the unit's selector and
 * tag, computes the check value over the same arguments it passes, and returns 0 at once while the
 * library is unbound. Standing reads are recorded per unit so close can cancel them. A global
 * pointer under a shared mutex names the connection that callbacks reach.
 */
#include "device/hidconnection.h"

#include <mutex>
#include <shared_mutex>

namespace tesmarin::device {

namespace {

// The connection that receives the library's callbacks. Callbacks hold the
// lock shared while they deliver, so closing a connection waits for a
// delivery in progress and none starts afterwards.
std::shared_mutex g_routeMutex;
// Set by each constructor, so the connection built last receives callbacks; cleared only by that
// connection's own close.
HidConnection* g_route = nullptr;

std::size_t indexOf(HidUnit unit)
{
    return static_cast<std::size_t>(unit);
}

} // namespace

HidServUnitSelector selectorOf(HidUnit unit)
{
    // Every selector matches the keyboard's vendor and product; the usage page and usage are
    // filled in per unit below.
    HidServUnitSelector selector{HIDSERV_MATCH_ALL, HIDSERV_VENDOR_ID, HIDSERV_PRODUCT_ID, 0, 0, 0};
    switch (unit) {
    case HidUnit::Control:
        selector.usagePage = HIDSERV_CONTROL_USAGE_PAGE;
        selector.usage = HIDSERV_CONTROL_USAGE;
        break;
    case HidUnit::Consumer:
        selector.usagePage = HIDSERV_CONSUMER_USAGE_PAGE;
        selector.usage = HIDSERV_CONSUMER_USAGE;
        break;
    case HidUnit::Led:
        selector.usagePage = HIDSERV_LED_USAGE_PAGE;
        selector.usage = HIDSERV_LED_USAGE;
        break;
    }
    return selector;
}

std::uint32_t tagOf(HidUnit unit)
{
    switch (unit) {
    case HidUnit::Control:
        return HIDSERV_TAG_CONTROL;
    case HidUnit::Consumer:
        return HIDSERV_TAG_CONSUMER;
    case HidUnit::Led:
        return HIDSERV_TAG_LED;
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

HidConnection::HidConnection(HidLibrary& library, HidLog* log) : m_library(library), m_log(log)
{
    // Exclusive lock: a callback already delivering to a previous connection finishes before the
    // route switches.
    std::unique_lock lock(g_routeMutex);
    g_route = this;
}

HidConnection::~HidConnection()
{
    close();
}

void HidConnection::setListener(LibraryEventListener* listener)
{
    std::unique_lock lock(g_routeMutex);
    m_listener = listener;
}

void HidConnection::close()
{
    if (m_library.isBound()) {
        // Cancels only standing reads recorded by registerRead; ids from writeStatus are not kept
        // in m_readIds.
        for (std::uint32_t& id : m_readIds) {
            if (id != 0)
                m_library.entries().DeleteRequestFromUnitId(id);
            id = 0;
        }
    }
    // Taken after cancelling, so a delivery in progress completes before the listener is cleared;
    // a route held by another connection is left alone.
    std::unique_lock lock(g_routeMutex);
    if (g_route == this)
        g_route = nullptr;
    m_listener = nullptr;
}

int HidConnection::deviceCount()
{
    if (!m_library.isBound())
        return 0;
    const HidServUnitSelector selector = selectorOf(HidUnit::Control);
    const std::uint32_t check = hidservCheckValue(&selector, nullptr, 0, nullptr, 0);
    const std::int32_t count =
        m_library.entries().RequestGetDeviceCount(&selector, nullptr, 0, check, nullptr);
    // A negative library result reads as no keyboard.
    return count > 0 ? count : 0;
}

int HidConnection::writeReport(std::span<const std::uint8_t> report)
{
    if (!m_library.isBound())
        return 0;
    // Logged before the write, so a report the library refuses still appears in the log.
    if (m_log)
        m_log->frame(HidDirection::ToKeyboard, HIDSERV_TAG_CONTROL, report);
    const HidServUnitSelector selector = selectorOf(HidUnit::Control);
    const std::uint32_t check = hidservCheckValue(&selector, nullptr, 0, report.data(), report.size());
    return m_library.entries().RequestWriteOne(&selector, nullptr, 0, report.data(),
                                               static_cast<std::uint32_t>(report.size()), check, nullptr);
}

int HidConnection::registerRead(HidUnit unit, std::uint32_t& unitId)
{
    if (!m_library.isBound())
        return 0;
    // The old id is zeroed before the new request, so the caller does not keep the id of a
    // cancelled read.
    m_library.entries().DeleteRequestFromUnitId(unitId);
    unitId = 0;
    const HidServUnitSelector selector = selectorOf(unit);
    const std::uint32_t tag = tagOf(unit);
    const std::uint32_t check = hidservCheckValue(&selector, &HidConnection::onLibraryEvent, tag, nullptr, 0);
    const int result =
        m_library.entries().RequestAsyncRead(&selector, &HidConnection::onLibraryEvent, tag, check, &unitId);
    // Recorded per unit so close can cancel it; the index follows the enum order Control,
    // Consumer, Led.
    m_readIds[indexOf(unit)] = unitId;
    return result;
}

int HidConnection::writeStatus(HidUnit unit, std::span<const std::uint8_t> bytes, std::uint32_t& unitId)
{
    if (!m_library.isBound())
        return 0;
    m_library.entries().DeleteRequestFromUnitId(unitId);
    unitId = 0;
    const std::uint32_t tag = tagOf(unit);
    if (m_log)
        m_log->frame(HidDirection::ToKeyboard, tag, bytes);
    const HidServUnitSelector selector = selectorOf(unit);
    const std::uint32_t check =
        hidservCheckValue(&selector, &HidConnection::onLibraryEvent, tag, bytes.data(), bytes.size());
    return m_library.entries().RequestStatusWrite(&selector, &HidConnection::onLibraryEvent, tag,
                                                  bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                                  check, &unitId);
}

int HidConnection::cancel(std::uint32_t unitId)
{
    if (!m_library.isBound())
        return 0;
    return m_library.entries().DeleteRequestFromUnitId(unitId);
}

std::int32_t HidConnection::onLibraryEvent(const HidServEvent* event)
{
    // Always answers 1 to the library; a missing event or request record is dropped.
    if (!event || !event->request)
        return 1;
    // A shared lock lets deliveries overlap while stopping close and the constructor from changing
    // the route mid-delivery.
    std::shared_lock lock(g_routeMutex);
    if (g_route)
        g_route->deliver(*event);
    return 1;
}

void HidConnection::deliver(const HidServEvent& event)
{
    const HidServRequestRecord& request = *event.request;
    // For arrivals, request.count is the number of the unit's collections now present, 0 after a
    // removal.
    if (event.kind == HIDSERV_EVENT_ARRIVAL) {
        if (m_listener)
            m_listener->onArrival(request.tag, request.count);
        return;
    }
    if (event.kind != HIDSERV_EVENT_DATA)
        return;
    // Control data comes in the request record; other collections' data through the report record.
    const std::uint8_t* bytes = request.data;
    if (request.tag != HIDSERV_TAG_CONTROL && request.report)
        bytes = hidservReportRecordData(request.report);
    // With no byte pointer the frame is delivered as empty, whatever count says.
    const std::span<const std::uint8_t> data =
        bytes ? std::span<const std::uint8_t>(bytes, request.count) : std::span<const std::uint8_t>();
    if (m_log)
        m_log->frame(HidDirection::FromKeyboard, request.tag, data);
    if (m_listener)
        m_listener->onData(request.tag, data);
}

} // namespace tesmarin::device
