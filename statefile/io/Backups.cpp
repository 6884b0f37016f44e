/*
 * Makes, lists and prunes backup copies of a file, using the names in the backup folder as the
 * index. The two public writers differ just in how they supply the bytes: both pass a callback to
 * MakeBackupWith, which picks a free name, lets the callback fill the file, syncs and closes it,
 * and then removes what exceeds the kept number. Listing goes the other way and takes names apart
 * with ParseName. The form written and the form parsed must therefore stay the same, or new
 * backups would drop out of the listing, the numbering and the pruning.
 */
#include "io/Backups.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

#include "io/Platform.h"
#include "io/StreamIo.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSuffix[] = ".bak";
constexpr std::size_t kTagLength = 8;

// A UTF-8 path as the file system's (wide on Windows).
fs::path Path(const std::string& utf8)
{
    // The u8string tells the path constructor that the bytes are UTF-8; a plain std::string would
    // be read in the system's narrow encoding, which on Windows may be another.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    // Unset and empty therefore look the same to the callers.
    return value ? value : "";
}

// "NAME[.@TAG].YYYYMMDD-HHMMSS[-N].bak": the name, the folder's tag (empty
// for a backup made before tags), and the stamp as it sorts
// ("20261225-175900-0002"), or false for a file of another kind.
bool ParseName(const std::string& file, std::string& of, std::string& tag, std::string& stamp, std::string& time)
{
    const std::size_t suffix = sizeof kSuffix - 1;
    // The shortest name that passes has 21 characters, such as "a.20261225-175900.bak": one for
    // the name, a dot, 15 for the time and four for the suffix.
    if (file.size() < suffix + 17 || file.compare(file.size() - suffix, suffix, kSuffix) != 0)
        return false;
    const std::string rest = file.substr(0, file.size() - suffix);
    // The last dot is the one before the time, as the file's own name may hold dots too.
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
    int counter = 1;
    if (when.size() > 15) {
        if (when[15] != '-' || when.size() == 16)
            return false;
        counter = std::atoi(when.c_str() + 16);
    }
    char sorted[32];
    // Padding makes text order match number order: 2 becomes "-0002" and 10 becomes "-0010", where
    // a bare "-10" would sort before "-2". A name without a counter counts as 1.
    std::snprintf(sorted, sizeof sorted, "%s-%04d", when.substr(0, 15).c_str(), counter);
    of = rest.substr(0, dot);
    tag.clear();
    // A ".@" inside the file's own name is taken for a tag only if exactly eight characters follow
    // it.
    if (const std::size_t at = of.rfind(".@"); at != std::string::npos && at > 0 && of.size() - at == 2 + kTagLength) {
        tag = of.substr(at + 2);
        of.erase(at);
    }
    stamp = sorted;
    time = when.substr(0, 4) + "-" + when.substr(4, 2) + "-" + when.substr(6, 2) + " " + when.substr(9, 2) + ":" +
           when.substr(11, 2) + ":" + when.substr(13, 2) + " UTC";
    return true;
}

std::string Utf8(const fs::path& path)
{
    const std::u8string u8 = path.u8string();
    return {u8.begin(), u8.end()};
}

// A file's name and the folder it is in, made absolute.
void Place(const std::string& filePath, std::string& name, std::string& folder)
{
    std::error_code error;
    // Made absolute first, since a bare name such as "a.srm" has no parent path. weakly_canonical
    // then resolves links and ".." as far as the path exists, so one folder reached by two routes
    // gets one tag.
    const fs::path path = fs::absolute(Path(filePath), error);
    name = Utf8(path.filename());
    folder = Utf8(fs::weakly_canonical(path.parent_path(), error));
}

// The folder's tag: FNV-1a of its path, eight hex digits.
std::string TagOf(const std::string& folder)
{
    // The hash relies on unsigned arithmetic wrapping at 32 bits. An empty path leaves the
    // starting value, giving "811c9dc5". Changing this calculation would part existing backups
    // from their files.
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : folder)
        hash = (hash ^ c) * 16777619u;
    char tag[kTagLength + 1];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash));
    return tag;
}

std::string FolderOfTag(const std::string& backups, const std::string& tag)
{
    // A missing note reads as an empty string, the same as a folder that was not recorded.
    std::ifstream in(Path(backups) / Path(".@" + tag + ".folder"), std::ios::binary);
    std::string folder((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return folder;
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

std::string BackupFolderProblem()
{
    const std::string folder = BackupFolder();
    if (folder.empty())
        return "no backup folder can be named: set POMANDER_BACKUP_DIR";
    std::error_code error;
    const fs::path path = Path(folder);
    // symlink_status looks at the link itself while status follows it, which tells a link to
    // nowhere from a folder not made yet. The latter is no problem, as MakeBackupWith creates it.
    const fs::file_status link = fs::symlink_status(path, error);
    if (fs::is_symlink(link) && !fs::exists(fs::status(path, error)))
        return "the backup folder " + folder + " is a link to " + Utf8(fs::read_symlink(path, error)) +
               ", which does not exist";
    if (fs::exists(fs::status(path, error)) && !fs::is_directory(fs::status(path, error)))
        return "the backup folder " + folder + " is a file, not a folder";
    return {};
}

std::vector<Backup> ListBackups(const std::string& filePath)
{
    std::vector<Backup> found;
    const std::string folder = BackupFolder();
    std::error_code error;
    if (folder.empty())
        return found;
    std::string name, in;
    if (!filePath.empty())
        Place(filePath, name, in);
    const std::string wanted = filePath.empty() ? std::string() : TagOf(in);
    // With an error code passed in, a folder that cannot be opened yields no entries instead of an
    // exception, so the list comes back empty.
    for (const auto& entry : fs::directory_iterator(Path(folder), error)) {
        if (!entry.is_regular_file(error))
            continue;
        Backup backup;
        std::string tag;
        if (!ParseName(Utf8(entry.path().filename()), backup.of, tag, backup.stamp, backup.time))
            continue;
        // A file's own, and those of its name made before backups were kept by folder.
        if (!filePath.empty() && (backup.of != name || (!tag.empty() && tag != wanted)))
            continue;
        backup.folder = tag.empty() ? std::string() : tag == wanted ? in : FolderOfTag(folder, tag);
        backup.path = Utf8(entry.path());
        backup.size = static_cast<long long>(entry.file_size(error));
        found.push_back(std::move(backup));
    }
    // The parts of a stamp are padded, so comparing as text, larger first, puts the newest first.
    // MakeBackupWith depends on this order when it prunes.
    std::sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.of < b.of;
    });
    return found;
}

namespace {

// A new backup of the file at `filePath`, its bytes put in by `put`.
IoResult MakeBackupWith(const std::string& filePath, const std::function<IoResult(std::FILE*)>& put,
                        std::string& made, std::string* why)
{
    const std::string folder = BackupFolder();
    if (const std::string problem = BackupFolderProblem(); !problem.empty()) {
        if (why)
            *why = problem;
        return {IoStep::Create, folder.empty() ? ENOENT : ENOTDIR};
    }
    std::error_code error;
    fs::create_directories(Path(folder), error);
    if (error)
        return {IoStep::Create, error.value()};
    std::string name, in;
    Place(filePath, name, in);
    const std::string tag = TagOf(in);
    // Which folder the tag stands for, said once.
    if (FolderOfTag(folder, tag) != in)
        std::ofstream(Path(folder) / Path(".@" + tag + ".folder"), std::ios::binary | std::ios::trunc) << in;

    const std::time_t now = std::time(nullptr);
    char when[32];
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", std::gmtime(&now));
    // After the newest of this second, even where older ones of it were let go.
    int next = 1;
    // The counter starts at position 16 of a stamp: "20261225-175900-0002" from this same second
    // makes next 3. Reusing a freed lower number would make the new backup sort as older than
    // those already there.
    const std::vector<Backup> before = ListBackups(filePath);
    for (const Backup& backup : before) {
        if (backup.stamp.compare(0, 15, when) == 0)
            next = std::max(next, std::atoi(backup.stamp.c_str() + 16) + 1);
    }
    std::FILE* out = nullptr;
    for (int counter = next; counter < next + 1000 && !out; ++counter) {
        // In the platform's separators ("C:\\bk\\EarthBound.srm…" on Windows, whatever the folder was given with).
        made = Utf8((Path(folder) / Path(name + ".@" + tag + "." + when +
                                         (counter > 1 ? "-" + std::to_string(counter) : "") + kSuffix))
                        .make_preferred());
        // A name that turns out to be taken fails with EEXIST, and the next counter is tried, up
        // to 1000 of them. Another error ends the attempt at once.
        out = OpenNewFile(made.c_str());
        if (!out && errno != EEXIST)
            return FailedAt(IoStep::Create);
    }
    if (!out)
        return {IoStep::Create, EEXIST};
    IoResult written = put(out);
    if (written)
        written = SyncFile(out);
    // The stream is closed whether or not the copy worked. A failing close counts as a failed
    // write, because buffered bytes may be lost there, but it does not replace an earlier failure.
    if (std::fclose(out) != 0 && written)
        written = FailedAt(IoStep::Write);
    // A partial file is removed so that a later listing does not offer it as a backup.
    if (!written) {
        fs::remove(Path(made), error);
        return written;
    }
    // The oldest of this file beyond the ones kept (older ones of its name without a tag are not its alone).
    std::vector<Backup> own;
    for (const Backup& backup : ListBackups(filePath)) {
        if (!backup.folder.empty())
            own.push_back(backup);
    }
    // With 32 tagged backups and 30 kept, indexes 30 and 31 go. A failed removal is ignored, since
    // the new backup is already complete.
    for (std::size_t i = kBackupsKept; i < own.size(); ++i)
        fs::remove(Path(own[i].path), error);
    return {};
}

}  // namespace

IoResult WriteBackup(const std::string& filePath, const std::vector<std::uint8_t>& bytes, std::string& made,
                     std::string* why)
{
    return MakeBackupWith(
        filePath,
        [&bytes](std::FILE* out) {
            // An empty file skips fwrite, as data() of an empty vector may be null.
            return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size()
                       ? IoResult{}
                       : FailedAt(IoStep::Write);
        },
        made, why);
}

IoResult CopyToBackup(const std::string& filePath, std::FILE* from, long long size, std::string& made,
                      std::string* why)
{
    return MakeBackupWith(
        filePath,
        [from, size](std::FILE* out) {
            // A megabyte at a time: a backup takes no copy of the whole file in memory.
            std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<long long>(size, 1 << 20)));
            // For 2,500,000 bytes the pieces are 1,048,576, 1,048,576 and 402,848. A size of 0
            // skips the loop and leaves an empty backup.
            for (long long at = 0; at < size;) {
                const auto n = static_cast<std::size_t>(std::min<long long>(size - at, static_cast<long long>(piece.size())));
                if (const IoResult read = ReadBlock(from, static_cast<long>(at), piece.data(), n); !read)
                    return read;
                if (std::fwrite(piece.data(), 1, n, out) != n)
                    return FailedAt(IoStep::Write);
                at += static_cast<long long>(n);
            }
            return IoResult{};
        },
        made, why);
}
