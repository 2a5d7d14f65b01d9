// The HidServ library: the HID service contract for real keyboards, on hidapi.
//
// Each collection the program names is found by vendor, product, usage page
// and usage. A standing read opens the collection's device node once and reads
// it on a thread of its own; every input report goes to the reads registered
// on that node. Writes use a handle of their own, so a read in progress never
// holds up a write. Arrivals and removals are noticed by the device watcher
// and reported to every standing read whose count of collections changed.

#include "hidserv/devicewatcher.h"
#include "hidserv/hidserv.h"
#include "hidserv/hidservexport.h"

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using tesmarin::hidserv::DeviceWatcher;

constexpr int kReadTimeoutMs = 200;
// A reader whose node cannot be opened again waits this long between tries.
constexpr int kReopenPauseStepMs = 10;
constexpr int kReopenPauseSteps = 10;
constexpr std::size_t kMaxReport = 1024;

bool checkMatches(const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag,
                  const uint8_t* payload, std::size_t length, uint32_t check)
{
    return selector && hidservCheckValue(selector, callback, tag, payload, length) == check;
}

class HidapiService
{
public:
    int32_t debug(int32_t level) { return m_debugLevel.exchange(level); }

    int32_t init()
    {
        std::lock_guard lock(m_mutex);
        if (m_initialised)
            return 1;
        if (hid_init() != 0)
            return 0;
        m_initialised = true;
        enumerate();
        m_watcher = DeviceWatcher::create([this] { rescan(); });
        return 1;
    }

    int32_t end()
    {
        std::unique_ptr<DeviceWatcher> watcher;
        {
            std::lock_guard lock(m_mutex);
            if (!m_initialised)
                return 1;
            watcher = std::move(m_watcher);
        }
        watcher.reset(); // joins the watcher thread; no rescan runs after this
        std::map<std::string, std::unique_ptr<Reader>> readers;
        {
            std::lock_guard lock(m_mutex);
            m_registrations.clear();
            readers = std::move(m_readers);
        }
        readers.clear(); // joins the reader threads
        std::lock_guard lock(m_mutex);
        for (auto& [path, device] : m_writers)
            hid_close(device);
        m_writers.clear();
        hid_exit();
        m_initialised = false;
        return 1;
    }

    int32_t deviceCount(const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag,
                        uint32_t check)
    {
        if (!checkMatches(selector, callback, tag, nullptr, 0, check))
            return HIDSERV_REFUSED;
        std::lock_guard lock(m_mutex);
        if (!m_initialised)
            return 0;
        return static_cast<int32_t>(pathsOf(*selector).size());
    }

    int32_t deleteRequest(uint32_t unitId)
    {
        std::lock_guard lock(m_mutex);
        return m_registrations.erase(unitId) ? 1 : 0;
    }

    int32_t deleteRequestsOf(HidServCallback callback)
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int32_t>(std::erase_if(
            m_registrations, [callback](const auto& entry) { return entry.second.callback == callback; }));
    }

    enum class WriteKind
    {
        Output,
        Feature,
    };

    // Which of the collections a selector names take a report.
    enum class Reach
    {
        All,
        FirstThatTakesIt,
    };

    // Returns how many collections took the report.
    int32_t write(const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag,
                  const uint8_t* data, uint32_t length, uint32_t check, uint32_t* unitId, Reach reach,
                  WriteKind kind)
    {
        if (!data || length == 0 || !checkMatches(selector, callback, tag, data, length, check))
            return HIDSERV_REFUSED;
        std::lock_guard lock(m_mutex);
        if (!m_initialised)
            return 0;
        int32_t taken = 0;
        for (const std::string& path : pathsOf(*selector)) {
            if (send(path, data, length, kind) > 0)
                ++taken;
            if (taken > 0 && reach == Reach::FirstThatTakesIt)
                break;
        }
        if (unitId)
            *unitId = taken > 0 ? nextUnitId() : 0;
        return taken;
    }

    int32_t statusGet(const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag,
                      uint8_t* buffer, uint32_t capacity, uint32_t check, uint32_t* unitId)
    {
        if (!buffer || capacity == 0 || !checkMatches(selector, callback, tag, nullptr, 0, check))
            return HIDSERV_REFUSED;
        std::lock_guard lock(m_mutex);
        if (!m_initialised)
            return 0;
        for (const std::string& path : pathsOf(*selector)) {
            if (hid_device* device = writerFor(path)) {
                const int result = hid_get_feature_report(device, buffer, capacity);
                if (unitId)
                    *unitId = nextUnitId();
                return result > 0 ? result : 0;
            }
        }
        return 0;
    }

    int32_t asyncRead(const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag,
                      uint32_t check, uint32_t* unitId)
    {
        if (!callback || !checkMatches(selector, callback, tag, nullptr, 0, check))
            return HIDSERV_REFUSED;
        std::lock_guard lock(m_mutex);
        if (!m_initialised)
            return 0;
        Registration registration{*selector, callback, tag, readablePathsOf(*selector)};
        const uint32_t id = nextUnitId();
        m_registrations[id] = std::move(registration);
        if (unitId)
            *unitId = id;
        return 1;
    }

private:
    struct Registration
    {
        HidServUnitSelector selector;
        HidServCallback callback;
        uint32_t tag;
        std::set<std::string> paths; // the collections it reads, as of the last scan
    };

    struct Reader
    {
        hid_device* device = nullptr;
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        std::thread thread;

        ~Reader()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
            if (device)
                hid_close(device);
        }
    };

    struct Present
    {
        std::string path;
        uint16_t vendorId;
        uint16_t productId;
        uint16_t usagePage;
        uint16_t usage;
    };

    struct Target
    {
        HidServCallback callback;
        uint32_t tag;
        uint32_t count;
    };

    uint32_t nextUnitId()
    {
        if (++m_lastUnitId == 0)
            ++m_lastUnitId;
        return m_lastUnitId;
    }

    // Every HID collection present, as of the last enumeration. Enumerating
    // reads the system's device tables, too slow to repeat for every report;
    // the device watcher says when to do it again. With m_mutex held.
    void enumerate()
    {
        m_present.clear();
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* info = list; info; info = info->next) {
            if (info->path)
                m_present.push_back(
                    {info->path, info->vendor_id, info->product_id, info->usage_page, info->usage});
        }
        hid_free_enumeration(list);
    }

    // The device nodes of the collections a selector names. With m_mutex held.
    std::set<std::string> pathsOf(const HidServUnitSelector& selector) const
    {
        std::set<std::string> paths;
        const uint32_t mask = selector.matchMask;
        for (const Present& c : m_present) {
            if (((mask & HIDSERV_MATCH_VENDOR) && c.vendorId != selector.vendorId) ||
                ((mask & HIDSERV_MATCH_PRODUCT) && c.productId != selector.productId) ||
                ((mask & HIDSERV_MATCH_USAGE_PAGE) && c.usagePage != selector.usagePage) ||
                ((mask & HIDSERV_MATCH_USAGE) && c.usage != selector.usage))
                continue;
            paths.insert(c.path);
        }
        return paths;
    }

    hid_device* writerFor(const std::string& path)
    {
        auto found = m_writers.find(path);
        if (found != m_writers.end())
            return found->second;
        hid_device* device = hid_open_path(path.c_str());
        if (device)
            m_writers[path] = device;
        return device;
    }

    // With m_mutex held. A device unplugged and plugged again before the
    // watcher looked comes back under the same node name, and the handle kept
    // from before is dead for good: the node is then opened afresh and the
    // report sent once more.
    int send(const std::string& path, const uint8_t* data, uint32_t length, WriteKind kind)
    {
        int result = -1;
        for (int attempt = 0; attempt < 2 && result <= 0; ++attempt) {
            hid_device* device = writerFor(path);
            if (!device)
                break;
            result = kind == WriteKind::Output ? hid_write(device, data, length)
                                               : hid_send_feature_report(device, data, length);
            if (result <= 0)
                dropWriter(path);
        }
        return result;
    }

    void dropWriter(const std::string& path)
    {
        auto found = m_writers.find(path);
        if (found == m_writers.end())
            return;
        hid_close(found->second);
        m_writers.erase(found);
    }

    // With m_mutex held. Whether the node is being read, opening it when it
    // is not. A node that cannot be opened yet (permissions still being set)
    // is tried again at the next scan.
    bool ensureReader(const std::string& path)
    {
        auto found = m_readers.find(path);
        if (found != m_readers.end() && !found->second->finished)
            return true;
        if (found != m_readers.end())
            m_readers.erase(found);
        hid_device* device = hid_open_path(path.c_str());
        if (!device)
            return false;
        auto reader = std::make_unique<Reader>();
        reader->device = device;
        Reader* raw = reader.get();
        reader->thread = std::thread([this, raw, path] { readLoop(*raw, path); });
        m_readers[path] = std::move(reader);
        return true;
    }

    // With m_mutex held. The collections a standing read covers: those of its
    // selector that are being read. udev creates a node before it gives the
    // user access, sometimes later than the watcher waits; such a collection
    // arrives with the permission change, once it can be read, rather than
    // arriving before anything can reach it and never again.
    std::set<std::string> readablePathsOf(const HidServUnitSelector& selector)
    {
        std::set<std::string> readable;
        for (const std::string& path : pathsOf(selector)) {
            if (ensureReader(path))
                readable.insert(path);
        }
        return readable;
    }

    // With m_mutex held: whether the last enumeration still lists the node.
    bool isPresent(const std::string& path) const
    {
        return std::any_of(m_present.begin(), m_present.end(),
                           [&path](const Present& c) { return c.path == path; });
    }

    // After a failed read: false once the device is gone (the watcher's
    // enumeration no longer lists its node). A read that a signal
    // interrupted (hidraw's poll() fails with EINTR) is simply tried again.
    // Any other failure leaves a handle that fails for good (the device was
    // unplugged and plugged again under the same node name): the node is
    // opened afresh, after a pause while that fails.
    bool recover(Reader& reader, const std::string& path, int error)
    {
        if (error == EINTR)
            return true;
        {
            std::lock_guard lock(m_mutex);
            if (!isPresent(path))
                return false;
        }
        if (reader.device)
            hid_close(reader.device);
        reader.device = hid_open_path(path.c_str());
        for (int step = 0; !reader.device && !reader.stop && step < kReopenPauseSteps; ++step)
            std::this_thread::sleep_for(std::chrono::milliseconds(kReopenPauseStepMs));
        return true;
    }

    void readLoop(Reader& reader, const std::string& path)
    {
        uint8_t buffer[kMaxReport];
        while (!reader.stop) {
            errno = 0; // hidapi leaves it as it was when poll() reports a gone device
            const int length =
                reader.device ? hid_read_timeout(reader.device, buffer, sizeof buffer, kReadTimeoutMs) : -1;
            if (length < 0) {
                if (!recover(reader, path, errno))
                    break; // the node went away
                continue;
            }
            if (length == 0)
                continue;
            std::vector<Target> targets;
            {
                std::lock_guard lock(m_mutex);
                for (const auto& [id, registration] : m_registrations) {
                    if (registration.paths.count(path))
                        targets.push_back({registration.callback, registration.tag, 0});
                }
            }
            HidServReportRecord report{};
            hidservReportRecordSetData(&report, buffer);
            for (const Target& t : targets) {
                HidServRequestRecord request{};
                request.tag = t.tag;
                request.count = static_cast<uint32_t>(length);
                request.data = buffer;
                request.report = &report;
                const HidServEvent event{HIDSERV_EVENT_DATA, 0, &request};
                t.callback(&event);
            }
        }
        reader.finished = true;
    }

    // Runs on the watcher's thread after devices may have come or gone.
    void rescan()
    {
        std::vector<Target> arrivals;
        std::vector<std::unique_ptr<Reader>> finished;
        {
            std::lock_guard lock(m_mutex);
            if (!m_initialised)
                return;
            enumerate();
            for (auto it = m_readers.begin(); it != m_readers.end();) {
                if (it->second->finished) {
                    finished.push_back(std::move(it->second));
                    it = m_readers.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto& [id, registration] : m_registrations) {
                std::set<std::string> paths = readablePathsOf(registration.selector);
                if (paths.size() != registration.paths.size())
                    arrivals.push_back({registration.callback, registration.tag, uint32_t(paths.size())});
                registration.paths = std::move(paths);
            }
            for (auto it = m_writers.begin(); it != m_writers.end();) {
                bool wanted = false;
                for (const auto& [id, registration] : m_registrations)
                    wanted = wanted || registration.paths.count(it->first);
                if (!wanted) {
                    hid_close(it->second);
                    it = m_writers.erase(it);
                } else {
                    ++it;
                }
            }
        }
        finished.clear();
        for (const Target& t : arrivals) {
            HidServRequestRecord request{};
            request.tag = t.tag;
            request.count = t.count;
            const HidServEvent event{HIDSERV_EVENT_ARRIVAL, 0, &request};
            t.callback(&event);
        }
    }

    std::mutex m_mutex;
    bool m_initialised = false;
    std::atomic<int32_t> m_debugLevel{0};
    uint32_t m_lastUnitId = 0;
    std::vector<Present> m_present;
    std::map<uint32_t, Registration> m_registrations;
    std::map<std::string, std::unique_ptr<Reader>> m_readers;
    std::map<std::string, hid_device*> m_writers;
    std::unique_ptr<DeviceWatcher> m_watcher;
};

HidapiService& service()
{
    static HidapiService instance;
    return instance;
}

} // namespace

const HidServEntries& hidservLibraryEntries()
{
    using Reach = HidapiService::Reach;
    using WriteKind = HidapiService::WriteKind;
    static const HidServEntries entries{
        [](int32_t level) { return service().debug(level); },
        [](int32_t) { return service().init(); },
        [] { return service().end(); },
        [](const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag, uint32_t check,
           uint32_t*) { return service().deviceCount(selector, callback, tag, check); },
        [](uint32_t unitId) { return service().deleteRequest(unitId); },
        [](HidServCallback callback) { return service().deleteRequestsOf(callback); },
        [](const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag, const uint8_t* data,
           uint32_t length, uint32_t check, uint32_t* unitId) {
            return service().write(selector, callback, tag, data, length, check, unitId, Reach::All,
                                   WriteKind::Output);
        },
        [](const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag, const uint8_t* data,
           uint32_t length, uint32_t check, uint32_t* unitId) {
            return service().write(selector, callback, tag, data, length, check, unitId,
                                   Reach::FirstThatTakesIt, WriteKind::Output);
        },
        [](const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag, const uint8_t* data,
           uint32_t length, uint32_t check, uint32_t* unitId) {
            return service().write(selector, callback, tag, data, length, check, unitId,
                                   Reach::FirstThatTakesIt, WriteKind::Output);
        },
        [](const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag, uint8_t* buffer,
           uint32_t capacity, uint32_t check, uint32_t* unitId) {
            return service().statusGet(selector, callback, tag, buffer, capacity, check, unitId);
        },
        [](const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag, uint32_t check,
           uint32_t* unitId) { return service().asyncRead(selector, callback, tag, check, unitId); },
        [](const HidServUnitSelector* selector, HidServCallback callback, uint32_t tag, const uint8_t* data,
           uint32_t length, uint32_t check, uint32_t* unitId) {
            return service().write(selector, callback, tag, data, length, check, unitId,
                                   Reach::FirstThatTakesIt, WriteKind::Feature);
        },
    };
    return entries;
}
