#include "lighting/lightingoptions.h"

#include "presentation/inifile.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace tesmarin::lighting {

namespace {

constexpr const char* kFolder = "Tesmarin";
constexpr const char* kFileName = "rozu.ini";
constexpr const char* kSection = "KEYCOLOR";
constexpr const char* kPanelKey = "DengCheck";
constexpr const char* kClosed = "0";
constexpr const char* kOpen = "1";

// The number a value reads as: leading blanks and a sign allowed, digits up
// to the first other character, 0 when there are none.
long long numberOf(const std::string& text)
{
    errno = 0;
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : number;
}

} // namespace

LightingOptions::LightingOptions(std::filesystem::path file) : m_path(std::move(file)) {}

std::filesystem::path LightingOptions::defaultPath(const storage::DocumentsFolder& documents)
{
    const std::filesystem::path base = documents ? documents() : std::filesystem::path();
    if (base.empty())
        return {};
    return base / kFolder / kFileName;
}

PanelFold LightingOptions::panelFold() const
{
    presentation::CIniFile file;
    if (!m_path.empty())
        file.load(m_path);
    return numberOf(file.value(kSection, kPanelKey, kClosed)) == 1 ? PanelFold::Open : PanelFold::Closed;
}

bool LightingOptions::setPanelFold(PanelFold fold)
{
    if (m_path.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(m_path.parent_path(), ec);
    presentation::CIniFile file;
    // A missing file starts empty; one that exists but cannot be read is not
    // written over, so its other values are not lost.
    if (!file.load(m_path) && std::filesystem::exists(m_path, ec))
        return false;
    file.setValue(kSection, kPanelKey, fold == PanelFold::Open ? kOpen : kClosed);
    return file.save(m_path);
}

} // namespace tesmarin::lighting
