#pragma once
// The files that hold a save inside a container of their own: Snes9x states
// (gzip or plain), RetroArch states (RZIP or plain RASTATE, around the
// Snes9x core's stream, or that stream bare), Mesen 2 states (a zlib stream
// of named entries), and battery saves in the wrappers players carry (a
// flash cart's 32 KiB, a copier's 512-byte header, a 3DS Virtual Console
// .ves, RZIP). Each is recognised by its content, opened into memory down to
// the work RAM (or the bare 8 KiB battery save), and built again around the
// edited bytes in the format it came in. No layer changes size in an edit,
// so only the compressing layers (and the .ves checksum) are made anew.
//
// Each format is a file of formats/ and a row in the list of them
// (Containers.cpp): it opens its files, and builds and checks its layer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/Layout.h"


struct LayerFormat;  // a kind of layer: formats/ContainerFormat.h

struct ContainerLayer {
    const LayerFormat* format;        // what kind of layer it is, and how it is built again
    std::vector<std::uint8_t> bytes;  // this layer as the file holds it (RASTATE: less the core's data)
    std::size_t innerOffset = 0;  // where the next layer's bytes lie in these (uncompressed layers); Mesen: where what follows its data begins
    std::size_t innerSize = 0;    // the next layer's size (uncompressed layers)
    std::uint32_t chunkSize = 0;  // RZIP
    std::size_t mesenHeader = 0;  // Mesen: the bytes before the flag byte
    bool compressed = false;      // Mesen: whether its entries are compressed
};

struct SaveFormatRow;  // its row of the list of formats: formats/SaveFormats.h

struct OpenedContainer {
    const SaveFormatRow* row = nullptr;  // the format that opened it
    std::string description;  // "Snes9x state, version 12, gzip"
    std::string romName;      // where the format names it
    bool battery = false;     // `inner` is a bare 8 KiB battery save; otherwise a state's stream
    std::size_t imageBase = 0;  // for a state: the game-state image's first byte in `inner`
    std::vector<ContainerLayer> layers;  // outermost first
    std::vector<std::uint8_t> inner;     // what the party is read from and written to
};

// Recognises a file by its content. Nothing for a file that is no container
// (a ZSNES state, a bare battery save, or of no known kind); a container that
// cannot be opened gives `error` ("its gzip data is damaged: …") and nothing.
std::optional<OpenedContainer> OpenContainer(const std::vector<std::uint8_t>& file, std::string& error);

// The most any layer of a container may hold, compressed or not: every
// emulator's state is well under 2 MiB, and a file or a header that claims
// more is not believed.
inline constexpr std::size_t kLargestLayer = 32u << 20;

// The whole file again, around `container.inner` as it is now; nothing, with
// `error`, when zlib fails to make a layer.
std::optional<std::vector<std::uint8_t>> BuildContainer(const OpenedContainer& container, std::string& error);

// Whether `built`, the file built again around `edited.inner`, opens to
// exactly those bytes, in the same format, with every byte of every layer
// outside the inner bytes as `edited`'s layers hold it. Empty when it does;
// otherwise what differs.
std::string CheckBuiltContainer(const OpenedContainer& edited, const std::vector<std::uint8_t>& built);
