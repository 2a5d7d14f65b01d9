/*
 * Keeps what follows the last slash or backslash; a path with neither comes back whole.
 */
#include "platform/foregroundhook.h"

namespace tesmarin::platform {

std::string executableFileName(std::string_view path)
{
    const std::size_t separator = path.find_last_of("\\/");
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

} // namespace tesmarin::platform
