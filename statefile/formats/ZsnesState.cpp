#include "formats/ZsnesState.h"

#include <cstring>

#include "io/Platform.h"

namespace {

// Takes each field's bytes into the file at once: a field whose bytes the
// file holds already is not written, and the guard is asked before and
// after every write.
class InPlace : public ImageSink {
public:
    InPlace(long imageBase, FileGuard* guard) : imageBase_(imageBase), guard_(guard) {}

    IoResult Put(SaveStream stream, long imageOffset, const std::uint8_t* bytes, int count) override
    {
        if (guard_) {
            if (const IoResult same = guard_->Check(stream.File()); !same)
                return same;
        }
        const long offset = imageBase_ + imageOffset;
        // Bytes the file holds already are left alone: an edit that changes
        // nothing touches nothing.
        std::uint8_t held[kStoredGoodsCount];
        if (count <= kStoredGoodsCount && stream.Read(offset, held, static_cast<std::size_t>(count)) &&
            std::memcmp(held, bytes, static_cast<std::size_t>(count)) == 0)
            return {};
        if (written_ == 0 && guard_) {
            // Before the first byte: the file as it was read, and its backup.
            if (IoResult same = guard_->CheckUnchanged(stream.File()); !same)
                return same;
            if (IoResult first = guard_->BeforeWrite(); !first)
                return first;
        }
        ++written_;
        IoResult written = stream.Write(offset, bytes, static_cast<std::size_t>(count));
        if (guard_) {
            guard_->Expect(offset, bytes, static_cast<std::size_t>(count));
            if (IoResult same = written ? guard_->Check(stream.File()) : IoResult{}; !same)
                return same;  // another program changed the file meanwhile: the write may be in its file
        }
        return written;
    }

    int Written() const { return written_; }

private:
    long imageBase_;
    FileGuard* guard_;
    int written_ = 0;
};

}  // namespace

bool IsZsnesSignature(const std::uint8_t* head, std::size_t size)
{
    return size >= kZsnesSignatureLength && std::memcmp(head, kZsnesSignature, kZsnesSignatureLength) == 0;
}

IoResult PatchStateInPlace(std::FILE* stream, PartyData& party, FileGuard* guard,
                           const std::function<IoResult()>& writes, bool* changed)
{
    InPlace sink(party.place.imageBase, guard);
    IoResult done;
    {
        const SinkScope scope(party.place, sink);
        done = writes();
    }
    if (changed)
        *changed = sink.Written() > 0;
    if (!done) {
        if (sink.Written() > 0)
            done.landed = "The fields before it are in the file.";
        return done;
    }
    if (sink.Written() == 0)
        return {};  // every byte was there already: no write, no sync
    if (IoResult synced = SyncFile(stream); !synced) {
        synced.landed = "The edit is in the file, but it may not be on the disk.";
        return synced;
    }
    return guard ? guard->AfterWrite(stream) : IoResult{};
}
