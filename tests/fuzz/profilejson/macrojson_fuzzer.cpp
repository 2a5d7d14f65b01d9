// Macro files from anywhere (the macro page's import, tesmarinctl macro
// import): any bytes must be refused with a reason or read into a macro that
// fits its record, and a macro read must write and read again to the same
// record.

#include "fuzzkeynames.h"

#include "model/profileimage.h"
#include "storage/macrojson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace tesmarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    model::MacroRecord macro;
    std::string error;
    if (!storage::macroFromJson(json, fuzzKeyNames(), macro, error)) {
        if (error.empty() || macro != model::MacroRecord{})
            std::abort();
        return 0;
    }
    if (macro.macroId != 0 || macro.isNew != 0 || macro.eventCount > model::kMaxMacroEventCount ||
        macro.name().size() > model::MacroRecord::kMaxNameLength)
        std::abort();

    model::MacroRecord again;
    if (!storage::macroFromJson(storage::macroToJson(macro, fuzzKeyNames()), fuzzKeyNames(), again, error))
        std::abort();
    if (again != macro)
        std::abort();

    std::vector<model::MacroRecord> list;
    if (storage::addImportedMacro(list, macro, storage::ImportedMacro::NotApplied) != 1 || list.size() != 1)
        std::abort();
    return 0;
}
