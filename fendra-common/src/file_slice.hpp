#pragma once
// FileHandle and FileSlice: every read of an index file goes through a FileSlice, a cheap clonable view of a byte
// range of a shared FileHandle. Readers cut the file into the ranges they need without reading anything and call
// read_bytes only for the bytes they decode; the bytes come back as SharedBytes (zero-copy over a memory map).
//
//   FileSlice file = FileSlice::from_vector(bytes);          // or FileSlice(handle) over a directory's file
//   auto [body, footer] = file.split_from_end(8);            // bounds the caller computed: a fault if wrong
//   auto table = TRY(body.try_slice_from_end(n, "composite file table"));  // a length read from the file: an error
//   SharedBytes bytes = TRY(table.read_bytes());
//
// Cutting with a bad range is a programming fault that stops with the text of the rule that failed ("assertion
// failed: start <= orig_range.end", "assertion failed: end >= start", "assertion failed: end <= orig_range.end").
// The try_* forms return an InvalidData IoError instead: use them wherever a length comes from file contents.
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"

namespace fendra {

// An open, read-only file shared by reference count; usable from any thread.
class FileHandle {
public:
    virtual ~FileHandle() = default;
    [[nodiscard]] virtual std::size_t len() const = 0;
    [[nodiscard]] bool is_empty() const { return len() == 0; }
    [[nodiscard]] virtual std::string debug() const = 0;
    // Bytes start..end of the file.
    [[nodiscard]] virtual IoResult<SharedBytes> read_bytes(std::size_t start, std::size_t end) const = 0;
    // The same, delivered asynchronously; the default is ready at once with read_bytes' result.
    [[nodiscard]] virtual std::future<IoResult<SharedBytes>> read_bytes_async(std::size_t start,
                                                                             std::size_t end) const;
};

// A FileHandle over bytes already in memory (a memory map or a heap buffer). Reading never fails inside its length.
class SharedBytesHandle final : public FileHandle {
public:
    explicit SharedBytesHandle(SharedBytes bytes) noexcept : m_bytes(std::move(bytes)) {}
    [[nodiscard]] std::size_t len() const override { return m_bytes.len(); }
    [[nodiscard]] std::string debug() const override { return m_bytes.debug(); }
    [[nodiscard]] IoResult<SharedBytes> read_bytes(std::size_t start, std::size_t end) const override;
    [[nodiscard]] const SharedBytes& bytes() const noexcept { return m_bytes; }

private:
    SharedBytes m_bytes;
};

class FileSlice {
public:
    // The whole handle (its length is asked once).
    explicit FileSlice(std::shared_ptr<const FileHandle> handle);
    // Takes ownership of the bytes (the in-memory directory's files, dictionaries built in memory).
    [[nodiscard]] static FileSlice from_vector(std::vector<std::uint8_t> bytes);
    [[nodiscard]] static FileSlice from_bytes(SharedBytes bytes);
    // Length 0, reads as zero bytes.
    [[nodiscard]] static FileSlice empty();

    [[nodiscard]] std::size_t len() const noexcept { return m_end > m_start ? m_end - m_start : 0; }
    [[nodiscard]] bool is_empty() const noexcept { return len() == 0; }
    // The absolute range in the handle.
    [[nodiscard]] std::size_t start() const noexcept { return m_start; }
    [[nodiscard]] std::size_t end() const noexcept { return m_end; }
    [[nodiscard]] const std::shared_ptr<const FileHandle>& handle() const noexcept { return m_handle; }

    // Cuts (offsets relative to this slice; nothing is read; the handle is shared).
    [[nodiscard]] FileSlice slice(std::size_t from, std::size_t to) const;
    [[nodiscard]] FileSlice slice_from(std::size_t from) const;
    [[nodiscard]] FileSlice slice_to(std::size_t to) const;
    // The last n bytes.
    [[nodiscard]] FileSlice slice_from_end(std::size_t n) const;
    // (slice_to(left_len), slice_from(left_len)).
    [[nodiscard]] std::pair<FileSlice, FileSlice> split(std::size_t left_len) const;
    // split(len - right_len): the right part is the last right_len bytes.
    [[nodiscard]] std::pair<FileSlice, FileSlice> split_from_end(std::size_t right_len) const;

    // Checked cuts: InvalidData "<what>: range a..b outside n bytes" where the bounds come from a file.
    [[nodiscard]] IoResult<FileSlice> try_slice(std::size_t from, std::size_t to, std::string_view what) const;
    [[nodiscard]] IoResult<FileSlice> try_slice_from(std::size_t from, std::string_view what) const;
    [[nodiscard]] IoResult<FileSlice> try_slice_to(std::size_t to, std::string_view what) const;
    [[nodiscard]] IoResult<FileSlice> try_slice_from_end(std::size_t n, std::string_view what) const;
    [[nodiscard]] IoResult<std::pair<FileSlice, FileSlice>> try_split(std::size_t left_len,
                                                                      std::string_view what) const;
    [[nodiscard]] IoResult<std::pair<FileSlice, FileSlice>> try_split_from_end(std::size_t right_len,
                                                                               std::string_view what) const;

    // Reading: the handle's I/O errors pass through unchanged.
    [[nodiscard]] IoResult<SharedBytes> read_bytes() const;
    // Requires to <= len ("end of requested range exceeds the fileslice length (to > len)" otherwise).
    [[nodiscard]] IoResult<SharedBytes> read_bytes_slice(std::size_t from, std::size_t to) const;
    [[nodiscard]] std::future<IoResult<SharedBytes>> read_bytes_slice_async(std::size_t from, std::size_t to) const;

    // This slice used as a FileHandle (reads relative to the slice).
    [[nodiscard]] std::shared_ptr<const FileHandle> as_handle() const;

    // "FileSlice(<handle debug>, start..end)".
    [[nodiscard]] std::string debug() const;

private:
    FileSlice(std::shared_ptr<const FileHandle> handle, std::size_t start, std::size_t end) noexcept
        : m_handle(std::move(handle)), m_start(start), m_end(end) {}
    [[nodiscard]] bool fits(std::size_t from, std::size_t to) const noexcept;

    std::shared_ptr<const FileHandle> m_handle;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
};

}  // namespace fendra
