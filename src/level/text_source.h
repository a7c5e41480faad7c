#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The text of a level seen through a window: the whole text when it is in
// memory, or the part of a file read so far, in blocks, each dropped once
// the reader is past it. Offsets count bytes from the start of the text.
// A line cursor counts the lines of the bytes before they are dropped, so
// that any place at or after it can be named by line and column; a line
// ends at a line feed, a carriage return, or the two together.
class TextSource {
public:
    // 1-based; the column counts bytes from the start of the line.
    struct Place {
        std::int64_t line;
        std::int64_t column;
    };

    // Why a text that does not fit in memory cannot be read.
    static constexpr const char* outOfMemory = "too large to hold in memory";

    // A file is read in blocks of this size: its text is never held whole.
    static constexpr std::size_t readBlockBytes = std::size_t(128) << 10;

    TextSource() = default;
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    // Over text in memory, which must stay until finish().
    void startText(std::string_view text);
    // Over an open file, read from where it stands; the descriptor stays the
    // caller's. fileSize is 0 where it cannot be told. False, with failure()
    // set, when the first block cannot be had.
    bool startFile(int descriptor, std::size_t fileSize);
    // Drops the buffer; the window is empty and final afterwards.
    void finish();

    const char* at(std::size_t offset) const { return text_.data() + (offset - base_); }
    std::size_t offsetOf(const char* p) const { return base_ + static_cast<std::size_t>(p - text_.data()); }
    const char* end() const { return text_.data() + text_.size(); }
    std::size_t endOffset() const { return base_ + text_.size(); }
    // The window reaches the end of the text (or reading stopped).
    bool final() const { return final_; }
    std::size_t fileSize() const { return fileSize_; }

    // Drops the bytes before keepFrom (their lines counted first) and reads
    // more of the file after the rest; the buffer doubles when the kept bytes
    // fill it, so the caller bounds what it keeps. False when nothing more
    // came: the end of the file, or a failure (failure()).
    bool refill(std::size_t keepFrom);
    // Reads no more: the window becomes final as it stands.
    void stop() { final_ = true; }
    // Why reading failed part of the way (empty when it did not).
    const std::string& failure() const { return failure_; }

    // The place of an offset at or after the cursor, in the window or at its end.
    Place placeOf(std::size_t offset) const;
    // The line of an offset at or after the previous one asked (or the one
    // marked): moves the cursor there, so asking is linear over a read.
    std::int64_t lineAt(std::size_t offset);
    // Keeps the line of this offset (in the window, at or after the cursor)
    // for lineAt(), even after the cursor has moved past it.
    void mark(std::size_t offset);

private:
    // Counts the lines up to offset, which must be in the window.
    void advanceCursor(std::size_t offset);

    std::string_view text_;
    std::size_t base_ = 0;
    bool final_ = true;
    int descriptor_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferSize_ = 0;
    std::size_t fileSize_ = 0;
    std::string failure_;

    std::size_t cursorOffset_ = 0;
    std::int64_t cursorLine_ = 1;
    std::size_t cursorLineStart_ = 0;
    // The byte before the cursor is a carriage return: a line feed right
    // after it ends the same line.
    bool cursorAfterReturn_ = false;
    std::size_t markOffset_ = ~std::size_t(0);
    std::int64_t markLine_ = 0;
};
