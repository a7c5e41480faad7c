#include "level/text_source.h"

#include <string.h>  // memrchr
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "math/byte_lanes.h"

namespace {

// Line ends among the bytes [first, last): a line feed, a carriage return
// and the two together each end one line, so files of every system count
// alike. afterReturn: the byte before first was a carriage return, so a line
// feed at first ends no further line.
std::size_t countLineEnds(const char* first, const char* last, bool afterReturn) {
    std::size_t count = 0;
    if (first != last && afterReturn && *first == '\n') {
        ++first;
    }
    const ByteLanes feed = splatByte('\n');
    const ByteLanes carriageReturn = splatByte('\r');
    constexpr int rounds = 255;  // each byte lane counts up once a round: it cannot wrap
    while (last - first > 16 * rounds) {
        // Most files have no carriage return at all: feeds are counted, and
        // returns only looked for.
        ByteLanes feeds = zeroBytes();
        ByteLanes returns = zeroBytes();
        for (int i = 0; i < rounds; ++i) {
            const ByteLanes bytes = loadBytes(first + 16 * i);
            feeds = feeds - equalBytes(bytes, feed);
            returns = returns - equalBytes(bytes, carriageReturn);
        }
        if (sumOfBytes(returns) == 0) {
            count += sumOfBytes(feeds);
            first += 16 * rounds;
            continue;
        }
        // With returns, the byte after each sixteen says whether a return
        // is the first half of a pair, which the feed then counts.
        ByteLanes ends = zeroBytes();
        for (int i = 0; i < rounds; ++i, first += 16) {
            const ByteLanes returnsHere = equalBytes(loadBytes(first), carriageReturn);
            const ByteLanes feedsHere = equalBytes(loadBytes(first), feed);
            const ByteLanes feedsAfter = equalBytes(loadBytes(first + 1), feed);
            ends = ends - (feedsHere | (returnsHere - (returnsHere & feedsAfter)));
        }
        count += sumOfBytes(ends);
    }
    for (; first != last; ++first) {
        count += *first == '\n' || (*first == '\r' && (first + 1 == last || first[1] != '\n'));
    }
    return count;
}

// Where the line after the last line end among [first, last) starts, or
// null when there is none there.
const char* afterLastLineEnd(const char* first, std::size_t bytes) {
    // A return is looked for only after the last feed, where there is one.
    const char* const feed = static_cast<const char*>(memrchr(first, '\n', bytes));
    const char* const from = feed != nullptr ? feed + 1 : first;
    const std::size_t rest = bytes - static_cast<std::size_t>(from - first);
    if (const void* const carriageReturn = memrchr(from, '\r', rest)) {
        return static_cast<const char*>(carriageReturn) + 1;
    }
    return feed != nullptr ? feed + 1 : nullptr;
}

// Up to `wanted` bytes, fewer only at the end of the file or on a failure
// (errno then tells it, and `failed` is set).
std::size_t readFully(int descriptor, char* into, std::size_t wanted, bool& failed) {
    std::size_t got = 0;
    // read() may return less than asked, so the loop goes on until the block is full, the file
    // ends or a real error occurs; EINTR just tries again.
    while (got < wanted) {
        const ssize_t n = ::read(descriptor, into + got, wanted - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    return got;
}

}  // namespace

void TextSource::startText(std::string_view text) {
    finish();
    text_ = text;
}

bool TextSource::startFile(int descriptor, std::size_t fileSize) {
    finish();
    buffer_.reset(new (std::nothrow) char[readBlockBytes]);
    if (!buffer_) {
        failure_ = outOfMemory;
        return false;
    }
    bufferSize_ = readBlockBytes;
    descriptor_ = descriptor;
    fileSize_ = fileSize;
    text_ = std::string_view(buffer_.get(), 0);
    // Must come before refill(), which returns at once while final_ is true, as finish() left it.
    final_ = false;
    refill(0);
    return true;
}

void TextSource::finish() {
    text_ = std::string_view();
    base_ = 0;
    final_ = true;
    descriptor_ = -1;
    buffer_.reset();
    bufferSize_ = 0;
    fileSize_ = 0;
    failure_.clear();
    cursorOffset_ = 0;
    cursorLine_ = 1;
    cursorLineStart_ = 0;
    cursorAfterReturn_ = false;
    markOffset_ = ~std::size_t(0);
    markLine_ = 0;
}

bool TextSource::refill(std::size_t keepFrom) {
    if (final_) {
        return false;
    }
    // Lines are counted before their bytes are dropped.
    advanceCursor(keepFrom);
    // keepFrom must lie between base_ and endOffset(), or this wraps. With a full 131072-byte
    // window and keepFrom 131000, 72 bytes stay and 131000 more are asked for.
    const std::size_t kept = endOffset() - keepFrom;
    const char* const keptBytes = at(keepFrom);
    if (kept == bufferSize_) {
        // The kept bytes fill the whole buffer: a larger one holds them and more.
        std::unique_ptr<char[]> larger(new (std::nothrow) char[2 * bufferSize_]);
        if (!larger) {
            failure_ = outOfMemory;
            final_ = true;
            return false;
        }
        // Copied before the assignment below frees the old buffer, into which keptBytes points.
        std::memcpy(larger.get(), keptBytes, kept);
        buffer_ = std::move(larger);
        bufferSize_ *= 2;
    } else {
        std::memmove(buffer_.get(), keptBytes, kept);
    }
    // text_ still describes the old window until it is set below, so at() and endOffset() must not
    // be used in between.
    base_ = keepFrom;
    const std::size_t wanted = bufferSize_ - kept;
    bool failed = false;
    const std::size_t got = readFully(descriptor_, buffer_.get() + kept, wanted, failed);
    if (got < wanted) {
        if (failed) {
            failure_ = std::strerror(errno);
        }
        final_ = true;
    }
    // Bytes read before a failure still join the window, so true can come back with failure_ set.
    text_ = std::string_view(buffer_.get(), kept + got);
    return got > 0;
}

TextSource::Place TextSource::placeOf(std::size_t offset) const {
    // Every line before the cursor has been counted; the place is at or after it.
    Place place{cursorLine_, 0};
    std::size_t lineStart = cursorLineStart_;
    const std::size_t last = std::min(offset, endOffset());
    if (last > cursorOffset_) {
        const char* const first = at(cursorOffset_);
        const std::size_t bytes = last - cursorOffset_;
        place.line += static_cast<std::int64_t>(countLineEnds(first, first + bytes, cursorAfterReturn_));
        if (const char* const next = afterLastLineEnd(first, bytes)) {
            lineStart = offsetOf(next);
        }
    }
    place.column = static_cast<std::int64_t>(offset - lineStart) + 1;
    return place;
}

std::int64_t TextSource::lineAt(std::size_t offset) {
    if (offset == markOffset_) {
        return markLine_;
    }
    advanceCursor(offset);
    return cursorLine_;
}

void TextSource::mark(std::size_t offset) {
    advanceCursor(offset);
    markOffset_ = offset;
    markLine_ = cursorLine_;
}

void TextSource::advanceCursor(std::size_t offset) {
    const std::size_t last = std::min(offset, endOffset());
    if (last <= cursorOffset_) {
        return;
    }
    const char* const first = at(cursorOffset_);
    const std::size_t bytes = last - cursorOffset_;
    const std::size_t ends = countLineEnds(first, first + bytes, cursorAfterReturn_);
    cursorLine_ += static_cast<std::int64_t>(ends);
    if (const char* const next = afterLastLineEnd(first, bytes)) {
        cursorLineStart_ = offsetOf(next);
    }
    cursorAfterReturn_ = first[bytes - 1] == '\r';
    cursorOffset_ = last;
}
