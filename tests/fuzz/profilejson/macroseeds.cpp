// Writes the macro file fuzzer's seeds: an empty macro, one with named and
// unnamed keys, an odd direction and the largest delay, and one whose name
// is not well-formed UTF-16.

#include "fuzzkeynames.h"

#include "model/builders.h"
#include "storage/macrojson.h"

#include <filesystem>
#include <fstream>

using namespace tesmarin;
using model::KeyDirection;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    std::ofstream(folder / "empty.json") << storage::macroToJson(testsupport::makeMacro(1), fuzzKeyNames());
    std::ofstream(folder / "events.json")
        << storage::macroToJson(testsupport::makeMacro(2, u"H\u00E9llo",
                                                       {{30, 0x23, KeyDirection::Down},
                                                        {50000, 0x23, KeyDirection::Up},
                                                        {0, 0x30, KeyDirection(7)},
                                                        {4294967295u, 0x17E, KeyDirection::Up}},
                                                       9),
                                fuzzKeyNames());
    std::ofstream(folder / "units.json")
        << storage::macroToJson(testsupport::makeMacro(3, u"lone \xD800"), fuzzKeyNames());
    return 0;
}
