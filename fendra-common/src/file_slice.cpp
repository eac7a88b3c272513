/*
 * Implements byte-range views over a shared file handle. Cutting a slice only adds offsets to its
 * start and keeps the same handle; bytes are fetched when a read method passes the absolute range
 * to that handle. Plain cuts stop the process on a bad range, while the try_ forms test the bounds
 * first and return an error. A slice can itself be wrapped as a handle, so slices can nest, each
 * level adding its own start.
 */
#include "fendra-common/src/file_slice.hpp"

#include "fendra-common/src/fatal.hpp"

namespace fendra {
namespace {

IoError slice_out_of_range(std::string_view what, std::size_t from, std::size_t to, std::size_t len) {
    std::string message(what);
    message += ": range " + std::to_string(from) + ".." + std::to_string(to) + " outside " + std::to_string(len) +
               " bytes";
    return IoError::invalid_data(std::move(message));
}

// Wraps a finished result in a future: the shared state outlives the local promise, so get() on
// the returned future does not block.
std::future<IoResult<SharedBytes>> ready(IoResult<SharedBytes> value) {
    std::promise<IoResult<SharedBytes>> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

// Holds its own copy of the slice, and with it a reference to the underlying handle, so the
// adapter stays usable after the original slice is gone.
class FileSliceHandle final : public FileHandle {
public:
    explicit FileSliceHandle(FileSlice slice) : m_slice(std::move(slice)) {}
    std::size_t len() const override { return m_slice.len(); }
    std::string debug() const override { return m_slice.debug(); }
    IoResult<SharedBytes> read_bytes(std::size_t start, std::size_t end) const override {
        return m_slice.read_bytes_slice(start, end);
    }
    std::future<IoResult<SharedBytes>> read_bytes_async(std::size_t start, std::size_t end) const override {
        return m_slice.read_bytes_slice_async(start, end);
    }

private:
    FileSlice m_slice;
};

}  // namespace

// The read runs on the calling thread before the future is returned; a handle with truly
// asynchronous reads has to override this.
std::future<IoResult<SharedBytes>> FileHandle::read_bytes_async(std::size_t start, std::size_t end) const {
    return ready(read_bytes(start, end));
}

IoResult<SharedBytes> SharedBytesHandle::read_bytes(std::size_t start, std::size_t end) const {
    return m_bytes.try_slice(start, end, "read of in-memory file");
}

FileSlice::FileSlice(std::shared_ptr<const FileHandle> handle) : m_handle(std::move(handle)) {
    m_end = m_handle->len();
}

FileSlice FileSlice::from_vector(std::vector<std::uint8_t> bytes) {
    return from_bytes(SharedBytes::from_vector(std::move(bytes)));
}

FileSlice FileSlice::from_bytes(SharedBytes bytes) {
    return FileSlice(std::make_shared<const SharedBytesHandle>(std::move(bytes)));
}

FileSlice FileSlice::empty() { return from_bytes(SharedBytes()); }

bool FileSlice::fits(std::size_t from, std::size_t to) const noexcept {
    // Written to avoid overflow: from <= to <= len.
    return from <= to && to <= len();
}

FileSlice FileSlice::slice(std::size_t from, std::size_t to) const {
    // The order of the checks picks the message: slice_from past the end breaks the first two
    // rules and reports the start.
    FENDRA_CHECK(from <= len(), "assertion failed: start <= orig_range.end");
    FENDRA_CHECK(to >= from, "assertion failed: end >= start");
    FENDRA_CHECK(to <= len(), "assertion failed: end <= orig_range.end");
    // Offsets are rebased to the handle: slicing 10..20 of a slice that covers 100..150 gives
    // 110..120.
    return FileSlice(m_handle, m_start + from, m_start + to);
}

FileSlice FileSlice::slice_from(std::size_t from) const { return slice(from, len()); }

FileSlice FileSlice::slice_to(std::size_t to) const { return slice(0, to); }

FileSlice FileSlice::slice_from_end(std::size_t n) const {
    // Checked before the subtraction, which would wrap around for n above len().
    FENDRA_CHECK(n <= len(), "assertion failed: start <= orig_range.end");
    return slice(len() - n, len());
}

std::pair<FileSlice, FileSlice> FileSlice::split(std::size_t left_len) const {
    return {slice_to(left_len), slice_from(left_len)};
}

std::pair<FileSlice, FileSlice> FileSlice::split_from_end(std::size_t right_len) const {
    FENDRA_CHECK(right_len <= len(), "assertion failed: end >= start");
    return split(len() - right_len);
}

IoResult<FileSlice> FileSlice::try_slice(std::size_t from, std::size_t to, std::string_view what) const {
    if (!fits(from, to)) return std::unexpected(slice_out_of_range(what, from, to, len()));
    return FileSlice(m_handle, m_start + from, m_start + to);
}

IoResult<FileSlice> FileSlice::try_slice_from(std::size_t from, std::string_view what) const {
    return try_slice(from, len(), what);
}

IoResult<FileSlice> FileSlice::try_slice_to(std::size_t to, std::string_view what) const {
    return try_slice(0, to, what);
}

IoResult<FileSlice> FileSlice::try_slice_from_end(std::size_t n, std::string_view what) const {
    // Has to precede len() - n, which would wrap; the error shows the range as 0..n because the
    // real start would be negative.
    if (n > len()) return std::unexpected(slice_out_of_range(what, 0, n, len()));
    return try_slice(len() - n, len(), what);
}

IoResult<std::pair<FileSlice, FileSlice>> FileSlice::try_split(std::size_t left_len, std::string_view what) const {
    if (left_len > len()) return std::unexpected(slice_out_of_range(what, 0, left_len, len()));
    // The bound just tested is the only one split depends on, so its fatal checks cannot fire
    // here.
    return split(left_len);
}

IoResult<std::pair<FileSlice, FileSlice>> FileSlice::try_split_from_end(std::size_t right_len,
                                                                        std::string_view what) const {
    if (right_len > len()) return std::unexpected(slice_out_of_range(what, 0, right_len, len()));
    return split(len() - right_len);
}

IoResult<SharedBytes> FileSlice::read_bytes() const { return m_handle->read_bytes(m_start, m_end); }

IoResult<SharedBytes> FileSlice::read_bytes_slice(std::size_t from, std::size_t to) const {
    if (to > len()) {
        fatal("end of requested range exceeds the fileslice length (" + std::to_string(to) + " > " +
              std::to_string(len()) + ")");
    }
    FENDRA_CHECK(from <= to, "assertion failed: end >= start");
    return m_handle->read_bytes(m_start + from, m_start + to);
}

std::future<IoResult<SharedBytes>> FileSlice::read_bytes_slice_async(std::size_t from, std::size_t to) const {
    FENDRA_CHECK(to <= len(), "`to` exceeds the fileslice length");
    FENDRA_CHECK(from <= to, "assertion failed: end >= start");
    return m_handle->read_bytes_async(m_start + from, m_start + to);
}

// The copy shares the handle. For a slice starting at 100, read_bytes(0, 5) on the result reads
// 100..105 of the handle below, and a range past the slice stops the process instead of returning
// an error.
std::shared_ptr<const FileHandle> FileSlice::as_handle() const { return std::make_shared<const FileSliceHandle>(*this); }

std::string FileSlice::debug() const {
    return "FileSlice(" + m_handle->debug() + ", " + std::to_string(m_start) + ".." + std::to_string(m_end) + ")";
}

}  // namespace fendra
