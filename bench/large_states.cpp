// Writes the large states the set figures of ./dev bench are taken on, from
// the tests' fixtures: a Snes9x stream with MIB mebibytes of bytes that do
// not compress after its work RAM, plain, gzip, in a RASTATE, in RZIP around
// a RASTATE, and the same bytes as a Mesen 2 state's uncompressed entries.
//   pomander_large_states FOLDER MIB

#include <cstdio>
#include <string>

#include "ContainerFixture.h"

namespace {

void Write(const std::string& path, const ByteVector& bytes)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void PutU32(ByteVector& b, std::size_t v)
{
    for (int i = 0; i < 32; i += 8)
        b.push_back(static_cast<std::uint8_t>(v >> i));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string folder = argv[1];
    const std::size_t padding = std::stoul(argv[2]) << 20;
    std::size_t from = 0;
    const ByteVector stream = LargeSnes9xStream(padding, from);
    long coreAt = 0;
    Write(folder + "/big.frz", stream);
    Write(folder + "/big.000", Gzip(stream));
    Write(folder + "/big.state1", RaState(stream, coreAt));
    Write(folder + "/big.state", Rzip(RaState(stream, coreAt), 65536));
    ByteVector entries;
    long entryAt = 0, prefix = 0;
    const ByteVector mesen = MesenState(WorkRam(), entries, entryAt, prefix);
    for (const char c : std::string("ppu.big"))
        entries.push_back(static_cast<std::uint8_t>(c));
    entries.push_back(0);
    PutU32(entries, padding);
    entries.insert(entries.end(), stream.begin() + static_cast<long>(from), stream.end());
    ByteVector file(mesen.begin(), mesen.begin() + prefix);
    file.push_back(0);  // uncompressed: Mesen loads compressed entries under 10 MiB only
    file.insert(file.end(), entries.begin(), entries.end());
    Write(folder + "/big.mss", file);
    std::printf("%zu %zu\n", stream.size(), entries.size());
    return 0;
}
