// The lighting records, the mode list and the user-mode masks as the
// keyboard hands them over, then any run of the panel's actions on them.
// Every write the panel works out must stay inside the profile's record or
// mask block and carry what the mirror now holds, and the masks must answer
// for every key. The input: the settings block, the three 42-byte records,
// the 180-byte masks, then the actions.

#include "device/lightingrecord.h"
#include "lighting/lightingmodel.h"
#include "lighting/lightingrules.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <bitset>
#include <cstdlib>

using namespace tesmarin;
using lighting::LightingWrite;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

template <std::size_t N> void fill(FuzzedDataProvider& input, std::array<std::uint8_t, N>& out)
{
    const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(N);
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

void checkWrites(const lighting::LightingModel& model, const lighting::LightingWrites& writes)
{
    for (const lighting::LightingSession& session : writes) {
        for (const LightingWrite& write : session) {
            check(write.profile >= 0 && write.profile < device::kProfileCount && !write.bytes.empty());
            const std::size_t end = std::size_t(write.offset) + write.bytes.size();
            if (write.area == LightingWrite::Area::Params) {
                check(end <= device::kProfileParamsSize);
            } else {
                check(end <= device::kKeyColourMapSize);
                check(write.profile == model.profile());
            }
        }
    }
}

// What the mirror holds after the writes: the last write of every byte
// (walked from the last write back, each byte compared once).
void checkMirror(const lighting::LightingModel& model, const lighting::LightingWrites& writes)
{
    std::bitset<device::kProfileParamsSize> paramsSeen;
    std::bitset<device::kKeyColourMapSize> masksSeen;
    const auto& record = model.record(model.profile()).bytes();
    for (auto session = writes.rbegin(); session != writes.rend(); ++session) {
        for (auto write = session->rbegin(); write != session->rend(); ++write) {
            if (write->profile != model.profile())
                continue;
            const bool params = write->area == LightingWrite::Area::Params;
            for (std::size_t i = write->bytes.size(); i-- > 0;) {
                const std::size_t at = write->offset + i;
                if (params ? paramsSeen.test(at) : masksSeen.test(at))
                    continue;
                if (params)
                    paramsSeen.set(at);
                else
                    masksSeen.set(at);
                check(write->bytes[i] == (params ? record[at] : model.keyColours()[at]));
            }
        }
    }
}

lighting::LightingWrites act(lighting::LightingModel& model, FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange<int>(0, 12)) {
    case 0:
        return model.selectModeLine(input.ConsumeBool()
                                        ? std::optional<int>(input.ConsumeIntegralInRange<int>(-2, 33))
                                        : std::nullopt);
    case 1:
        return model.setSliderPosition(input.ConsumeBool() ? lighting::Slider::Speed
                                                           : lighting::Slider::Brightness,
                                       input.ConsumeIntegralInRange<int>(-1, 5));
    case 2:
        return model.setDirection(input.ConsumeIntegral<std::uint8_t>());
    case 3:
        return model.setColour(input.ConsumeIntegralInRange<int>(0, 6),
                               {input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegral<std::uint8_t>(),
                                input.ConsumeIntegral<std::uint8_t>()});
    case 4:
        return model.setUserSlot(input.ConsumeIntegralInRange<int>(-1, 11));
    case 5:
        return model.setTool(lighting::KeyTool(input.ConsumeIntegralInRange<int>(0, 2)));
    case 6:
        return model.setReportRate(input.ConsumeIntegralInRange<int>(-1, 5));
    case 7:
    case 8: {
        // A key that was changed now shows as the tool left it.
        const model::ControlId control = input.ConsumeIntegralInRange<int>(-5, 3000);
        lighting::LightingWrites writes = model.toggleKey(control);
        if (!writes.empty())
            check(model.isKeyLit(control) == (model.state().tool == int(lighting::KeyTool::Light)));
        return writes;
    }
    case 9:
        return model.lightAllKeys();
    case 10:
        return model.darkenAllKeys();
    case 11:
        return model.reset();
    default:
        model.setProfile(input.ConsumeIntegralInRange<int>(-1, 3));
        return {};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    lighting::LoadedLighting loaded;
    loaded.status = device::CommandOk;
    fill(input, loaded.state.settings);
    for (device::ProfileParams& params : loaded.state.params)
        fill(input, params);
    fill(input, loaded.state.keyColours);
    loaded.profile = input.ConsumeIntegralInRange<int>(0, 2);

    // No option file: the fold is read as closed and never written.
    lighting::LightingOptions options{std::filesystem::path()};
    lighting::LightingModel model(options);
    model.setProfile(loaded.profile);
    model.applyLoaded(loaded);
    for (const auto& line : model.modeLines().lines())
        check(line.mode != 0 && device::modeListHas(model.modeList(), line.mode));

    while (input.remaining_bytes() > 0) {
        const lighting::LightingWrites writes = act(model, input);
        checkWrites(model, writes);
        checkMirror(model, writes);
        for (const lighting::Slider slider : {lighting::Slider::Brightness, lighting::Slider::Speed}) {
            const int position = model.sliderPosition(slider);
            check(position >= 0 && position < lighting::kSliderPositions);
        }
        model.isKeyLit(input.ConsumeIntegralInRange<int>(0, 200));
        model.visibleGroups();
        model.directionLook();
        model.directionPlaces();
        model.selectedLine();
    }
    return 0;
}
