// Writes the seed files of the profile file fuzzer: a default file and one
// with macros and texts, so that fuzzing starts from real layouts.

#include "model/profileimage.h"
#include "storage/profilefile.h"

#include <cstdio>
#include <filesystem>

using namespace tesmarin;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 64;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    if (storage::createDefaultProfileFile(folder / "default.tsm") != 1)
        return 1;

    model::ProfileImage image;
    image.createDefaultImage();
    *image.recordAt(0, 2) = {model::AssignmentKind::TextBlock, 0, 0, {}};
    image.setSlotText(0, 2, u"text block");
    *image.recordAt(1, 3) = {model::AssignmentKind::LaunchProgram, 0, 0, {}};
    image.setSlotText(1, 3, u"/usr/bin/program");
    *image.recordAt(2, 256) = {model::AssignmentKind::PlayMacro, 0x0301, 2, {}};
    model::MacroRecord first;
    first.macroId = 1;
    first.repeatCount = 1;
    first.setName(u"one");
    first.eventCount = 4;
    model::MacroRecord second = first;
    second.macroId = 2;
    second.setName(u"two");
    image.setMacros({first, second});
    return storage::writeProfileFile(folder / "macros.tsm", image) == 1 ? 0 : 1;
}
