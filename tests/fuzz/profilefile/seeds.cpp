// Writes the seed files of the profile file fuzzer: a default file and one
// with macros and texts, so that fuzzing starts from real layouts.

#include "fuzz/seedwriter.h"
#include "model/builders.h"
#include "model/profileimage.h"
#include "storage/profilefile.h"

using namespace tesmarin;

int main(int argc, char** argv)
{
    const auto folder = testsupport::seedFolder(argc, argv);
    if (!folder)
        return 64;
    if (storage::createDefaultProfileFile(*folder / "default.tsm") != 1)
        return 1;

    model::ProfileImage image;
    image.createDefaultImage();
    *image.recordAt(0, 2) = {model::AssignmentKind::TextBlock, 0, 0, {}};
    image.setSlotText(0, 2, u"text block");
    *image.recordAt(1, 3) = {model::AssignmentKind::LaunchProgram, 0, 0, {}};
    image.setSlotText(1, 3, u"/usr/bin/program");
    *image.recordAt(2, 256) = {model::AssignmentKind::PlayMacro, 0x0301, 2, {}};
    image.setMacros({testsupport::makeMacro(1, u"one", testsupport::numberedEvents(4)),
                     testsupport::makeMacro(2, u"two", testsupport::numberedEvents(4))});
    return storage::writeProfileFile(*folder / "macros.tsm", image) == 1 ? 0 : 1;
}
