// Any bytes read as an INI file: no crash, and what is read survives being
// written back and read again.

#include "presentation/inifile.h"
#include "presentation/skinvalues.h"

#include <cstddef>
#include <cstdint>
#include <span>

using tesmarin::presentation::CIniFile;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CIniFile ini;
    ini.loadFromBytes(std::as_bytes(std::span(data, size)));

    CIniFile again;
    again.loadFromBytes(ini.toBytes());
    check(again.encoding() == ini.encoding());
    check(again.sections() == ini.sections());
    // Every lookup scans the file: a few hundred of them cover what matters.
    std::size_t lookups = 0;
    for (const std::string& section : ini.sections()) {
        check(again.keys(section) == ini.keys(section));
        for (const std::string& key : ini.keys(section)) {
            if (++lookups > 500)
                break;
            check(again.value(section, key) == ini.value(section, key));
            check(ini.value(section, key, {}, 259).size() <= 259 * 4);
            tesmarin::presentation::skinRect(ini, key, section);
        }
    }

    const std::string_view tail(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    ini.setValue("FUZZ", "Key", tail);
    check(ini.contains("fuzz", "KEY"));
    CIniFile written;
    written.loadFromBytes(ini.toBytes());
    check(written.value("FUZZ", "Key") == ini.value("FUZZ", "Key"));
    return 0;
}
