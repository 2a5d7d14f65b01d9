#pragma once

#include "device/deviceoptions.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tesmarin::cli {

// Exit codes shared by every command.
enum ExitCode : int
{
    ExitOk = 0,
    ExitFailure = 1,      // the command ran and the answer is "no" or the work failed
    ExitCannotOpen = 2,   // a file exists but cannot be opened
    ExitUsage = 64,       // bad arguments
    ExitUnavailable = 69, // the keyboard cannot be used (HID library missing, in use by another process)
};

// Options every command line may give, before or after the command.
struct GlobalOptions
{
    bool json = false;
    device::DeviceOptions device; // --emulate[=STATE_FILE], --log-hid, TESMARIN_EMULATE
};

// The options of `light` and `mask`; -1 or empty where not given.
struct LightingArguments
{
    int profile = -1;
    int mode = -1;
    int brightness = -1;
    int speed = -1;
    std::string direction;            // "first" or "second"
    std::vector<std::string> colours; // "K=#RRGGBB", K 1-5
    int userSlot = -1;
    int slot = -1; // mask: the user-mode slot, 0-9
    bool all = false;
    bool none = false;
    std::vector<std::string> light;  // key names
    std::vector<std::string> darken; // key names
};

// The arguments of `rules` and `focus`.
struct RulesArguments
{
    std::string application;    // rules add APP
    std::string title;          // rules add --title PATTERN
    int profile = 0;            // rules add APP PROFILE (1-3)
    std::string defaultProfile; // rules default: "stay" or 1-3
    int position = 0;           // rules remove N, rules move N TO (1..)
    int to = 0;
    bool watch = false; // focus --watch
};

// A command's own arguments, as its definition in main.cpp takes them.
struct CommandArguments
{
    std::filesystem::path file;      // FILE, or the file read by export and import
    std::filesystem::path output;    // the file written by export and import
    int profile = 0;                 // switch N
    int macroId = 0;                 // macro export N
    std::filesystem::path macroFile; // macro export OUT.json, macro import IN.json
    LightingArguments lighting;      // light, mask
    std::string key;                 // emulator press KEY
    RulesArguments rules;            // rules, focus
};

// "tesmarinctl: message" on standard error.
inline void printError(const std::string& message)
{
    std::fprintf(stderr, "tesmarinctl: %s\n", message.c_str());
}

using CommandFunction = int (*)(const GlobalOptions& options, const CommandArguments& arguments);

} // namespace tesmarin::cli
