// Runs a fuzzer's corpus through its target once, file by file, where
// libFuzzer is not at hand (the Windows build, under wine): a fault aborts
// the program, naming the file. Exits 77 (skipped) when there is no corpus.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS [MOST]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    const std::size_t most = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 400;
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus, error)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    if (files.empty()) {
        std::printf("no corpus in %s: run the fuzzers first (./dev fuzz)\n", corpus.string().c_str());
        return 77;
    }
    std::sort(files.begin(), files.end());
    // Spread over the whole corpus, not only its first names.
    const std::size_t step = std::max<std::size_t>(1, files.size() / most);
    std::size_t run = 0;
    for (std::size_t i = 0; i < files.size() && run < most; i += step, ++run) {
        std::ifstream in(files[i], std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "%s\n", files[i].filename().string().c_str());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu passed, 0 failed\n", run);
    return 0;
}
