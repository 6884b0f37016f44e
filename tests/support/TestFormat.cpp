// A format of the tests' own, added the way a new format is: a file of its
// own (this one) and a row of the list of formats. It is a 16-byte header
// ("PMTEST16" and eight bytes of its own) before a bare battery save, built
// again with its header as it was. The suites that take EverySample() check
// it with the program's formats, and were not edited for it.

#include <cstring>

#include "BatteryFixture.h"
#include "ContainerFixture.h"
#include "formats/BatterySave.h"
#include "formats/ContainerFormat.h"
#include "formats/Containers.h"
#include "formats/SaveFormats.h"

namespace {

using containers::Bytes;

constexpr char kMagic[] = "PMTEST16";
constexpr std::size_t kTestHeaderSize = 16;

bool BuildHeader(const ContainerLayer& layer, const containers::Pieces& inner, Bytes& outer, std::string& error)
{
    if (inner.size != kBatterySaveSize || layer.bytes.size() != kTestHeaderSize + kBatterySaveSize) {
        error = "a test header holds one battery save";
        return false;
    }
    outer.assign(layer.bytes.begin(), layer.bytes.begin() + kTestHeaderSize);
    inner.AppendTo(outer);
    return true;
}

const LayerFormat kHeaderLayer{"16-byte test header", Wrap::Over, BuildHeader, nullptr};

std::optional<OpenedContainer> OpenTestHeader(const Bytes& file, std::string&)
{
    if (file.size() != kTestHeaderSize + kBatterySaveSize || std::memcmp(file.data(), kMagic, 8) != 0)
        return std::nullopt;
    OpenedContainer c;
    c.battery = true;
    c.description = "battery save behind a 16-byte test header";
    c.layers.push_back({&kHeaderLayer, file, kTestHeaderSize, kBatterySaveSize});
    c.inner.assign(file.begin() + static_cast<std::ptrdiff_t>(kTestHeaderSize), file.end());
    return c;
}

// No patterns: the chooser is the program's, as the user sees it.
const SaveFormatRow kTestHeaderRow{"test header", "", true, "", OpenTestHeader, WayHome::WholeFile};

}  // namespace

std::vector<Sample> TestFormatSamples()
{
    static const bool added = (AddSaveFormat(kTestHeaderRow), true);
    (void)added;
    ByteVector file(kMagic, kMagic + 8);
    for (std::uint8_t b = 0xF1; file.size() < kTestHeaderSize; b -= 7)
        file.push_back(b);  // eight bytes of its own, each unlike its neighbours
    const ByteVector save = BatteryFixture().bytes;
    file.insert(file.end(), save.begin(), save.end());
    const auto slice = [](const ByteVector& b) { return ByteVector(b.begin() + kTestHeaderSize, b.end()); };
    return {{"a test header", "EarthBound.t16", file, slice, -1, "battery save behind a 16-byte test header",
             &FormatRow("test header"), false, {{0, static_cast<long>(kTestHeaderSize)}}}};
}
