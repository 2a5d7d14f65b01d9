// Profile JSON from anywhere (tesmarinctl import): any bytes must be refused
// or read into an image, and an image read must export and import again to
// the same profile file.

#include "fuzzkeynames.h"

#include "model/profileimage.h"
#include "storage/profilefile.h"
#include "storage/profilejson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tesmarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    model::ProfileImage image;
    std::string error;
    if (!storage::profileFromJson(json, fuzzKeyNames(), image, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const std::vector<std::uint8_t> bytes = storage::profileFileBytes(image);
    if (bytes.empty())
        std::abort();

    model::ProfileImage loaded;
    if (storage::loadProfileBytes(bytes, loaded) != 1)
        std::abort();
    model::ProfileImage again;
    if (!storage::profileFromJson(storage::profileToJson(loaded, fuzzKeyNames()), fuzzKeyNames(), again,
                                  error))
        std::abort();
    if (storage::profileFileBytes(again) != bytes)
        std::abort();
    return 0;
}
