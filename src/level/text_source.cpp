#include "level/text_source.h"

#include <string.h>  // memrchr
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Newlines among the bytes [first, last).
std::size_t countNewlines(const char* first, const char* last) {
    std::size_t count = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    while (last - first >= 16 * 255) {
        // Each byte lane counts down once per newline; 255 rounds cannot wrap it.
        __m128i lanes = _mm_setzero_si128();
        for (int i = 0; i < 255; ++i, first += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, newline));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; first != last; ++first) {
        count += *first == '\n';
    }
    return count;
}

// Up to `wanted` bytes, fewer only at the end of the file or on a failure
// (errno then tells it, and `failed` is set).
std::size_t readFully(int descriptor, char* into, std::size_t wanted, bool& failed) {
    std::size_t got = 0;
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
    markOffset_ = ~std::size_t(0);
    markLine_ = 0;
}

bool TextSource::refill(std::size_t keepFrom) {
    if (final_) {
        return false;
    }
    // Lines are counted before their bytes are dropped.
    advanceCursor(keepFrom);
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
        std::memcpy(larger.get(), keptBytes, kept);
        buffer_ = std::move(larger);
        bufferSize_ *= 2;
    } else {
        std::memmove(buffer_.get(), keptBytes, kept);
    }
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
        place.line += static_cast<std::int64_t>(countNewlines(first, first + bytes));
        if (const void* lastNewline = memrchr(first, '\n', bytes)) {
            lineStart = offsetOf(static_cast<const char*>(lastNewline)) + 1;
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
    const std::size_t newlines = countNewlines(first, first + bytes);
    if (newlines > 0) {
        cursorLine_ += static_cast<std::int64_t>(newlines);
        const void* lastNewline = memrchr(first, '\n', bytes);
        cursorLineStart_ = offsetOf(static_cast<const char*>(lastNewline)) + 1;
    }
    cursorOffset_ = last;
}
