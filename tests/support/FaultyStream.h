#pragma once
// A stdio stream over bytes in memory whose seeks or writes can be made to
// fail on demand, for showing that every failure reaches the caller.

#include <cstdint>
#include <cstdio>
#include <vector>

class FaultyStream {
public:
    // With `buffered` false every byte goes straight to the write callback, so a
    // failing write shows at the byte write; buffered, it shows at the next flush.
    explicit FaultyStream(std::vector<std::uint8_t> bytes, bool buffered = true);
    ~FaultyStream();
    FaultyStream(const FaultyStream&) = delete;
    FaultyStream& operator=(const FaultyStream&) = delete;

    std::FILE* stream() const { return stream_; }
    // Hands the stream to a new owner, who closes it; the bytes stay readable here.
    std::FILE* release();

    std::vector<std::uint8_t> bytes;
    bool failSeeks = false;
    bool failWrites = false;
    bool failReads = false;
    bool failClose = false;
    // Fail only the n-th call from now (1 for the next); 0 fails none.
    int failSeekNumber = 0;
    int failWriteNumber = 0;
    int seekCalls = 0;
    int writeCalls = 0;
    bool injected = false;  // whether a failure has been given

private:
    std::FILE* stream_ = nullptr;
    long position_ = 0;
    bool released_ = false;

    friend struct FaultyStreamCallbacks;
};
