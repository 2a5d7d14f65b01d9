#pragma once

#include "model/keycatalog.h"

#include <string>

// Key names for the fuzzer and its seeds: the language keys themselves, so no
// language file is needed.
inline const tesmarin::model::TextLookup& fuzzKeyNames()
{
    static const tesmarin::model::TextLookup lookup = [](std::string_view key) { return std::string(key); };
    return lookup;
}
