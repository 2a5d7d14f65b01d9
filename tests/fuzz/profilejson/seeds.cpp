// Writes the profile JSON fuzzer's seeds: the export of a default image and of
// one with texts and macros.

#include "fuzzkeynames.h"

#include "model/profileimage.h"
#include "storage/profilejson.h"

#include <filesystem>
#include <fstream>

using namespace tesmarin;

// Returns 2 without writing anything unless exactly one argument, the seed folder, is given.
int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::filesystem::path folder = argv[1];
    // Created first because an ofstream opened in a missing folder fails and writes nothing, with
    // no error raised.
    std::filesystem::create_directories(folder);

    model::ProfileImage image;
    image.createDefaultImage();
    // Exported before the edits below, so this seed is the untouched default image.
    std::ofstream(folder / "default.json") << storage::profileToJson(image, fuzzKeyNames());

    *image.recordAt(0, 0x1E) = {model::AssignmentKind::Key, 0, 0x30, {}};
    *image.recordAt(1, 5) = {model::AssignmentKind::TextBlock, 0, 0, {}};
    // The lone high surrogate makes the export carry a text that is not well-formed UTF-16.
    image.setSlotText(1, 5, u"text \xD800");
    *image.recordAt(2, 256) = {model::AssignmentKind::PlayMacro, 0x0301, 1, {}};
    std::vector<model::MacroRecord> macros(2);
    macros[0].macroId = 1;
    macros[0].repeatCount = 2;
    macros[0].setName(u"first");
    macros[0].eventCount = 2;
    macros[0].events[0] = {15, 0x23, model::KeyDirection::Down};
    macros[0].events[1] = {0, 0x23, model::KeyDirection::Up};
    macros[1].macroId = 2;
    // The second macro keeps no name or events; only its id and a reserved field are set.
    macros[1].reserved2 = 1;
    image.setMacros(std::move(macros));
    std::ofstream(folder / "macros.json") << storage::profileToJson(image, fuzzKeyNames());
    return 0;
}
