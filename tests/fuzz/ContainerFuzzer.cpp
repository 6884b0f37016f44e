// libFuzzer target: any bytes as a file of every container format. The first
// byte chooses how the rest is wrapped before the reader sees it (as it is,
// in gzip, in RZIP, or as the entries of a Mesen 2 state), so that the inner
// readers are reached and not only the outer magic.
//
// Whatever opens must build again into a file that opens to the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "formats/Containers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void PutU32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes Zlib(const Bytes& data, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes Wrap(int how, const Bytes& payload)
{
    Bytes out;
    switch (how) {
    case 1: return Zlib(payload, 15 + 16);
    case 2: {
        const char header[] = "#RZIPv\x01#";
        out.assign(header, header + 8);
        const std::uint32_t chunk = 1024;
        PutU32(out, chunk);
        PutU32(out, static_cast<std::uint32_t>(payload.size()));
        PutU32(out, 0);
        for (std::size_t at = 0; at < payload.size(); at += chunk) {
            const Bytes piece(payload.begin() + static_cast<long>(at),
                              payload.begin() + static_cast<long>(std::min<std::size_t>(at + chunk, payload.size())));
            const Bytes packed = Zlib(piece, 15);
            PutU32(out, static_cast<std::uint32_t>(packed.size()));
            out.insert(out.end(), packed.begin(), packed.end());
        }
        return out;
    }
    case 3: {
        out = {'M', 'S', 'S'};
        PutU32(out, 0x020000);
        PutU32(out, 4);
        PutU32(out, 1);
        for (int i = 0; i < 5; ++i)
            PutU32(out, 0);  // an empty frame
        PutU32(out, 0);      // no ROM name
        const Bytes packed = Zlib(payload, 15);
        out.push_back(1);
        PutU32(out, static_cast<std::uint32_t>(payload.size()));
        PutU32(out, static_cast<std::uint32_t>(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
        return out;
    }
    default: return payload;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Bytes file = Wrap(data[0] % 4, Bytes(data + 1, data + size));
    std::string error;
    const auto opened = OpenContainer(file, error);
    if (!opened)
        return 0;
    if (!opened->battery && opened->imageBase + 1000 > opened->inner.size())
        Fault("a state's image lies outside its bytes");
    if (opened->battery && opened->inner.size() != 8192)
        Fault("a battery save is not 8 KiB");
    const auto made = BuildContainer(*opened, error);
    if (!made)
        Fault("a file that opens cannot be built again");
    const Bytes& built = *made;
    if (!CheckBuiltContainer(*opened, built).empty())
        Fault("a file built again is not what was meant");
    const auto again = OpenContainer(built, error);
    if (!again)
        Fault("a file built again does not open");
    if (again->inner != opened->inner || again->description != opened->description || again->imageBase != opened->imageBase)
        Fault("a file built again opens to other bytes");
    return 0;
}
