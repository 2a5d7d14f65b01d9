// A stand-in for hidapi's hidraw library, with its soname, so that the HidServ
// library runs unchanged against the emulated keyboard on a machine without
// HID devices. It behaves as hidraw does where the HidServ library could
// notice: one node per collection, numbered reports with the report id as
// the first byte both ways, every input report queued on every open handle
// of its node (the kernel keeps 64 per handle, dropping the oldest), reads
// and writes on a handle failing for good once its device is gone, and nodes
// appearing and going as files in a folder (a private one, never /dev).

#include "hidapidouble.h"

#include "emulator/emulatedkeyboard.h"

#include <hidapi.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include <dlfcn.h>
#include <stdlib.h>

#define DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

using tesmarin::emulator::EmulatedKeyboard;
using namespace tesmarin::hidapidouble;

struct hid_device_
{
    Node node;
    std::deque<std::vector<std::uint8_t>> input;
    bool gone = false;
};

namespace {

constexpr std::size_t kQueuedReports = 64;

struct NodeInfo
{
    Node node;
    const char* name;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t usagePage;
    std::uint16_t usage;
    int interfaceNumber;
    bool keyboard; // goes and comes with the keyboard
};

constexpr NodeInfo kNodes[] = {
    {Node::BootKeys, "hidraw0", 0x0C45, 0x7644, 0x0001, 0x0006, 0, true},
    {Node::Control, "hidraw1", 0x0C45, 0x7644, 0xFF1C, 0x0092, 1, true},
    {Node::Consumer, "hidraw2", 0x0C45, 0x7644, 0x000C, 0x0001, 2, true},
    {Node::Led, "hidraw3", 0x0C45, 0x7644, 0x0008, 0x0089, 3, true},
    {Node::Mouse, "hidraw4", 0x1234, 0x5678, 0x0001, 0x0002, 0, false},
};

const NodeInfo& infoOf(Node node)
{
    for (const NodeInfo& info : kNodes) {
        if (info.node == node)
            return info;
    }
    std::abort();
}

wchar_t* copyOf(const wchar_t* text)
{
    const std::size_t length = std::wcslen(text) + 1;
    auto* copy = static_cast<wchar_t*>(std::malloc(length * sizeof(wchar_t)));
    std::wmemcpy(copy, text, length);
    return copy;
}

class Double
{
public:
    Double()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hidapi-double-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_folder = pattern;
        createNodes();
    }

    ~Double()
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    const std::filesystem::path& folder() const { return m_folder; }

    bool present(Node node) const { return infoOf(node).keyboard ? m_plugged : m_otherPlugged; }

    // Another maker's device comes or goes while the keyboard stays.
    void plugOther(bool plugged)
    {
        std::lock_guard lock(m_mutex);
        if (m_otherPlugged == plugged)
            return;
        m_otherPlugged = plugged;
        if (plugged)
            createNodes();
        else
            std::filesystem::remove(m_folder / infoOf(Node::Mouse).name);
    }

    void plug(bool accessible)
    {
        std::lock_guard lock(m_mutex);
        if (m_plugged)
            return;
        m_plugged = true;
        m_accessible = accessible;
        createNodes();
    }

    void grantAccess()
    {
        std::lock_guard lock(m_mutex);
        m_accessible = true;
        for (const NodeInfo& info : kNodes) {
            if (info.keyboard && m_plugged)
                std::filesystem::permissions(m_folder / info.name,
                                             std::filesystem::perms::group_read |
                                                 std::filesystem::perms::group_write,
                                             std::filesystem::perm_options::add);
        }
    }

    // The handles fail first, then the nodes go, as when the kernel removes a device.
    void unplug()
    {
        std::lock_guard lock(m_mutex);
        unplugLocked();
    }

    void reset()
    {
        std::lock_guard lock(m_mutex);
        if (!m_handles.empty())
            std::abort(); // a test left handles open: the library did not close them
        m_keyboard.setMemory(tesmarin::emulator::KeyboardMemory::factoryDefaults());
        m_keyboard.clearRequests();
        m_frames.clear();
        m_calls = {};
        m_accessible = true;
        m_interruptedReads = 0;
        m_initFails = false;
        m_inotifyFails = false;
        if (!m_otherPlugged) {
            m_otherPlugged = true;
            createNodes();
        }
        if (!m_plugged) {
            m_plugged = true;
            createNodes();
        }
    }

    void sendConsumerCode(std::uint16_t code)
    {
        std::lock_guard lock(m_mutex);
        if (m_plugged)
            emit(Node::Consumer, {std::uint8_t(code & 0xFF), std::uint8_t(code >> 8)});
    }

    std::vector<Frame> frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

    Calls calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    int openHandles() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_handles.size());
    }

    std::array<std::uint8_t, 2> ledStatus() const { return m_keyboard.memory().ledStatus.bytes; }

    // hidapi's calls.

    // As hidraw's poll() when a signal reaches the reading thread: the read
    // fails with EINTR, the handle and what is queued on it stay.
    void interruptReads(int count)
    {
        std::lock_guard lock(m_mutex);
        m_interruptedReads = count;
        m_arrived.notify_all();
    }

    int interruptedReadsLeft() const
    {
        std::lock_guard lock(m_mutex);
        return m_interruptedReads;
    }

    // Every open handle of the keyboard fails for good, its nodes staying:
    // what a reader meets when the device went and came back under the same
    // names between two looks of the watcher, with no change left to see.
    void breakHandles()
    {
        std::lock_guard lock(m_mutex);
        for (hid_device* device : m_handles) {
            if (infoOf(device->node).keyboard) {
                device->gone = true;
                device->input.clear();
            }
        }
        m_arrived.notify_all();
    }

    void failInit(bool fail)
    {
        std::lock_guard lock(m_mutex);
        m_initFails = fail;
    }

    void failInotify(bool fail)
    {
        std::lock_guard lock(m_mutex);
        m_inotifyFails = fail;
    }

    bool inotifyFails() const
    {
        std::lock_guard lock(m_mutex);
        return m_inotifyFails;
    }

    int init()
    {
        std::lock_guard lock(m_mutex);
        ++m_calls.init;
        return m_initFails ? -1 : 0;
    }

    int exit()
    {
        std::lock_guard lock(m_mutex);
        ++m_calls.exit;
        return 0;
    }

    hid_device_info* enumerate(unsigned short vendorId, unsigned short productId)
    {
        std::lock_guard lock(m_mutex);
        ++m_calls.enumerate;
        hid_device_info* first = nullptr;
        hid_device_info** next = &first;
        for (const NodeInfo& info : kNodes) {
            if (!present(info.node) || (vendorId && vendorId != info.vendorId) ||
                (productId && productId != info.productId))
                continue;
            auto* entry = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
            entry->path = ::strdup((m_folder / info.name).c_str());
            entry->vendor_id = info.vendorId;
            entry->product_id = info.productId;
            entry->serial_number = copyOf(L"");
            entry->manufacturer_string = copyOf(L"");
            entry->product_string = copyOf(L"");
            entry->usage_page = info.usagePage;
            entry->usage = info.usage;
            entry->interface_number = info.interfaceNumber;
            entry->bus_type = HID_API_BUS_USB;
            *next = entry;
            next = &entry->next;
        }
        return first;
    }

    hid_device* open(const char* path)
    {
        std::lock_guard lock(m_mutex);
        for (const NodeInfo& info : kNodes) {
            if (path && present(info.node) && (m_accessible || !info.keyboard) &&
                m_folder / info.name == path) {
                auto* device = new hid_device{info.node, {}, false};
                m_handles.insert(device);
                ++m_calls.open;
                return device;
            }
        }
        return nullptr;
    }

    void close(hid_device* device)
    {
        std::lock_guard lock(m_mutex);
        if (m_handles.erase(device)) {
            ++m_calls.close;
            delete device;
        }
    }

    int write(hid_device* device, const unsigned char* data, std::size_t length)
    {
        std::lock_guard lock(m_mutex);
        if (!device || !data || length == 0 || device->gone)
            return -1;
        m_frames.push_back({device->node, Direction::ToDevice, {data, data + length}});
        switch (device->node) {
        case Node::Control: {
            const tesmarin::emulator::ReportOutcome outcome = m_keyboard.handle(std::span(data, length));
            if (outcome.reply)
                emit(Node::Control, {outcome.reply->bytes().begin(), outcome.reply->bytes().end()});
            if (outcome.enteredBootMode)
                unplugLocked(); // it comes back as its loader, which is not a device of ours
            return int(length);
        }
        case Node::Led:
            return m_keyboard.writeLedStatus(std::span(data, length)) ? int(length) : -1;
        default:
            return -1; // no output report on this collection
        }
    }

    int sendFeature(hid_device* device, const unsigned char* data, std::size_t length)
    {
        std::lock_guard lock(m_mutex);
        if (!device || !data || length == 0 || device->gone)
            return -1;
        m_frames.push_back({device->node, Direction::ToDevice, {data, data + length}});
        return int(length);
    }

    int getFeature(hid_device* device, unsigned char* data, std::size_t length)
    {
        std::lock_guard lock(m_mutex);
        if (!device || !data || device->gone || device->node != Node::Led)
            return -1;
        const auto status = m_keyboard.memory().ledStatus.bytes;
        const std::size_t count = std::min(length, status.size());
        std::memcpy(data, status.data(), count);
        return int(count);
    }

    int read(hid_device* device, unsigned char* data, std::size_t length, int milliseconds)
    {
        std::unique_lock lock(m_mutex);
        const auto interrupted = [this, device] {
            return m_interruptedReads > 0 && infoOf(device->node).keyboard;
        };
        const auto ready = [device, interrupted] {
            return !device->input.empty() || device->gone || interrupted();
        };
        if (milliseconds < 0)
            m_arrived.wait(lock, ready);
        else
            m_arrived.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
        if (device->gone)
            return -1;
        if (interrupted()) {
            --m_interruptedReads;
            errno = EINTR;
            return -1;
        }
        if (device->input.empty())
            return 0;
        const std::vector<std::uint8_t> report = std::move(device->input.front());
        device->input.pop_front();
        const std::size_t count = std::min(length, report.size());
        std::memcpy(data, report.data(), count);
        return int(count);
    }

private:
    // With m_mutex held.
    void emit(Node node, std::vector<std::uint8_t> report)
    {
        m_frames.push_back({node, Direction::FromDevice, report});
        for (hid_device* device : m_handles) {
            if (device->node != node || device->gone)
                continue;
            if (device->input.size() == kQueuedReports)
                device->input.pop_front();
            device->input.push_back(report);
        }
        m_arrived.notify_all();
    }

    // With m_mutex held.
    void unplugLocked()
    {
        if (!m_plugged)
            return;
        m_plugged = false;
        for (hid_device* device : m_handles) {
            if (infoOf(device->node).keyboard) {
                device->gone = true;
                device->input.clear();
            }
        }
        m_arrived.notify_all();
        for (const NodeInfo& info : kNodes) {
            if (info.keyboard)
                std::filesystem::remove(m_folder / info.name);
        }
    }

    void createNodes()
    {
        for (const NodeInfo& info : kNodes) {
            if (!present(info.node))
                continue;
            std::ofstream(m_folder / info.name).close();
            std::filesystem::permissions(m_folder / info.name, std::filesystem::perms::owner_read |
                                                                   std::filesystem::perms::owner_write);
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::filesystem::path m_folder;
    EmulatedKeyboard m_keyboard;
    bool m_plugged = true;
    bool m_accessible = true; // the user may open the keyboard's nodes
    int m_interruptedReads = 0;
    bool m_initFails = false;
    bool m_inotifyFails = false;
    bool m_otherPlugged = true; // the device of another maker
    std::set<hid_device*> m_handles;
    std::vector<Frame> m_frames;
    Calls m_calls;
};

Double& instance()
{
    static Double d;
    return d;
}

} // namespace

namespace tesmarin::hidapidouble {

std::filesystem::path nodeFolder()
{
    return instance().folder();
}

std::filesystem::path nodePath(Node node)
{
    return instance().folder() / infoOf(node).name;
}

void plug()
{
    instance().plug(true);
}

void plugWithoutAccess()
{
    instance().plug(false);
}

void grantAccess()
{
    instance().grantAccess();
}

void unplug()
{
    instance().unplug();
}

void sendConsumerCode(std::uint16_t code)
{
    instance().sendConsumerCode(code);
}

void reset()
{
    instance().reset();
}

void interruptReads(int count)
{
    instance().interruptReads(count);
}

int interruptedReadsLeft()
{
    return instance().interruptedReadsLeft();
}

void failInit(bool fail)
{
    instance().failInit(fail);
}

void breakHandles()
{
    instance().breakHandles();
}

void failInotify(bool fail)
{
    instance().failInotify(fail);
}

void plugOther(bool plugged)
{
    instance().plugOther(plugged);
}

std::vector<Frame> frames()
{
    return instance().frames();
}

Calls calls()
{
    return instance().calls();
}

int openHandles()
{
    return instance().openHandles();
}

std::array<std::uint8_t, 2> ledStatus()
{
    return instance().ledStatus();
}

} // namespace tesmarin::hidapidouble

// The folder where this HID layer's nodes appear, for the HidServ library's
// device watcher (it watches /dev when no HID layer names another folder).
DOUBLE_EXPORT const char* tesmarin_hidraw_folder(void)
{
    static const std::string folder = instance().folder().string();
    return folder.c_str();
}

// The C library's inotify_add_watch, found before the real one by the HidServ
// library (this library is loaded first): it fails as when the user's
// inotify watches are used up, so that the device watcher has to poll.
DOUBLE_EXPORT int inotify_add_watch(int fd, const char* path, std::uint32_t mask)
{
    if (instance().inotifyFails()) {
        errno = ENOSPC;
        return -1;
    }
    using AddWatch = int (*)(int, const char*, std::uint32_t);
    static const auto real = reinterpret_cast<AddWatch>(::dlsym(RTLD_NEXT, "inotify_add_watch"));
    return real ? real(fd, path, mask) : -1;
}

// hidapi.

DOUBLE_EXPORT int hid_init(void)
{
    return instance().init();
}

DOUBLE_EXPORT int hid_exit(void)
{
    return instance().exit();
}

DOUBLE_EXPORT hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    return instance().enumerate(vendor_id, product_id);
}

DOUBLE_EXPORT void hid_free_enumeration(hid_device_info* devs)
{
    while (devs) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

DOUBLE_EXPORT hid_device* hid_open_path(const char* path)
{
    return instance().open(path);
}

DOUBLE_EXPORT void hid_close(hid_device* dev)
{
    instance().close(dev);
}

DOUBLE_EXPORT int hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    return instance().write(dev, data, length);
}

DOUBLE_EXPORT int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    return instance().read(dev, data, length, milliseconds);
}

DOUBLE_EXPORT int hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    return instance().read(dev, data, length, -1);
}

DOUBLE_EXPORT int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length)
{
    return instance().sendFeature(dev, data, length);
}

DOUBLE_EXPORT int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length)
{
    return instance().getFeature(dev, data, length);
}

DOUBLE_EXPORT const wchar_t* hid_error(hid_device*)
{
    return L"hidapi test double: the device is gone or the call is not supported";
}
