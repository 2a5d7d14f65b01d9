/*
 * Always empty: no runtime folder is used on this system.
 */
#include "platform/runtimefolderpath.h"

namespace tesmarin::platform {

std::filesystem::path userRuntimeFolderPath()
{
    return {};
}

} // namespace tesmarin::platform
