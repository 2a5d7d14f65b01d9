// Decodes arbitrary bytes as a keyboard's key map against a default map that
// is itself arbitrary (the keyboard reports both), then encodes the result.

#include "device/keymapcodec.h"

#include <algorithm>

using namespace tesmarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static model::ProfileImage image;
    static model::ApplySnapshot snapshot;
    if (!image.hasMainBlock())
        image.createDefaultImage();

    device::KeyMap keyboard{};
    device::KeyMap defaults = device::builtInDefaultKeyMap();
    std::copy_n(data, std::min(size, keyboard.size()), keyboard.begin());
    if (size > keyboard.size())
        std::copy_n(data + keyboard.size(), std::min(size - keyboard.size(), defaults.size()),
                    defaults.begin());

    const int area = size % 3;
    device::decodeKeyMap(keyboard, defaults, image, area);
    snapshot.mainBlock = std::make_unique<model::ImageMainBlock>(*image.mainBlock());
    const device::KeyMap encoded = device::encodeKeyMap(snapshot, area, defaults);
    // A map equal to the defaults decodes to an area without assignments.
    device::decodeKeyMap(defaults, defaults, image, area);
    for (int i = 0; i < 256; ++i) {
        if (image.recordAt(area, i)->kind != model::AssignmentKind::Default)
            __builtin_trap();
    }
    if (encoded.size() != device::kKeyMapSize)
        __builtin_trap();
    return 0;
}
