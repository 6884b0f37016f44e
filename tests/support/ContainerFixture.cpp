/*
 * Builds emulator states and wrapped battery saves in memory, and opens them again with zlib and
 * its own parsing, so that tests can look at an edited file without the program's readers. The
 * filler comes from fixed seeds, so repeated runs give the same content. Builders nest, a core
 * state inside RASTATE inside RZIP for example, and report through reference parameters where the
 * inner data landed. The sample lists pair each finished file with the function that opens it, the
 * position of its game data once opened, the format row it should match and the byte ranges an
 * edit must leave alone.
 */
#include "ContainerFixture.h"

#include <cstring>
#include <random>
#include <stdexcept>

#include <zlib.h>

#include "BatteryFixture.h"
#include "StateFixture.h"
#include "formats/SaveFormats.h"

namespace {

// Low byte first: 0x020000 goes out as 00 00 02 00. LargeSnes9xStream needs the opposite order and
// so writes its length itself.
void PutU32(ByteVector& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Append(ByteVector& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// The name must have three characters and the data at most 999,999 bytes, so that name, colon, six
// digits and colon make exactly 11. A seventh digit would push out the last colon. Snes9xStream
// counts on the 11 to work out its RAM offset.
void Snes9xBlock(ByteVector& out, const char* name, const ByteVector& data)
{
    char header[12];
    std::snprintf(header, sizeof header, "%s:%06zu:", name, data.size());
    // The twelfth byte is the terminator snprintf writes, which is no part of the block.
    out.insert(out.end(), header, header + 11);
    out.insert(out.end(), data.begin(), data.end());
}

// The tag must have four characters, which with the length makes the 8 bytes RaState adds to find
// the core's data.
void RaBlock(ByteVector& out, const char* tag, const ByteVector& data)
{
    Append(out, tag);
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // Zeros fill up to the next multiple of 8, but the length written above leaves them out: 37
    // bytes of data get 3, and data already a multiple of 8 gets none because of the outer
    // remainder.
    out.resize(out.size() + (8 - data.size() % 8) % 8, 0);
}

}  // namespace

// mt19937's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// platform. The blocks of one file use different seeds, so data read from the wrong block does not
// pass for the right one.
ByteVector Random(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    ByteVector bytes(size);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

ByteVector Zlib(const ByteVector& data)
{
    // compressBound gives the worst case, so the buffer cannot be too small; compress2 then
    // replaces size with the length it really used.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    ByteVector out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}


ByteVector WorkRam(std::uint32_t seed)
{
    // The filler has to come first, since it covers the whole 128 KiB and would wipe out the
    // party.
    ByteVector ram = Random(131072, seed);
    PlaceParty(ram, 0x97F5, StateFixture::KnownParty());
    PutDistinctAroundTimer(ram, 0);
    return ram;
}

// The ROM path is stored ahead of the RAM, so its length moves ramOffset: 67,788 for a path of one
// byte, 67,795 for the eight of "Removed" and its NUL.
ByteVector Snes9xStream(const ByteVector& ram, const std::string& romPath, long& ramOffset)
{
    ByteVector out;
    Append(out, "#!s9xsnp:0012\n");
    Snes9xBlock(out, "NAM", ByteVector(romPath.begin(), romPath.end()));
    Snes9xBlock(out, "CPU", Random(48, 1));
    Snes9xBlock(out, "REG", Random(16, 2));
    Snes9xBlock(out, "PPU", Random(2000, 3));
    Snes9xBlock(out, "DMA", Random(96, 4));
    Snes9xBlock(out, "VRA", Random(65536, 5));
    // Taken before the RAM block is appended, so the block's 11-byte header is added by hand.
    ramOffset = static_cast<long>(out.size()) + 11;
    Snes9xBlock(out, "RAM", ram);
    Snes9xBlock(out, "SRA", Random(8192, 6));
    Snes9xBlock(out, "FIL", Random(512, 7));
    return out;
}

ByteVector RaState(const ByteVector& core, long& coreOffset)
{
    ByteVector out;
    Append(out, "RASTATE");
    out.push_back(1);
    RaBlock(out, "RPLY", Random(37, 8));
    // The core's data starts at 64: 8 bytes of file header, 48 for the padded RPLY block, and 8
    // for the tag and length of MEM.
    coreOffset = static_cast<long>(out.size()) + 8;
    RaBlock(out, "MEM ", core);
    RaBlock(out, "ACHV", Random(21, 9));
    RaBlock(out, "END ", {});
    return out;
}

// The header is 20 bytes, then each piece follows as its packed length and a zlib stream of its
// own. chunk must be above 0, as it is the step of the loop. Empty data gives the header alone.
ByteVector Rzip(const ByteVector& data, std::uint32_t chunk)
{
    ByteVector out;
    Append(out, "#RZIPv");
    out.push_back(1);
    out.push_back('#');
    PutU32(out, chunk);
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    // The high half of an eight-byte total. Unrzip reads only the low half, so the data must stay
    // under 4 GiB.
    PutU32(out, 0);
    // The last piece takes what is left: a RASTATE of 207,704 bytes in chunks of 65,536 gives
    // three full pieces and one of 11,096.
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const ByteVector piece(data.begin() + static_cast<long>(at),
                               data.begin() + static_cast<long>(std::min<std::size_t>(at + chunk, data.size())));
        const ByteVector packed = Zlib(piece);
        PutU32(out, static_cast<std::uint32_t>(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

// ramOffset counts within the uncompressed entries, while prefix counts within the finished file,
// up to the flag byte before the packed entries. The two must not be added together.
ByteVector MesenState(const ByteVector& ram, ByteVector& entries, long& ramOffset, long& prefix)
{
    entries.clear();
    auto entry = [&entries](const std::string& key, const ByteVector& value) {
        Append(entries, key);
        entries.push_back(0);
        PutU32(entries, static_cast<std::uint32_t>(value.size()));
        entries.insert(entries.end(), value.begin(), value.end());
    };
    entry("cpu.a", Random(2, 10));
    entry("ppu.vram", Random(65536, 11));
    // Written out instead of through the lambda, because ramOffset has to be taken between the
    // entry's length and its value.
    Append(entries, "memoryManager.workRam");
    entries.push_back(0);
    PutU32(entries, static_cast<std::uint32_t>(ram.size()));
    ramOffset = static_cast<long>(entries.size());
    entries.insert(entries.end(), ram.begin(), ram.end());
    entry("memoryManager.masterClock", Random(8, 12));

    ByteVector out;
    Append(out, "MSS");
    PutU32(out, 0x020000);  // emulator version
    PutU32(out, 4);         // format version
    PutU32(out, 1);         // console: SNES
    const ByteVector frame = Zlib(Random(256 * 4, 13));
    PutU32(out, 256 * 4);
    PutU32(out, 16);
    PutU32(out, 16);
    PutU32(out, 1);
    PutU32(out, static_cast<std::uint32_t>(frame.size()));
    out.insert(out.end(), frame.begin(), frame.end());
    const std::string rom = "EarthBound (USA).sfc";
    PutU32(out, static_cast<std::uint32_t>(rom.size()));
    Append(out, rom);
    const ByteVector packed = Zlib(entries);
    // From here the file holds the flag at prefix, the unpacked size at +1, the packed size at +5
    // and the zlib data at +9. StateSamples opens the file by these distances.
    prefix = static_cast<long>(out.size());
    out.push_back(1);
    PutU32(out, static_cast<std::uint32_t>(entries.size()));
    PutU32(out, static_cast<std::uint32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

ByteVector Gzip(const ByteVector& data)
{
    z_stream z{};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its
    // own.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The buffer must hold the whole result, because deflate is called just once and anything but
    // Z_STREAM_END counts as failure.
    ByteVector out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

ByteVector Gunzip(const ByteVector& file)
{
    z_stream z{};
    // Adding 32 lets zlib tell a gzip header from a zlib one by itself.
    inflateInit2(&z, 15 + 32);
    ByteVector out(1 << 20);
    z.next_in = const_cast<Bytef*>(file.data());
    z.avail_in = static_cast<uInt>(file.size());
    int result;
    do {
        if (z.total_out == out.size())
            out.resize(out.size() * 2);
        // Set again on each pass, since growing the buffer may have moved it. A stream cut short
        // ends the loop with Z_BUF_ERROR and throws below.
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        result = inflate(&z, Z_NO_FLUSH);
    } while (result == Z_OK);
    if (result != Z_STREAM_END)
        throw std::runtime_error("not a whole gzip stream");
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

ByteVector Unzlib(const std::uint8_t* data, std::size_t size, std::size_t expected)
{
    ByteVector out(expected);
    uLongf length = static_cast<uLongf>(expected);
    // uncompress fails when the data is longer than expected, but accepts shorter data, which only
    // the comparison of lengths catches.
    if (uncompress(out.data(), &length, data, static_cast<uLong>(size)) != Z_OK || length != expected)
        throw std::runtime_error("not a whole zlib stream of the size expected");
    return out;
}

ByteVector Unrzip(const ByteVector& file)
{
    auto u32 = [&file](std::size_t at) {
        // The top byte is made unsigned before its shift; as an int, a value of 0x80 or more would
        // run into the sign bit.
        return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16) |
               static_cast<std::uint32_t>(file[at + 3]) << 24;
    };
    if (file.size() < 20 || std::memcmp(file.data(), "#RZIPv\x01#", 8) != 0)
        throw std::runtime_error("not RZIP");
    const std::uint32_t chunk = u32(8), total = u32(12);
    ByteVector out;
    std::size_t at = 20;
    while (out.size() < total) {
        const std::uint32_t length = u32(at);
        // Each piece but the last must unpack to exactly chunk bytes, and the last to the exact
        // remainder, or Unzlib throws.
        const ByteVector piece = Unzlib(file.data() + at + 4, length, std::min<std::size_t>(chunk, total - out.size()));
        out.insert(out.end(), piece.begin(), piece.end());
        at += 4 + length;
    }
    if (at != file.size())
        throw std::runtime_error("bytes after the last RZIP chunk");
    return out;
}

// Puts 0x30 bytes of header before the save, with the sum of everything from byte 4 on at bytes 2
// and 3, low byte first. Only the low 16 bits of the sum are kept. Bytes 0 to 3 are not summed, so
// storing the result does not change it.
ByteVector Ves(const ByteVector& save)
{
    ByteVector out = Random(0x30, 14);
    out.insert(out.end(), save.begin(), save.end());
    unsigned sum = 0;
    for (std::size_t i = 4; i < out.size(); ++i)
        sum += out[i];
    out[2] = static_cast<std::uint8_t>(sum);
    out[3] = static_cast<std::uint8_t>(sum >> 8);
    return out;
}

static std::uint32_t U32(const ByteVector& b, long at)
{
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Adds a block whose length may be too great for six digits: it is stored as four binary bytes
// after two dashes, which keeps the header at 11 bytes. padding must fit in 32 bits, as higher
// bits are dropped.
ByteVector LargeSnes9xStream(std::size_t padding, std::size_t& paddingFrom)
{
    long ramAt = 0;
    // The count of 8 keeps the NUL in the name; without it the string would end at "Removed".
    ByteVector stream = Snes9xStream(WorkRam(), std::string("Removed\0", 8), ramAt);
    const char header[] = "BIG:--";
    stream.insert(stream.end(), header, header + 6);
    // High byte first: a padding of 0x01000000 is written as 01 00 00 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<std::uint8_t>(padding >> shift));
    stream.push_back(':');
    paddingFrom = stream.size();
    const ByteVector noise = Random(padding, 12345);
    stream.insert(stream.end(), noise.begin(), noise.end());
    return stream;
}

std::vector<Sample> StateSamples()
{
    std::vector<Sample> samples;
    const ByteVector ram = WorkRam();
    // Each stream needs its own offset, because the longer ROM path puts its RAM at 67,825 instead
    // of 67,795.
    long ramAt = 0, named = 0;
    const ByteVector removed = Snes9xStream(ram, std::string("Removed\0", 8), ramAt);
    const ByteVector withPath = Snes9xStream(ram, "/home/player/roms/EarthBound (USA).sfc", named);
    const auto same = [](const ByteVector& b) { return b; };
    samples.push_back({"Snes9x, gzip, a ROM path", "EarthBound.000", Gzip(withPath), Gunzip, named + kImage,
                       "Snes9x state, version 12, gzip", &FormatRow("Snes9x state, gzip"), true});
    samples.push_back({"Snes9x, plain, Removed", "EarthBound.frz", removed, same, ramAt + kImage,
                       "Snes9x state, version 12", &FormatRow("Snes9x or RASTATE")});
    // Offsets of nested layers add up: the core at 64 and its RAM at 67,795 put the RAM at 67,859
    // in the RASTATE, both plain and once unpacked from RZIP.
    long coreAt = 0;
    const ByteVector ra = RaState(removed, coreAt);
    samples.push_back({"RetroArch, RZIP around RASTATE", "EarthBound.state", Rzip(ra, 65536), Unrzip,
                       coreAt + ramAt + kImage, "RetroArch state (snes9x core, Snes9x version 12), RZIP",
                       &FormatRow("RetroArch RZIP"), true});
    // RASTATE's blocks before and after the core's data are its own.
    samples.push_back({"RetroArch, plain RASTATE", "EarthBound.state1", ra, same, coreAt + ramAt + kImage,
                       "RetroArch state (snes9x core, Snes9x version 12)", &FormatRow("Snes9x or RASTATE"), false,
                       {{0, coreAt}, {coreAt + static_cast<long>(removed.size()), static_cast<long>(ra.size())}}});
    samples.push_back({"RetroArch before RASTATE, RZIP", "EarthBound.state.auto", Rzip(withPath), Unrzip,
                       named + kImage, "Snes9x state, version 12, RZIP", &FormatRow("RetroArch RZIP"), true});
    ByteVector entries;
    long entryAt = 0, prefix = 0;
    const ByteVector mesen = MesenState(ram, entries, entryAt, prefix);
    // prefix is captured by value because the sample outlives this function. Both lengths are read
    // from the file passed in, so an edited file opens even when its entries packed to another
    // size.
    const auto openMesen = [prefix](const ByteVector& file) {
        return Unzlib(file.data() + prefix + 9, U32(file, prefix + 5), U32(file, prefix + 1));
    };
    // Its header before the flag byte is its own; the entries are compressed anew.
    samples.push_back({"Mesen 2", "EarthBound_1.mss", mesen, openMesen, entryAt + kImage, "Mesen 2 state, format 4",
                       &FormatRow("Mesen 2 state"), true, {{0, prefix}}});
    return samples;
}

std::vector<Sample> BatterySamples()
{
    const ByteVector save = BatteryFixture().bytes;
    // The filler around the save is not zero, so an edit that clears or moves it shows up in the
    // kept ranges.
    ByteVector flash = save, copier(512, 0xA5);
    flash.resize(32768, 0x5A);
    copier.insert(copier.end(), save.begin(), save.end());
    auto slice = [](long from) {
        return [from](const ByteVector& b) { return ByteVector(b.begin() + from, b.begin() + from + 8192); };
    };
    const SaveFormatRow* wrapped = &FormatRow("wrapped battery save");
    return {
        {"a flash cart's 32 KiB", "EarthBound.sav", flash, slice(0), -1, "battery save of a flash cart (32 KiB)",
         wrapped, false, {{8192, 32768}}},
        {"a copier header", "EarthBound.srm", copier, slice(512), -1, "battery save with a 512-byte copier header",
         wrapped, false, {{0, 512}}},
        // The .ves checksum at 2 and 3 is made anew.
        {"a 3DS .ves", "EarthBound.ves", Ves(save), slice(0x30), -1, "3DS Virtual Console battery save (.ves)",
         wrapped, false, {{0, 2}, {4, 0x30}}, [](const ByteVector& file) {
             // The sum is worked out over the edited file as it stands, and an empty string means
             // that it matches.
             unsigned sum = 0;
             for (std::size_t i = 4; i < file.size(); ++i)
                 sum += file[i];
             return file.size() > 4 && (file[2] | file[3] << 8) == static_cast<int>(sum & 0xFFFF)
                        ? std::string()
                        : std::string("its .ves checksum does not match its bytes");
         }},
        {"RetroArch RZIP", "EarthBound.srm", Rzip(save), Unrzip, -1, "battery save, RetroArch RZIP",
         &FormatRow("RetroArch RZIP"), true},
    };
}

std::vector<Sample> ProgramSamples()
{
    const auto same = [](const ByteVector& b) { return b; };
    std::vector<Sample> samples = {
        {"ZSNES state", "game.zst", StateFixture().bytes, same, 41'992, "ZSNES state", &ZsnesStateRow()},
        {"battery save", "game.srm", BatteryFixture().bytes, same, -1, "battery save", &BareBatterySaveRow()},
    };
    // The elements of a braced list are const, so the loop takes a copy of each list and moves the
    // samples out of that copy.
    for (std::vector<Sample> more : {StateSamples(), BatterySamples()})
        samples.insert(samples.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return samples;
}

std::vector<Sample> EverySample()
{
    std::vector<Sample> samples = ProgramSamples();
    for (Sample& s : TestFormatSamples())
        samples.push_back(std::move(s));
    return samples;
}

// The name must match exactly, and an unknown one throws, so a renamed row stops the tests at
// once. Samples store the address of the row returned here, so the table must outlive them.
const SaveFormatRow& FormatRow(const char* name)
{
    for (const SaveFormatRow& row : SaveFormats()) {
        if (std::string(row.name) == name)
            return row;
    }
    throw std::invalid_argument(std::string("no format is named ") + name);
}

// Returns an empty string when the kept ranges are intact, otherwise a description of the first
// byte that differs. Positions are the same in both files, so a range fits only parts that an edit
// does not shift. The end is left out: {0, 512} checks bytes 0 to 511.
std::string KeptBytesChanged(const Sample& sample, const ByteVector& edited)
{
    for (const auto& [from, to] : sample.kept) {
        for (long i = from; i < to; ++i) {
            // The length is tested first, so a file cut short counts as changed and is not read
            // past its end.
            if (i >= static_cast<long>(edited.size()) || edited[static_cast<std::size_t>(i)] != sample.file[static_cast<std::size_t>(i)])
                return "byte " + std::to_string(i) + " of the format's own, in [" + std::to_string(from) + ", " +
                       std::to_string(to) + ")";
        }
    }
    return {};
}
