// SPDX-License-Identifier: MIT
// Files: buffered reads over the system's file (file_system*.cpp).
#include "file_source.h"
#include "net_source.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace qvr::sys {
namespace {

// Reads as much of [offset, offset + n) as the file gives.
size_t FileReadDirect(FileSource& f, uint64_t offset, uint8_t* dst, size_t n) {
    size_t done = 0;
    while (done < n) {
        // One call may give fewer bytes than asked, so the loop goes on until n bytes are in, the
        // file ends or a read fails. What arrived before a failure still counts in the result.
        const int64_t r = FileSystemReadAt(f.handle, dst + done, n - done, offset + done);
        if (r < 0) f.read_failed = true;
        if (r <= 0) break;  // a file that shrank ends here
        done += static_cast<size_t>(r);
    }
    return done;
}

constexpr uint64_t kStreamKeepBehind = 4096;

std::atomic<bool> interrupt_waits{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");

// Takes the result that stopped a pipe: 0 at its end, negative on an error or an interrupt, which
// sets read_failed as well. The size turns from unknown into the exact end of what was read, so
// later reads at or past it return at once.
void FileStreamEnded(FileSource& f, int64_t r) {
    if (r == kFileReadInterrupted) f.interrupted = true;
    if (r < 0) f.read_failed = true;
    f.at_end = true;
    f.size = f.buffer_offset + f.buffer_bytes;
}

// Makes the buffer of a pipe hold [at, need_end), as far as the pipe gives
// it and the buffer has room. Held bytes go only to make room, and a few
// KiB before `at` stay even then: readers look back a little.
void FileStreamFill(FileSource& f, uint64_t at, uint64_t need_end) {
    const uint64_t held_end = f.buffer_offset + f.buffer_bytes;
    // A pipe cannot go back, so a start behind the buffer is left for the caller to find missing.
    if (at < f.buffer_offset || need_end <= held_end || f.at_end) return;
    if (need_end - f.buffer_offset > f.capacity) {
        // With 262144 bytes held from offset 0, a request for 200000 to 300000 does not fit.
        // Keeping 4096 bytes behind gives from = 195904, and the 66240 bytes from there on move to
        // the front. The min stops `from` falling below the buffer's start.
        uint64_t from = at - std::min<uint64_t>(at - f.buffer_offset, kStreamKeepBehind);
        if (need_end - from > f.capacity) from = at;
        if (from < held_end) {
            const size_t keep = size_t(held_end - from);
            std::memmove(f.buffer.get(), f.buffer.get() + (from - f.buffer_offset), keep);
            f.buffer_offset = from;
            f.buffer_bytes = keep;
        } else {  // nothing held is wanted: pass over what lies before `from`
            // The end of the buffer is also the pipe's position, and this keeps it so while
            // skipping: the buffer serves as scratch space and only its offset advances. If the
            // pipe ends within the gap, the size recorded is still right.
            f.buffer_offset = held_end;
            f.buffer_bytes = 0;
            while (f.buffer_offset < from) {
                const uint64_t gap = from - f.buffer_offset;
                const int64_t r =
                    FileSystemReadNext(f.handle, f.buffer.get(), gap < f.capacity ? size_t(gap) : f.capacity);
                if (r <= 0) return FileStreamEnded(f, r);
                f.buffer_offset += uint64_t(r);
            }
        }
    }
    // Capping the goal at the buffer's room means each read below has at least one byte free; a
    // read of zero bytes would look like the end of the pipe.
    if (need_end - f.buffer_offset > f.capacity) need_end = f.buffer_offset + f.capacity;
    while (f.buffer_offset + f.buffer_bytes < need_end) {
        const int64_t r = FileSystemReadNext(f.handle, f.buffer.get() + f.buffer_bytes, f.capacity - f.buffer_bytes);
        if (r <= 0) return FileStreamEnded(f, r);
        f.buffer_bytes += size_t(r);
    }
}

// Replaces the whole buffer with up to 64 KiB from offset. At or past the end it stays empty,
// which callers take as nothing to read.
void FileFill(FileSource& f, uint64_t offset) {
    f.buffer_offset = offset;
    f.buffer_bytes = 0;
    if (offset >= f.size) return;
    uint64_t left = f.size - offset;
    size_t want = left < kFileBufferBytes ? static_cast<size_t>(left) : kFileBufferBytes;
    f.buffer_bytes = FileReadDirect(f, offset, f.buffer.get(), want);
}

}  // namespace

void FileInterrupt(bool on) { interrupt_waits.store(on); }

bool FileInterrupted() { return interrupt_waits.load(); }

bool FileOpen(FileSource& f, const char* name, const char** error) {
    FileClose(f);
    if (!name || !*name) {
        *error = "no file name";
        return false;
    }
    FileSystemFacts facts;
    // A URL reads as a pipe does.
    const intptr_t handle = NetIsUrl(name) ? NetOpen(name, &facts, error) : FileSystemOpen(name, &facts, error);
    if (handle == -1) return false;
    const bool stream = facts.stream;
    const size_t capacity = stream ? kStreamBufferBytes : kFileBufferBytes;
    // FileClose keeps the buffer, so a source opened again for the same kind of input reuses it. A
    // failed allocation leaves capacity at 0, which makes the next open try again.
    if (f.capacity != capacity) {
        f.buffer.reset(new (std::nothrow) uint8_t[capacity]);
        f.capacity = f.buffer ? capacity : 0;
    }
    if (!f.buffer) {
        // The handle is not yet stored in f, so FileClose would not find it.
        FileSystemClose(handle);
        *error = "out of memory";
        return false;
    }
    f.handle = handle;
    f.stream = stream;
    f.at_end = false;
    f.identity[0] = facts.identity[0];
    f.identity[1] = facts.identity[1];
    f.size = stream ? kStreamSizeUnknown : facts.size;
    f.buffer_offset = 0;
    f.buffer_bytes = 0;
    f.read_failed = f.interrupted = false;
    return true;
}

FileSource::~FileSource() { FileClose(*this); }

void FileClose(FileSource& f) {
    if (f.handle != -1) FileSystemClose(f.handle);
    f.handle = -1;
    f.size = 0;
    f.stream = f.at_end = false;
    f.identity[0] = f.identity[1] = 0;
    f.buffer_offset = 0;
    f.buffer_bytes = 0;
    f.read_failed = f.interrupted = false;
}

size_t FileReadAt(FileSource& f, uint64_t offset, void* dst, size_t n) {
    if (f.handle == -1 || offset >= f.size) return 0;
    // Comparing with the remainder avoids the overflow that offset + n could have.
    if (n > f.size - offset) n = static_cast<size_t>(f.size - offset);
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < n) {
        uint64_t at = offset + done;
        if (f.stream) FileStreamFill(f, at, at + (n - done));
        if (at >= f.buffer_offset && at < f.buffer_offset + f.buffer_bytes) {
            size_t in = static_cast<size_t>(at - f.buffer_offset);
            size_t take = f.buffer_bytes - in;
            if (take > n - done) take = n - done;
            std::memcpy(out + done, f.buffer.get() + in, take);
            done += take;
            continue;
        }
        if (f.stream) break;  // gone, or the end
        // Large requests go straight to the caller's memory.
        if (n - done >= kFileBufferBytes) {
            // This leaves the buffer as it was. FileReadDirect has already retried short reads, so
            // fewer bytes mean the end or an error.
            size_t got = FileReadDirect(f, at, out + done, n - done);
            done += got;
            break;
        }
        FileFill(f, at);
        // Without this stop, a file that shrank or failed would keep the loop running for ever.
        if (f.buffer_bytes == 0) break;
    }
    return done;
}

const uint8_t* FilePeek(FileSource& f, uint64_t offset, size_t n, size_t* got) {
    *got = 0;
    if (f.handle == -1 || offset >= f.size || !f.buffer) return f.buffer.get();
    if (n > f.capacity) n = f.capacity;
    if (n > f.size - offset) n = static_cast<size_t>(f.size - offset);
    bool held = offset >= f.buffer_offset && offset + n <= f.buffer_offset + f.buffer_bytes;
    if (!held && f.stream)
        FileStreamFill(f, offset, offset + n);
    else if (!held)
        FileFill(f, offset);
    // The pipe has passed this offset, and the subtraction below would wrap.
    if (offset < f.buffer_offset) return f.buffer.get();
    size_t in = static_cast<size_t>(offset - f.buffer_offset);
    size_t avail = f.buffer_bytes > in ? f.buffer_bytes - in : 0;
    *got = avail < n ? avail : n;
    return f.buffer.get() + in;
}

void FileHandOver(FileSource& from, FileSource& to) {
    FileClose(to);
    to.handle = from.handle;
    to.size = from.size;
    to.stream = from.stream;
    to.at_end = from.at_end;
    to.identity[0] = from.identity[0];
    to.identity[1] = from.identity[1];
    to.capacity = from.capacity;
    to.buffer = std::move(from.buffer);
    to.buffer_offset = from.buffer_offset;
    to.buffer_bytes = from.buffer_bytes;
    to.read_failed = from.read_failed;
    to.interrupted = from.interrupted;
    from.handle = -1;  // the file and the buffer now belong to `to`
    // The buffer has moved away, so a zero capacity makes the next FileOpen on `from` allocate
    // one.
    from.capacity = 0;
    FileClose(from);
}

bool FileSameObject(const FileSource& a, const FileSource& b) {
    // Closed sources all have a zero identity; the handle checks keep two of them from matching.
    return a.handle != -1 && b.handle != -1 && a.identity[0] == b.identity[0] && a.identity[1] == b.identity[1];
}

uint32_t FileHeldFrom(const FileSource& f, uint64_t offset) {
    if (f.handle == -1 || offset < f.buffer_offset || offset >= f.buffer_offset + f.buffer_bytes) return 0;
    // The result fits 32 bits because the buffer holds at most 256 KiB.
    return static_cast<uint32_t>(f.buffer_offset + f.buffer_bytes - offset);
}

}  // namespace qvr::sys
