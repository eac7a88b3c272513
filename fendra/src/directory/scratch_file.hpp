#pragma once
// Scratch space for bytes a writer must hold until something written ahead of them is finished (a term dictionary's
// term infos follow its transducer in the file, and the transducer is done only after the last term): appended in
// order, then copied out once, in order, or read back piece by piece into a caller's buffer (a merge's lists of its
// inputs' terms). A scratch file has no name in any index; it vanishes when dropped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "fendra-common/src/io_error.hpp"

namespace fendra::directory {

using ByteWrite = std::function<IoResult<void>(std::span<const std::uint8_t>)>;

class ScratchFile {
public:
    // The size of the pieces copy_to hands out, and so the memory a copy holds.
    static constexpr std::size_t kCopyChunk = 64 * 1024;

    virtual ~ScratchFile() = default;
    [[nodiscard]] virtual IoResult<void> append(std::span<const std::uint8_t> bytes) = 0;
    [[nodiscard]] virtual std::uint64_t size() const noexcept = 0;
    // Forgets every byte: the next append starts the scratch again (one file serves one piece after another).
    virtual void clear() noexcept = 0;
    // Hands every byte appended so far to `write`, in order, in pieces of at most kCopyChunk bytes; the first error
    // of `write` or of the read comes back.
    [[nodiscard]] virtual IoResult<void> copy_to(const ByteWrite& write) const = 0;
    // Copies the bytes from offset `at` into `out`, as many as fit and were appended: answers how many (fewer than
    // out.size() only past size(), none from size() on). A file that ends before size() is an error.
    [[nodiscard]] virtual IoResult<std::size_t> read_at(std::uint64_t at, std::span<std::uint8_t> out) const = 0;
};

// Keeps the bytes in memory: for directories with no folder on disk.
[[nodiscard]] std::unique_ptr<ScratchFile> memory_scratch();

// A file in `folder` that never has a name there (or loses it at once where the file system cannot create unnamed
// files), so that no listing of the folder and no crash leaves it behind.
[[nodiscard]] IoResult<std::unique_ptr<ScratchFile>> unnamed_scratch_in(const std::string& folder);

}  // namespace fendra::directory
