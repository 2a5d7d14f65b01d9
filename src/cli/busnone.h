#pragma once

// Builds without Qt have no session bus client: what each of the tool's bus
// calls answers there.

#include "buskeyboard.h"

namespace tesmarin::cli {

inline BusResult noBus()
{
    return {BusResult::Error::Failed, "this build cannot reach the program"};
}

} // namespace tesmarin::cli
