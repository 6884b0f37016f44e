#pragma once
// Where a party lives in a file: the game-state image at one base, in a ZSNES
// state or in the copy of a battery-save slot that the game shows. While an
// edit is taken to its home, the party's writers hand each field's bytes to
// the sink that home sets (formats/): a state's patched in place one by one,
// a slot's staged and committed copy by copy, sealed.

#include <cstdint>

#include "game/Layout.h"
#include "io/IoResult.h"
#include "io/SaveStream.h"

// What takes the writers' bytes for the length of one edit: `imageOffset`
// from the image's start, in the stream the party lives in.
class ImageSink {
public:
    virtual ~ImageSink() = default;
    [[nodiscard]] virtual IoResult Put(SaveStream stream, long imageOffset, const std::uint8_t* bytes, int count) = 0;
};

struct PartyPlace {
    long imageBase = kStateImageBase;
    bool sealed = false;        // a battery-save slot: written only through a sink, which seals it
    ImageSink* sink = nullptr;  // where set, takes every write (SinkScope sets it)

    constexpr long Offset(Field field, int member = 0, int slot = 0) const
    {
        return imageBase + ImageOffset(field, member, slot);
    }
};

inline constexpr PartyPlace kStatePlace{};

// Hands a place's writes to `sink` while it lives.
class SinkScope {
public:
    SinkScope(PartyPlace& place, ImageSink& sink) : place_(place) { place_.sink = &sink; }
    ~SinkScope() { place_.sink = nullptr; }
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

private:
    PartyPlace& place_;
};
