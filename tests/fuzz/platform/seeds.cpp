// Writes the seeds of the handshake fuzzer: the two handshakes, another
// message, a request cut short and one followed by more bytes.

#include "fuzz/seedwriter.h"
#include "platform/handshakecodec.h"

#include <string>

using namespace tesmarin;

namespace {

std::string bytesOf(const platform::WindowMessage& message)
{
    const auto bytes = platform::encodeHandshake(message);
    return {bytes.begin(), bytes.end()};
}

} // namespace

int main(int argc, char** argv)
{
    const auto folder = testsupport::seedFolder(argc, argv);
    if (!folder)
        return 64;
    const std::string open = bytesOf(platform::kOpenHandshake);
    const bool ok = testsupport::writeSeed(*folder / "open", open) &&
                    testsupport::writeSeed(*folder / "kill", bytesOf(platform::kKillHandshake)) &&
                    testsupport::writeSeed(*folder / "other", bytesOf({platform::kMsgApply, 1, 2})) &&
                    testsupport::writeSeed(*folder / "short", open.substr(0, 7)) &&
                    testsupport::writeSeed(*folder / "long", open + open);
    return ok ? 0 : 1;
}
