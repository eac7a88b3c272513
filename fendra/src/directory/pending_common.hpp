/*
 * Carries I/O failures as values and gives shared, read-only views of file bytes, together with a
 * variable-length integer codec. A FileSlice holds a handle and a window on it; reading adds the
 * window's start to the offsets and asks the handle, which returns a SharedBytes that keeps its
 * memory alive through a shared owner. Slicing only moves offsets and copies no bytes. The ranges
 * are not checked here, so callers must keep from <= to <= length.
 */
#pragma once
// TEMPORARY stand-ins for the shared I/O error and file slices, to be replaced by fendra-common's own types.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fendra {

enum class IoErrorKind { NotFound, AlreadyExists, InvalidInput, InvalidData, UnexpectedEof, WriteZero, Interrupted, Other };

class IoError {
public:
    IoError(IoErrorKind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}
    // Keeps the raw number beside the mapped kind, so codes that fall into Other can still be told
    // apart through os_code().
    static IoError from_errno(int code) {
        IoError e(kind_of(code), std::strerror(code));
        e.m_os_code = code;
        return e;
    }
    [[nodiscard]] IoErrorKind kind() const { return m_kind; }
    [[nodiscard]] const std::string& message() const { return m_message; }
    [[nodiscard]] int os_code() const { return m_os_code; }
    [[nodiscard]] std::string debug_form() const {
        // Zero means the error was built from a kind and a message and has no system number to
        // show.
        if (m_os_code != 0) return "Os { code: " + std::to_string(m_os_code) + ", message: \"" + m_message + "\" }";
        return "Custom { message: \"" + m_message + "\" }";
    }

private:
    static IoErrorKind kind_of(int code) {
        switch (code) {
        case ENOENT: return IoErrorKind::NotFound;
        case EEXIST: return IoErrorKind::AlreadyExists;
        case EINTR: return IoErrorKind::Interrupted;
        case EINVAL: return IoErrorKind::InvalidInput;
        default: return IoErrorKind::Other;
        }
    }
    IoErrorKind m_kind;
    std::string m_message;
    int m_os_code = 0;
};

// A pointer and length whose memory belongs to m_owner. The owner is type-erased, so any kind of
// storage can back the view, and the bytes stay valid as long as some copy or slice holds it.
class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(std::shared_ptr<const void> owner, const std::uint8_t* data, std::size_t size)
        : m_owner(std::move(owner)), m_data(data), m_size(size) {}
    static SharedBytes from_vec(std::vector<std::uint8_t> v) {
        // The vector moves into its shared home first and data() is taken from there, so the
        // pointer refers to the buffer the owner keeps.
        auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(v));
        return SharedBytes(owner, owner->data(), owner->size());
    }
    [[nodiscard]] const std::uint8_t* data() const { return m_data; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] std::span<const std::uint8_t> span() const { return {m_data, m_size}; }
    // The result shares the owner, so even a slice of a few bytes keeps the whole buffer alive.
    // With from > to the unsigned length would wrap to a huge value.
    [[nodiscard]] SharedBytes slice(std::size_t from, std::size_t to) const { return SharedBytes(m_owner, m_data + from, to - from); }

private:
    std::shared_ptr<const void> m_owner;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

class FileHandle {
public:
    virtual ~FileHandle() = default;
    [[nodiscard]] virtual std::size_t len() const = 0;
    [[nodiscard]] virtual std::expected<SharedBytes, IoError> read_bytes(std::size_t from, std::size_t to) const = 0;
};

class SharedBytesHandle final : public FileHandle {
public:
    explicit SharedBytesHandle(SharedBytes b) : m_bytes(std::move(b)) {}
    std::size_t len() const override { return m_bytes.size(); }
    std::expected<SharedBytes, IoError> read_bytes(std::size_t from, std::size_t to) const override { return m_bytes.slice(from, to); }

private:
    SharedBytes m_bytes;
};

class FileSlice final : public FileHandle {
public:
    FileSlice() : FileSlice(std::make_shared<SharedBytesHandle>(SharedBytes())) {}
    // Needs a non-null handle, since its length is asked for at once. m_handle is declared before
    // m_end and so is already set when m_end is computed; reordering the fields would break this.
    explicit FileSlice(std::shared_ptr<const FileHandle> h) : m_handle(std::move(h)), m_start(0), m_end(m_handle->len()) {}
    static FileSlice from_vec(std::vector<std::uint8_t> v) {
        return FileSlice(std::make_shared<SharedBytesHandle>(SharedBytes::from_vec(std::move(v))));
    }
    [[nodiscard]] std::size_t len() const override { return m_end - m_start; }
    // Offsets count from this slice's start, not the handle's: slice(10, 50) followed by slice(5,
    // 20) covers handle bytes 15 to 30.
    [[nodiscard]] FileSlice slice(std::size_t from, std::size_t to) const {
        FileSlice s = *this;
        s.m_start = m_start + from;
        s.m_end = m_start + to;
        return s;
    }
    [[nodiscard]] FileSlice slice_from(std::size_t from) const { return slice(from, len()); }
    [[nodiscard]] FileSlice slice_to(std::size_t to) const { return slice(0, to); }
    // n must not exceed len(), or the subtraction wraps around.
    [[nodiscard]] FileSlice slice_from_end(std::size_t n) const { return slice(len() - n, len()); }
    [[nodiscard]] std::expected<SharedBytes, IoError> read_bytes() const { return m_handle->read_bytes(m_start, m_end); }
    std::size_t len_() const { return m_end - m_start; }
    std::expected<SharedBytes, IoError> read_bytes(std::size_t from, std::size_t to) const override {
        return m_handle->read_bytes(m_start + from, m_start + to);
    }

private:
    std::shared_ptr<const FileHandle> m_handle;
    std::size_t m_start, m_end;
};

}  // namespace fendra

namespace fendra {

// TEMPORARY: the engine VInt (7 bits per byte, least significant first, high bit set on the last byte).
inline std::size_t vint_serialize(std::uint64_t v, std::uint8_t (&out)[10]) {
    // Ten bytes are enough for any value: nine groups carry 63 bits and the tenth the last one.
    // Zero still takes one byte, 0x80. For example, 300 gives 0x2C, then 0x82.
    std::size_t n = 0;
    for (;;) {
        const std::uint8_t group = v & 0x7F;
        v >>= 7;
        if (v == 0) {
            out[n++] = group | 0x80;
            return n;
        }
        out[n++] = group;
    }
}

// Advances the cursor past the number only on success. When the bytes run out, or ten pass without
// a high bit, the cursor stays where it was and InvalidData comes back.
inline std::expected<std::uint64_t, IoError> vint_deserialize(std::span<const std::uint8_t>& cursor) {
    std::uint64_t v = 0;
    int shift = 0;
    for (std::size_t i = 0; i < cursor.size() && i < 10; ++i) {
        const std::uint8_t b = cursor[i];
        // Widened to 64 bits before the shift, as later groups land beyond the range of int. For
        // 0x2C, 0x82 this adds 44, then 2 << 7 = 256, giving 300.
        v |= std::uint64_t{static_cast<std::uint8_t>(b & 0x7F)} << shift;
        shift += 7;
        if (b & 0x80) {
            cursor = cursor.subspan(i + 1);
            return v;
        }
    }
    return std::unexpected(IoError(IoErrorKind::InvalidData, "Reach end of buffer while reading VInt"));
}

}  // namespace fendra
