/*
 * Keeps a copy of what the keyboard holds before it is overwritten. keepAutoBackup downloads it,
 * lists the earlier automatic backups, names the new file after every other one of the same
 * second, writes it atomically, and only then prunes the oldest. Backups are recognised by their
 * name alone; madeOf parses it into a time stamp and a serial so the backups sort by age.
 * missingMacros separately scans an image for key records that play macros the image lacks.
 */
#include "storage/autobackup.h"

#include "model/atomicfile.h"
#include "storage/keptrecords.h"
#include "storage/profilefile.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace tesmarin::storage {

namespace {

constexpr std::string_view kPrefix = "keyboard-";
constexpr std::string_view kExtension = ".tsm";

bool isDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The time stamp and serial of a name autoBackupName makes ("YYYYMMDD-HHMMSS"
// and 1, or N for "-N"); serial 0 for any other name, which is never removed.
struct Made
{
    std::string stamp;
    unsigned long serial = 0;
};

Made madeOf(const std::string& name)
{
    if (!name.starts_with(kPrefix) || !name.ends_with(kExtension))
        return {};
    // This is the part between the prefix and the extension: fifteen characters for the first
    // backup of a second, more when a "-N" suffix follows.
    const std::string_view stamp =
        std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kExtension.size());
    if (stamp.size() < 15 || !isDigits(stamp.substr(0, 8)) || stamp[8] != '-' ||
        !isDigits(stamp.substr(9, 6)))
        return {};
    if (stamp.size() == 15)
        return {std::string(stamp), 1};
    // The 20-character bound keeps the serial to four digits, so stoul cannot overflow. A "-0"
    // suffix parses to serial 0, so that file is treated as a foreign one.
    if (stamp[15] != '-' || !isDigits(stamp.substr(16)) || stamp.size() > 20)
        return {};
    return {std::string(stamp.substr(0, 15)), std::stoul(std::string(stamp.substr(16)))};
}

std::filesystem::path autoBackupName(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char stamp[32];
    // Fixed-width fields keep string order equal to time order, and 32 bytes hold the 15-character
    // stamp.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string(kPrefix) + stamp + std::string(kExtension);
}

using Backups = std::vector<std::pair<Made, std::filesystem::path>>;

// The automatic backups in `folder`, oldest first.
Backups backupsIn(const std::filesystem::path& folder)
{
    Backups backups;
    std::error_code error;
    // The error_code overloads keep exceptions out. A folder that cannot be listed, or a step that
    // fails, ends the loop with whatever was found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        Made made = madeOf(it->path().filename().string());
        std::error_code typeError;
        if (made.serial != 0 && it->is_regular_file(typeError))
            backups.emplace_back(std::move(made), it->path());
    }
    // Stamps compare as strings and serials as numbers, so "-10" sorts after "-9".
    std::sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.stamp, a.first.serial) < std::tie(b.first.stamp, b.first.serial);
    });
    return backups;
}

// The name of a new backup: after every other one of the same second, so
// that it is never the oldest of them.
std::filesystem::path newBackupPath(const std::filesystem::path& folder, const Backups& backups,
                                    std::chrono::system_clock::time_point now)
{
    const std::filesystem::path name = autoBackupName(now);
    const Made made = madeOf(name.string());
    unsigned long last = 0;
    for (const auto& [other, path] : backups)
        if (other.stamp == made.stamp)
            last = std::max(last, other.serial);
    // If serials 1 and 2 already exist for this second, the new name ends in "-3"; if none exist,
    // it carries no suffix.
    if (last == 0)
        return folder / name;
    return folder / (name.stem().string() + "-" + std::to_string(last + 1) + std::string(kExtension));
}

// Keeps the newest kKeptAutoBackups, `made` always among them (a clock set
// back must not make the backup just written the first to go).
void removeOldest(const std::filesystem::path& folder, const std::filesystem::path& made)
{
    Backups backups = backupsIn(folder);
    // Taking the new file out of the list first keeps it however its stamp sorts.
    std::erase_if(backups, [&made](const auto& backup) { return backup.second == made; });
    std::error_code error;
    // Deletes the first size + 1 - kKeptAutoBackups entries; the sum is written this way so the
    // unsigned count cannot wrap when few backups exist. With five others plus the new file, only
    // backups[0] is deleted. Failed removals are ignored.
    for (std::size_t i = 0; i + kKeptAutoBackups < backups.size() + 1; ++i)
        std::filesystem::remove(backups[i].second, error);
}

} // namespace

AutoBackup keepAutoBackup(const device::CodecContext& context, const std::filesystem::path& folder,
                          const std::filesystem::path& keeper, std::chrono::system_clock::time_point now)
{
    AutoBackup kept{.tried = true};
    const auto bytes = downloadKeeping(context, keeper);
    if (!bytes)
        return kept;
    if (folder.empty()) {
        kept.error = std::make_error_code(std::errc::no_such_file_or_directory);
        return kept;
    }
    // Nothing on disk changes until the download has succeeded, and pruning runs only after a
    // successful write, so a failure never deletes earlier backups.
    std::filesystem::create_directories(folder, kept.error);
    if (kept.error)
        return kept;
    const std::filesystem::path path = newBackupPath(folder, backupsIn(folder), now);
    if (!model::writeFileAtomically(path, *bytes, kept.error))
        return kept;
    kept.path = path;
    removeOldest(folder, path);
    return kept;
}

std::vector<MissingMacro> missingMacros(const model::ProfileImage& image)
{
    std::set<std::uint32_t> held;
    for (const model::MacroRecord& m : image.macros())
        held.insert(m.macroId);
    std::vector<MissingMacro> missing;
    // Without a main block there are no key records to check, even when the image holds macros.
    if (!image.hasMainBlock())
        return missing;
    for (int p = 0; p < device::kProfileCount; ++p) {
        for (int r = 0; r < model::kRecordsPerArea; ++r) {
            const model::KeyAssignment& record = *image.recordAt(p, r);
            if (record.kind == model::AssignmentKind::PlayMacro && !held.count(record.value))
                missing.push_back({p, r, record.value});
        }
    }
    return missing;
}

} // namespace tesmarin::storage
