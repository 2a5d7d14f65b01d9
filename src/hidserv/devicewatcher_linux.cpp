#include "hidserv/devicewatcher.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

// The folder where the HID layer's device nodes appear: /dev, unless the HID
// layer the library is linked with names another one by defining this (a
// stand-in for hidapi in tests keeps its nodes in a private folder).
extern "C" const char* tesmarin_hidraw_folder(void) __attribute__((weak, visibility("default")));

namespace tesmarin::hidserv {

namespace {

const char* nodeFolder()
{
    const char* folder = tesmarin_hidraw_folder ? tesmarin_hidraw_folder() : nullptr;
    return folder && *folder ? folder : "/dev";
}

// udev creates a node and then sets its owner and access list; the changes of
// one plug come in a burst, answered once when /dev has been quiet this long.
constexpr int kSettleMs = 250;

class InotifyWatcher final : public DeviceWatcher
{
public:
    explicit InotifyWatcher(std::function<void()> changed) : m_changed(std::move(changed))
    {
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify >= 0 &&
            ::inotify_add_watch(m_inotify, nodeFolder(),
                                IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
            ::close(m_inotify);
            m_inotify = -1;
        }
        if (::pipe2(m_stop, O_CLOEXEC) != 0)
            m_stop[0] = m_stop[1] = -1;
        if (m_stop[0] >= 0)
            m_thread = std::thread([this] { run(); });
    }

    ~InotifyWatcher() override
    {
        if (m_thread.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const auto written = ::write(m_stop[1], &byte, 1);
            m_thread.join();
        }
        for (int fd : {m_inotify, m_stop[0], m_stop[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

private:
    // True when a hidraw node was among the events read.
    bool drain()
    {
        bool relevant = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
            if (length <= 0)
                return relevant;
            for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
                inotify_event event;
                std::memcpy(&event, buffer + offset, sizeof event);
                const char* name = buffer + offset + sizeof(inotify_event);
                if (event.len > 0 && std::strncmp(name, "hidraw", 6) == 0)
                    relevant = true;
                offset += ssize_t(sizeof(inotify_event) + event.len);
            }
        }
    }

    void run()
    {
        if (m_inotify < 0) {
            // No inotify (exhausted or refused): look again once a second.
            pollfd stop = {m_stop[0], POLLIN, 0};
            while (::poll(&stop, 1, 1000) == 0)
                m_changed();
            return;
        }
        bool pending = false;
        for (;;) {
            pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, pending ? kSettleMs : -1);
            if (ready < 0)
                continue;
            if (fds[1].revents)
                return;
            if (ready == 0) {
                pending = false;
                m_changed();
                continue;
            }
            if (fds[0].revents & POLLIN)
                pending = drain() || pending;
        }
    }

    std::function<void()> m_changed;
    int m_inotify = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<DeviceWatcher> DeviceWatcher::create(std::function<void()> changed)
{
    return std::make_unique<InotifyWatcher>(std::move(changed));
}

} // namespace tesmarin::hidserv
