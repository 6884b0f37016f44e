/*
 * Keeps dated copies of files in one folder, with the file name as the sole record: which file a
 * backup is of, when it was made and how it sorts are all read back from its name. Writing lists
 * the folder twice, first to pick a counter that sorts after the backups of the same second, then
 * to find those past the limit. The name is put together in one function and parsed in another, so
 * the two must change together. With no folder to use, listing gives nothing and writing fails.
 */
#include "io/Backups.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "io/Platform.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSuffix[] = ".bak";

// A UTF-8 path as the file system's (wide on Windows).
fs::path Path(const std::string& utf8)
{
    // The char8_t string is what tells fs::path that the bytes are UTF-8.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Variable(const char* name)
{
    // An unset variable and one set to nothing both give an empty string, so callers treat them
    // alike.
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "NAME.YYYYMMDD-HHMMSS[-N].bak": the name, and the stamp as it sorts
// ("20261225-175900-0002"), or false for a file of another kind.
bool ParseName(const std::string& file, std::string& of, std::string& stamp, std::string& time)
{
    const std::size_t suffix = sizeof kSuffix - 1;
    // At least 17 characters come before the suffix: one of name, a dot and the 15 of the stamp,
    // as in "a.20261225-175900.bak", 21 in all.
    if (file.size() < suffix + 17 || file.compare(file.size() - suffix, suffix, kSuffix) != 0)
        return false;
    const std::string rest = file.substr(0, file.size() - suffix);
    // The last dot parts the name from the stamp, so the name may have dots of its own; a dot at 0
    // would leave it empty.
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string when = rest.substr(dot + 1);  // YYYYMMDD-HHMMSS[-N]
    if (when.size() < 15 || when[8] != '-')
        return false;
    for (std::size_t i = 0; i < 15; ++i) {
        if (i != 8 && (when[i] < '0' || when[i] > '9'))
            return false;
    }
    // A name without a counter is the first of its second and counts as 1, so it sorts before
    // "-2".
    int counter = 1;
    if (when.size() > 15) {
        if (when[15] != '-' || when.size() == 16)
            return false;
        counter = std::atoi(when.c_str() + 16);
    }
    char sorted[32];
    // Padding to four digits makes text order number order: "-0002" sorts before "-0010", where
    // "-2" would come after "-10".
    std::snprintf(sorted, sizeof sorted, "%s-%04d", when.substr(0, 15).c_str(), counter);
    of = rest.substr(0, dot);
    stamp = sorted;
    time = when.substr(0, 4) + "-" + when.substr(4, 2) + "-" + when.substr(6, 2) + " " + when.substr(9, 2) + ":" +
           when.substr(11, 2) + ":" + when.substr(13, 2) + " UTC";
    return true;
}

}  // namespace

std::string BackupFolder()
{
    if (const std::string chosen = Variable("POMANDER_BACKUP_DIR"); !chosen.empty())
        return chosen;
#ifdef _WIN32
    const std::string local = Variable("LOCALAPPDATA");
    return local.empty() ? std::string() : local + "\\Pomander\\backups";
#else
    if (const std::string data = Variable("XDG_DATA_HOME"); !data.empty())
        return data + "/pomander/backups";
    const std::string home = Variable("HOME");
    return home.empty() ? std::string() : home + "/.local/share/pomander/backups";
#endif
}

std::vector<Backup> ListBackups(const std::string& fileName)
{
    std::vector<Backup> found;
    const std::string folder = BackupFolder();
    std::error_code error;
    if (folder.empty())
        return found;
    // Given an error code, a folder that is missing or cannot be opened makes an empty range
    // instead of an exception.
    for (const auto& entry : fs::directory_iterator(Path(folder), error)) {
        if (!entry.is_regular_file(error))
            continue;
        const std::u8string u8 = entry.path().filename().u8string();
        Backup backup;
        if (!ParseName(std::string(u8.begin(), u8.end()), backup.of, backup.stamp, backup.time))
            continue;
        if (!fileName.empty() && backup.of != fileName)
            continue;
        const std::u8string whole = entry.path().u8string();
        backup.path.assign(whole.begin(), whole.end());
        backup.size = static_cast<long long>(entry.file_size(error));
        found.push_back(std::move(backup));
    }
    // WriteBackup's removal loop relies on newest first; backups of different files with the same
    // stamp go by name.
    std::sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.of < b.of;
    });
    return found;
}

IoResult WriteBackup(const std::string& fileName, const std::vector<std::uint8_t>& bytes, std::string& made)
{
    const std::string folder = BackupFolder();
    if (folder.empty())
        return {IoStep::Create, ENOENT};
    std::error_code error;
    fs::create_directories(Path(folder), error);
    if (error)
        return {IoStep::Create, error.value()};

    const std::time_t now = std::time(nullptr);
    char when[32];
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", std::gmtime(&now));
    // After the newest of this second, even where older ones of it were let go.
    int next = 1;
    // Reusing a freed counter would make the newest copy sort as the oldest, and the removal at
    // the end would take it. With "-0002" to "-0031" left of this second, next is 32, though 1 is
    // free.
    for (const Backup& backup : ListBackups(fileName)) {
        if (backup.stamp.compare(0, 15, when) == 0)
            next = std::max(next, std::atoi(backup.stamp.c_str() + 16) + 1);
    }
    std::FILE* out = nullptr;
    // OpenNewFile refuses a name that exists, so a counter taken meanwhile costs one more try;
    // another error ends the search.
    for (int counter = next; counter < next + 1000 && !out; ++counter) {
        made = folder + "/" + fileName + "." + when + (counter > 1 ? "-" + std::to_string(counter) : "") + kSuffix;
        out = OpenNewFile(made.c_str());
        if (!out && errno != EEXIST)
            return FailedAt(IoStep::Create);
    }
    if (!out)
        return {IoStep::Create, EEXIST};
    IoResult written;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        written = FailedAt(IoStep::Write);
    if (written)
        written = SyncFile(out);
    // The stream is closed even after a failure, but its own error counts only if nothing failed
    // before, so the first cause is returned.
    if (std::fclose(out) != 0 && written)
        written = FailedAt(IoStep::Write);
    // A partial copy left here would be listed like a complete one.
    if (!written) {
        fs::remove(Path(made), error);
        return written;
    }
    // The oldest of this name beyond the ones kept.
    const std::vector<Backup> all = ListBackups(fileName);
    // Done last, so a failed backup costs no older one. Errors are dropped here, as the new backup
    // is already written.
    for (std::size_t i = kBackupsKept; i < all.size(); ++i)
        fs::remove(Path(all[i].path), error);
    return {};
}
