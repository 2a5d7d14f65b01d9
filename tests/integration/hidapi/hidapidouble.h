#pragma once

// Control of the hidapi test double (libhidapi-hidraw.so.0 built from
// hidapidouble.cpp): a stand-in for hidapi that the HidServ library loads in
// place of the system's, serving the emulated keyboard's collections as
// device nodes in a private folder. A test linked with the double steers it
// through these calls; the HidServ library sees only the hidapi calls.

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#define HIDAPI_DOUBLE_EXPORT __attribute__((visibility("default")))

namespace tesmarin::hidapidouble {

// The HID collections the double presents, each on a node of its own as a
// keyboard with one collection per interface shows them.
enum class Node
{
    BootKeys, // the keyboard's typing interface (generic desktop, keyboard)
    Control,  // vendor collection: 64-byte command reports with report id 0x04
    Consumer, // the keyboard's own event codes
    Led,      // the 2-byte LED status (report id 0x05)
    Mouse,    // another maker's device, present unless plugOther(false)
};

enum class Direction
{
    ToDevice,   // hid_write / hid_send_feature_report
    FromDevice, // an input report the device sent (to every open handle of its node)
};

struct Frame
{
    Node node;
    Direction direction;
    std::vector<std::uint8_t> bytes;
};

struct Calls
{
    int init = 0;
    int exit = 0;
    int enumerate = 0;
    int open = 0;  // handles opened
    int close = 0; // handles closed
};

// The folder the nodes appear in ("hidraw<N>" files; nothing else is there).
HIDAPI_DOUBLE_EXPORT std::filesystem::path nodeFolder();
// The path hid_enumerate reports for a node.
HIDAPI_DOUBLE_EXPORT std::filesystem::path nodePath(Node node);

// Plugged (the default): the keyboard's nodes exist. Unplugging removes them
// and fails every open handle of the keyboard, as the kernel does; plugging
// creates them again under the same names.
HIDAPI_DOUBLE_EXPORT void plug();
HIDAPI_DOUBLE_EXPORT void unplug();
// Plugging as udev often does it: the nodes appear owned by root, and the
// user is given access a moment later (their permissions change). Until
// grantAccess(), opening the keyboard's nodes fails.
HIDAPI_DOUBLE_EXPORT void plugWithoutAccess();
HIDAPI_DOUBLE_EXPORT void grantAccess();

// Another maker's device (Node::Mouse) is plugged in or pulled out; the
// keyboard stays.
HIDAPI_DOUBLE_EXPORT void plugOther(bool plugged);

// The keyboard sends an event code (little-endian) on its consumer collection.
HIDAPI_DOUBLE_EXPORT void sendConsumerCode(std::uint16_t code);

// The next `count` reads on the keyboard's handles fail as hidraw's do when a
// signal interrupts them (-1, errno EINTR); the handles stay usable.
HIDAPI_DOUBLE_EXPORT void interruptReads(int count);
HIDAPI_DOUBLE_EXPORT int interruptedReadsLeft();
// Every open handle of the keyboard fails for good while its nodes stay, as
// after an unplug and replug the watcher did not see.
HIDAPI_DOUBLE_EXPORT void breakHandles();
// inotify_add_watch fails (ENOSPC, the user's watches used up) until
// failInotify(false) or reset(): the device watcher must then poll.
HIDAPI_DOUBLE_EXPORT void failInotify(bool fail);
// hid_init fails (-1) until failInit(false) or reset().
HIDAPI_DOUBLE_EXPORT void failInit(bool fail);

// Back to a freshly plugged keyboard with factory memory; forgets the frames
// and call counts. Only while no handle is open.
HIDAPI_DOUBLE_EXPORT void reset();

HIDAPI_DOUBLE_EXPORT std::vector<Frame> frames();
HIDAPI_DOUBLE_EXPORT Calls calls();
HIDAPI_DOUBLE_EXPORT int openHandles();
// The LED status the keyboard holds.
HIDAPI_DOUBLE_EXPORT std::array<std::uint8_t, 2> ledStatus();

} // namespace tesmarin::hidapidouble
