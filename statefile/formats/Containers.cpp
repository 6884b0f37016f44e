#include "formats/Containers.h"

#include <algorithm>
#include <deque>

#include "formats/ContainerFormat.h"
#include "formats/SaveFormats.h"

using namespace containers;

namespace {

// What the layers from `k` inwards hold once built around the inner bytes,
// without building it: its size, and whether given bytes are those at a
// place of it. Only for layers that compress nothing (a compressing layer is
// always outermost).
class ExpectedBytes : public InnerBytes {
public:
    ExpectedBytes(const OpenedContainer& c, std::size_t k) : c_(c), k_(k) {}

    std::size_t Size() const override { return SizeFrom(k_); }
    bool Same(std::size_t pos, const std::uint8_t* got, std::size_t n) const override
    {
        return SameFrom(k_, pos, got, n);
    }

private:
    std::size_t SizeFrom(std::size_t k) const
    {
        if (k == c_.layers.size())
            return c_.inner.size();
        const ContainerLayer& layer = c_.layers[k];
        switch (layer.format->wrap) {
        case Wrap::Through: return SizeFrom(k + 1);
        case Wrap::Around: return layer.bytes.size() + SizeFrom(k + 1);
        case Wrap::Over:
        case Wrap::Compresses: break;
        }
        return layer.bytes.size();
    }

    bool SameFrom(std::size_t k, std::size_t pos, const std::uint8_t* got, std::size_t n) const
    {
        if (k == c_.layers.size())
            return Within(pos, n, c_.inner.size()) &&
                   std::equal(got, got + n, c_.inner.begin() + static_cast<std::ptrdiff_t>(pos));
        const ContainerLayer& layer = c_.layers[k];
        if (layer.format->wrap == Wrap::Through)
            return SameFrom(k + 1, pos, got, n);
        const std::size_t innerSize = SizeFrom(k + 1), off = layer.innerOffset;
        // Where the kept bytes after the inner ones begin in `layer.bytes`.
        const std::size_t tailFrom = layer.format->wrap == Wrap::Around ? off : off + innerSize;
        while (n > 0) {
            std::size_t take;
            bool same;
            if (pos < off) {
                take = std::min(n, off - pos);
                same = SameAsKept(layer, pos, got, take);
            } else if (pos < off + innerSize) {
                take = std::min(n, off + innerSize - pos);
                same = SameFrom(k + 1, pos - off, got, take);
            } else {
                take = n;
                same = SameAsKept(layer, tailFrom + (pos - off - innerSize), got, take);
            }
            if (!same)
                return false;
            pos += take;
            got += take;
            n -= take;
        }
        return true;
    }

    static bool SameAsKept(const ContainerLayer& layer, std::size_t at, const std::uint8_t* got, std::size_t n)
    {
        if (!Within(at, n, layer.bytes.size()))
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            // Bytes the layer makes anew (a checksum) are checked once the whole file is known.
            const bool remade = at + i >= layer.format->remadeFrom && at + i < layer.format->remadeTo;
            if (!remade && got[i] != layer.bytes[at + i])
                return false;
        }
        return true;
    }

    const OpenedContainer& c_;
    std::size_t k_;
};

}  // namespace

std::optional<OpenedContainer> OpenContainer(const Bytes& file, std::string& error)
{
    error.clear();
    if (file.size() > kLargestLayer) {
        error = "it is larger than the " + std::to_string(kLargestLayer >> 20) + " MiB any save may be";
        return std::nullopt;
    }
    // Every format a file is tried against, in the list's order; each knows
    // its own files by their content.
    for (const SaveFormatRow& row : SaveFormats()) {
        if (!row.open)
            continue;
        if (auto opened = row.open(file, error)) {
            opened->row = &row;
            return opened;
        }
        if (!error.empty())
            return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// What the layers from `k` inwards hold once built, as pieces of the inner
// bytes and of the layers' own bytes, without building them: no copy of the
// inner bytes is made on the way to the outermost layer. A layer that makes
// bytes of its own anew (it compresses, or has a checksum) is built, into
// `made`.
bool PiecesFrom(const OpenedContainer& c, std::size_t k, std::deque<Bytes>& made, Pieces& out, std::string& error)
{
    if (k == c.layers.size()) {
        out.Add(c.inner.data(), c.inner.size());
        return true;
    }
    const ContainerLayer& layer = c.layers[k];
    const LayerFormat& format = *layer.format;
    Pieces within;
    if (!PiecesFrom(c, k + 1, made, within, error))
        return false;
    const bool remakes = format.wrap == Wrap::Compresses || format.remadeTo > format.remadeFrom || format.checkWhole;
    if (remakes) {
        made.emplace_back();
        if (!format.build(layer, within, made.back(), error))
            return false;
        out.Add(made.back().data(), made.back().size());
        return true;
    }
    switch (format.wrap) {
    case Wrap::Through: out.Add(within); return true;
    case Wrap::Around:
    case Wrap::Over: {
        if (within.size != layer.innerSize || layer.innerOffset > layer.bytes.size() ||
            (format.wrap == Wrap::Over && !Within(layer.innerOffset, within.size, layer.bytes.size()))) {
            error = std::string("its inner bytes no longer fit the ") + format.name + " around them";
            return false;
        }
        const std::size_t tail = format.wrap == Wrap::Around ? layer.innerOffset : layer.innerOffset + within.size;
        out.Add(layer.bytes.data(), layer.innerOffset);
        out.Add(within);
        out.Add(layer.bytes.data() + tail, layer.bytes.size() - tail);
        return true;
    }
    case Wrap::Compresses: break;
    }
    return false;
}

}  // namespace

std::optional<Bytes> BuildContainer(const OpenedContainer& c, std::string& error)
{
    // The outermost layer is built, around the layers within in pieces.
    if (c.layers.empty()) {
        error = "it has no layers";
        return std::nullopt;
    }
    std::deque<Bytes> made;
    Pieces within;
    if (!PiecesFrom(c, 1, made, within, error))
        return std::nullopt;
    Bytes built;
    if (!c.layers.front().format->build(c.layers.front(), within, built, error))
        return std::nullopt;
    return std::optional<Bytes>(std::move(built));
}

std::string CheckBuiltContainer(const OpenedContainer& edited, const Bytes& built)
{
    // The file built is opened again layer by layer, a piece at a time, and
    // every byte compared with what the layers as opened, around the edited
    // inner bytes, must give: the uncompressed bytes of each layer as they
    // were, the compressed ones inflated.
    if (edited.layers.empty())
        return "it has no layers";
    const ContainerLayer& outer = edited.layers.front();
    if (outer.format->wrap == Wrap::Compresses)
        return outer.format->check(outer, built, ExpectedBytes(edited, 1));
    const ExpectedBytes whole(edited, 0);
    if (built.size() != whole.Size() || !whole.Same(0, built.data(), built.size()))
        return "it is not the file it was with the edit made";
    for (const ContainerLayer& layer : edited.layers) {
        if (layer.format->checkWhole) {
            if (std::string error = layer.format->checkWhole(built); !error.empty())
                return error;
        }
    }
    return {};
}
