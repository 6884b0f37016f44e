// Mesen 2's states: a header, the last frame, the ROM's name, then its named
// entries (a key, a length, the value), compressed with zlib or not.

#include <algorithm>
#include <cstring>

#include "formats/ContainerFormat.h"

namespace containers {

namespace {

constexpr std::size_t kHashLength = 40;                   // format 3's ROM hash, skipped
// Mesen loads compressed entries only while both their size and their packed
// size are under 10 MiB; uncompressed entries it reads whatever their length.
constexpr std::uint64_t kMesenCompressedLimit = 10u << 20;
constexpr int kMesenLevel = 1;

std::string OverMesensLimit(std::uint64_t size, std::uint64_t packed)
{
    if (size >= kMesenCompressedLimit)
        return "its compressed entries are " + std::to_string(size) +
               " bytes when inflated, and Mesen loads fewer than 10 MiB (10,485,760 bytes)";
    if (packed >= kMesenCompressedLimit)
        return "its compressed entries take " + std::to_string(packed) +
               " bytes, and Mesen loads fewer than 10 MiB (10,485,760 bytes)";
    return {};
}

bool BuildMesen(const ContainerLayer& layer, const Pieces& inner, Bytes& outer, std::string& error)
{
    const bool compressed = layer.compressed;
    const std::size_t tail = layer.bytes.size() - layer.innerOffset;
    // The whole file's room at once: no copy of it made on the way.
    outer.reserve(layer.mesenHeader + 9 + (compressed ? DeflateBound(inner.size, false) + tail : inner.size));
    outer.assign(layer.bytes.begin(), layer.bytes.begin() + static_cast<std::ptrdiff_t>(layer.mesenHeader));
    outer.push_back(compressed ? 1 : 0);
    if (!compressed) {
        // The entries to the end of the file, as they came.
        inner.AppendTo(outer);
        return true;
    }
    const std::size_t sizes = outer.size();
    PutU32(outer, static_cast<std::uint32_t>(inner.size));
    PutU32(outer, 0);  // the packed size, once known
    // At zlib's level 1, as Mesen itself compresses its states.
    if (!Deflate(inner, false, outer, error, kMesenLevel))
        return false;
    const auto packed = static_cast<std::uint32_t>(outer.size() - sizes - 8);
    for (int i = 0; i < 4; ++i)
        outer[sizes + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(packed >> (8 * i));
    // Whatever follows the entries, as it was.
    outer.insert(outer.end(), layer.bytes.begin() + static_cast<std::ptrdiff_t>(layer.innerOffset), layer.bytes.end());
    return true;
}

std::string CheckMesen(const ContainerLayer& layer, const Bytes& built, const InnerBytes& within)
{
    const std::size_t h = layer.mesenHeader;
    const bool compressed = layer.compressed;
    if (built.size() < h + 1 ||
        !std::equal(layer.bytes.begin(), layer.bytes.begin() + static_cast<std::ptrdiff_t>(h), built.begin()))
        return "its Mesen header changed";
    if (built[h] != (compressed ? 1 : 0))
        return "its Mesen flag changed";
    if (!compressed) {
        const std::size_t size = built.size() - (h + 1);
        if (size != within.Size() || !within.Same(0, built.data() + h + 1, size))
            return "it opens to other bytes than the edit made";
        return {};
    }
    const std::size_t tail = layer.bytes.size() - layer.innerOffset;
    if (built.size() < h + 9 + tail)
        return "its Mesen header is cut short";
    if (!std::equal(layer.bytes.end() - static_cast<std::ptrdiff_t>(tail), layer.bytes.end(),
                    built.end() - static_cast<std::ptrdiff_t>(tail)))
        return "what follows its entries changed";
    const std::size_t size = within.Size(), data = built.size() - tail - (h + 9);
    if (U32(built.data() + h + 1) != size || U32(built.data() + h + 5) != data)
        return "its Mesen sizes do not match its entries";
    if (std::string over = OverMesensLimit(size, data); !over.empty())
        return "Mesen would not load it: " + over;
    return InflatesTo(built.data() + h + 9, data, false, within, 0, size);
}

}  // namespace

// Its data may take another length when compressed again: where it ends moves.
const LayerFormat kMesenLayer{"Mesen 2 state", Wrap::Compresses, BuildMesen, CheckMesen};

std::optional<OpenedContainer> OpenMesenState(const Bytes& file, std::string& error)
{
    if (!StartsWith(file, "MSS"))
        return std::nullopt;
    auto need = [&](std::uint64_t at, std::uint64_t count) {
        if (Within(at, count, file.size()))
            return true;
        error = "its Mesen header is cut short";
        return false;
    };
    if (!need(0, 15))
        return std::nullopt;
    const std::uint32_t format = U32(file.data() + 7);
    if (format < 3) {
        error = "its format version is " + std::to_string(format) + "; Pomander reads Mesen 2's from 3 on";
        return std::nullopt;
    }
    // Format 3 has a 40-character hash after its format version, before the console type.
    std::uint64_t at = 15 + (format <= 3 ? kHashLength : 0);
    // The last frame: size, width, height, scale, then a zlib stream of its length.
    if (!need(at, 20))
        return std::nullopt;
    const std::uint64_t frame = U32(file.data() + at + 16);
    if (!need(at + 20, frame))
        return std::nullopt;
    at += 20 + frame;
    if (!need(at, 4))
        return std::nullopt;
    const std::uint64_t nameLength = U32(file.data() + at);
    if (!need(at + 4, nameLength) || !need(at + 4 + nameLength, 9))
        return std::nullopt;
    OpenedContainer c;
    c.romName.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     file.begin() + static_cast<std::ptrdiff_t>(at + 4 + nameLength));
    at += 4 + nameLength;
    // Compressed: its size, the packed size, the zlib stream. Not: the entries
    // themselves, to the end of the file, as Mesen reads them.
    const bool compressed = file[static_cast<std::size_t>(at)] == 1;
    Bytes entries;
    std::uint64_t data = at + 1, end = file.size();
    if (compressed) {
        const std::uint32_t size = U32(file.data() + at + 1), packed = U32(file.data() + at + 5);
        if (std::string over = OverMesensLimit(size, packed); !over.empty()) {
            error = std::move(over);
            return std::nullopt;
        }
        data = at + 9;
        if (!need(data, packed))
            return std::nullopt;
        auto inflated = Inflate(file.data() + data, packed, size, error);
        if (!inflated)
            return std::nullopt;
        entries = std::move(*inflated);
        end = data + packed;
    } else {
        entries.assign(file.begin() + static_cast<std::ptrdiff_t>(data), file.end());
    }
    // Entries: a 0-terminated key, a u32 length, the value.
    std::uint64_t e = 0;
    bool found = false;
    std::size_t ram = 0;
    while (e < entries.size()) {
        const auto end = std::find(entries.begin() + static_cast<std::ptrdiff_t>(e), entries.end(), 0);
        const std::uint64_t value = static_cast<std::uint64_t>(end - entries.begin()) + 5;
        if (end == entries.end() || value > entries.size()) {
            error = "its entries are cut short";
            return std::nullopt;
        }
        const std::string key(entries.begin() + static_cast<std::ptrdiff_t>(e), end);
        const std::uint64_t length = U32(entries.data() + value - 4);
        if (!Within(value, length, entries.size())) {
            error = "its entry " + key + " runs past its end";
            return std::nullopt;
        }
        if (key == "memoryManager.workRam") {
            if (length != kWorkRamSize) {
                error = "its work RAM is " + std::to_string(length) + " bytes, not " + std::to_string(kWorkRamSize);
                return std::nullopt;
            }
            ram = static_cast<std::size_t>(value);
            found = true;
            break;
        }
        e = value + length;
    }
    if (!found) {
        error = "it has no entry memoryManager.workRam";
        return std::nullopt;
    }
    // Its own bytes are kept, not a copy of the whole file: the header before
    // the flag byte, and whatever follows the entries (from `innerOffset` on).
    Bytes own(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
    own.insert(own.end(), file.begin() + static_cast<std::ptrdiff_t>(end), file.end());
    ContainerLayer layer{&kMesenLayer, std::move(own), static_cast<std::size_t>(at)};
    layer.mesenHeader = static_cast<std::size_t>(at);
    layer.compressed = compressed;
    c.layers.push_back(std::move(layer));
    c.inner = std::move(entries);
    c.imageBase = ram + kImageInWorkRam;
    c.description = "Mesen 2 state, format " + std::to_string(format) + (compressed ? "" : ", uncompressed");
    return c;
}

}  // namespace containers
