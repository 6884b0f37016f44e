// A small libretro frontend for the tests: loads a core, runs a cartridge the
// tests write, and serializes or unserializes its state, so that the states
// Pomander edits are made, and loaded back, by the real core.
//
//   libretro_host CORE ROM make STATE WRAM   load, put WRAM into the work RAM,
//                                            run 30 frames, write the state
//   libretro_host CORE ROM load STATE WRAM   load, unserialize the state, write
//                                            the core's work RAM to WRAM
//
// Exits 0 on success, 1 with a message on anything the core refuses.

#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The parts of libretro.h that this frontend needs, as the API gives them.
struct GameInfo {
    const char* path;
    const void* data;
    std::size_t size;
    const char* meta;
};
constexpr unsigned kSystemRam = 2;               // RETRO_MEMORY_SYSTEM_RAM
constexpr unsigned kGetSystemDirectory = 9;      // RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY
constexpr unsigned kSetPixelFormat = 10;         // RETRO_ENVIRONMENT_SET_PIXEL_FORMAT
constexpr unsigned kGetSaveDirectory = 31;       // RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY
constexpr unsigned kGetLogInterface = 27;        // RETRO_ENVIRONMENT_GET_LOG_INTERFACE
constexpr unsigned kGetVariable = 15;            // RETRO_ENVIRONMENT_GET_VARIABLE

using LogPrintf = void (*)(int level, const char* format, ...);
struct LogCallback {
    LogPrintf log;
};

void Quiet(int, const char*, ...) {}

const char* folder = ".";

bool Environment(unsigned command, void* data)
{
    switch (command) {
    case kGetSystemDirectory:
    case kGetSaveDirectory: *static_cast<const char**>(data) = folder; return true;
    case kSetPixelFormat: return true;
    case kGetLogInterface: static_cast<LogCallback*>(data)->log = Quiet; return true;
    case kGetVariable: return false;
    default: return false;
    }
}
void Video(const void*, unsigned, unsigned, std::size_t) {}
void Sample(std::int16_t, std::int16_t) {}
std::size_t Samples(const std::int16_t*, std::size_t frames)
{
    return frames;
}
void Poll() {}
std::int16_t Input(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

std::vector<std::uint8_t> Read(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Write(const char* path, const void* bytes, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return bool(out);
}

int Fail(const char* what)
{
    std::fprintf(stderr, "libretro_host: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
        return Fail("usage: libretro_host CORE ROM make|load STATE WRAM");
    void* core = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!core)
        return Fail(dlerror());
    auto symbol = [core](const char* name) { return dlsym(core, name); };
    reinterpret_cast<void (*)(bool (*)(unsigned, void*))>(symbol("retro_set_environment"))(Environment);
    reinterpret_cast<void (*)(void (*)(const void*, unsigned, unsigned, std::size_t))>(symbol("retro_set_video_refresh"))(Video);
    reinterpret_cast<void (*)(void (*)(std::int16_t, std::int16_t))>(symbol("retro_set_audio_sample"))(Sample);
    reinterpret_cast<void (*)(std::size_t (*)(const std::int16_t*, std::size_t))>(symbol("retro_set_audio_sample_batch"))(Samples);
    reinterpret_cast<void (*)(void (*)())>(symbol("retro_set_input_poll"))(Poll);
    reinterpret_cast<void (*)(std::int16_t (*)(unsigned, unsigned, unsigned, unsigned))>(symbol("retro_set_input_state"))(Input);
    reinterpret_cast<void (*)()>(symbol("retro_init"))();

    const std::vector<std::uint8_t> rom = Read(argv[2]);
    const GameInfo game{argv[2], rom.data(), rom.size(), nullptr};
    if (!reinterpret_cast<bool (*)(const GameInfo*)>(symbol("retro_load_game"))(&game))
        return Fail("the core did not load the cartridge");
    auto run = reinterpret_cast<void (*)()>(symbol("retro_run"));
    auto ram = static_cast<std::uint8_t*>(reinterpret_cast<void* (*)(unsigned)>(symbol("retro_get_memory_data"))(kSystemRam));
    const std::size_t ramSize = reinterpret_cast<std::size_t (*)(unsigned)>(symbol("retro_get_memory_size"))(kSystemRam);
    if (!ram || ramSize != 131072)
        return Fail("the core gives no 128 KiB of work RAM");
    run();  // the cartridge's reset code has run

    const std::string mode = argv[3];
    if (mode == "make") {
        const std::vector<std::uint8_t> wram = Read(argv[5]);
        if (wram.size() != ramSize)
            return Fail("WRAM is not 128 KiB");
        for (int frame = 0; frame < 30; ++frame) {
            std::memcpy(ram, wram.data(), ramSize);  // the cartridge's loop touches no RAM
            run();
        }
        std::memcpy(ram, wram.data(), ramSize);
        const std::size_t size = reinterpret_cast<std::size_t (*)()>(symbol("retro_serialize_size"))();
        std::vector<std::uint8_t> state(size);
        if (!reinterpret_cast<bool (*)(void*, std::size_t)>(symbol("retro_serialize"))(state.data(), size))
            return Fail("the core did not serialize");
        return Write(argv[4], state.data(), state.size()) ? 0 : Fail("the state could not be written");
    }
    if (mode == "load") {
        const std::vector<std::uint8_t> state = Read(argv[4]);
        if (!reinterpret_cast<bool (*)(const void*, std::size_t)>(symbol("retro_unserialize"))(state.data(), state.size()))
            return Fail("the core refused the state");
        return Write(argv[5], ram, ramSize) ? 0 : Fail("the work RAM could not be written");
    }
    return Fail("the mode is make or load");
}
