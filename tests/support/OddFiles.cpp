/*
 * Holds one table of unusual paths, each row with a function that prepares its path and the
 * outcome to expect. The table is built on the first call and shared afterwards, but no file
 * exists until a row's function is run with a test's folder.
 */
#include "OddFiles.h"

#include <sys/stat.h>

namespace {

// A size below the fixture's own cuts off its end; a larger one pads it with zeros.
std::vector<std::uint8_t> Sized(std::size_t size)
{
    std::vector<std::uint8_t> bytes = StateFixture().bytes;
    bytes.resize(size);
    return bytes;
}

}  // namespace

const std::vector<OddFile>& OddFiles()
{
    // The rows of 42,841 and 42,842 bytes lie on either side of the smallest size accepted, so a
    // limit wrong by one shows.
    static const std::vector<OddFile> rows = {
        {"0 bytes", [](const TempDir& d) { return d.Write("empty.zst", {}); }, OddFile::Refused, "only 0 bytes"},
        {"42,841 bytes", [](const TempDir& d) { return d.Write("short.zst", Sized(42'841)); }, OddFile::Refused,
         "only 42841 bytes"},
        {"42,842 bytes", [](const TempDir& d) { return d.Write("least.zst", Sized(42'842)); }, OddFile::Works, ""},
        {"a directory", [](const TempDir& d) { return d.path(); }, OddFile::CannotOpen, "Is a directory"},
        {"a FIFO",
         [](const TempDir& d) {
             const auto p = d.path() / "pipe.zst";
             mkfifo(p.c_str(), 0600);
             return p;
         },
         OddFile::Refused, "not a regular file"},
        {"/dev/zero", [](const TempDir&) { return std::filesystem::path("/dev/zero"); }, OddFile::Refused,
         "not a regular file"},
        {"a symlink to a good state",
         [](const TempDir& d) {
             const auto target = d.Write("target.zst", StateFixture().bytes);
             std::filesystem::create_symlink(target, d.path() / "link.zst");
             return d.path() / "link.zst";
         },
         OddFile::Works, ""},
        {"a missing file", [](const TempDir& d) { return d.path() / "missing.zst"; }, OddFile::CannotOpen,
         "No such file"},
    };
    return rows;
}
