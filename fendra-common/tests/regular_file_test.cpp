// Reading a file whole under a cap, and opening one for a map, when whatever stands under its name may be anything:
// a FIFO never blocks the reader, a device, a folder or a socket is refused, a file past the cap is refused before a
// byte of it is read, and a missing name says so apart from the rest.
#include "fendra-common/src/regular_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "fendra-common/src/mapped_file.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra {
namespace {

class Pasta {
public:
    Pasta() {
        std::string modelo = (std::filesystem::temp_directory_path() / "fendra-regular-XXXXXX").string();
        if (::mkdtemp(modelo.data()) == nullptr) std::abort();
        m_caminho = modelo;
    }
    ~Pasta() { std::filesystem::remove_all(m_caminho); }
    [[nodiscard]] std::string operator/(const std::string& nome) const { return (m_caminho / nome).string(); }

private:
    std::filesystem::path m_caminho;
};

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs the read on a thread of its own, so a read that blocks fails the test instead of hanging it.
IoResult<std::string> read_without_hanging(const std::string& path, std::uint64_t max) {
    auto future = std::async(std::launch::async, [path, max] { return read_regular_file(path, max); });
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the blocked reader go: its FIFO gets a writer, then the end of the file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        ADD_FAILURE() << "the read of " << path << " blocked";
    }
    return future.get();
}

TEST(RegularFile, ReadsAFileWholeUpToItsCap) {
    const Pasta p;
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t max;
        bool read;
    };
    const Case cases[] = {
        {"empty", "", 0, true},                              // boundary
        {"exactly the cap", std::string(4096, 'a'), 4096, true},  // boundary
        {"one byte past the cap", std::string(4097, 'a'), 4096, false},
        {"bytes that are no text", std::string("\0\xff\x01junk", 8), 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(p / "f", c.bytes);
        const auto text = read_regular_file(p / "f", c.max);
        ASSERT_EQ(text.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(*text, c.bytes);
            EXPECT_EQ(MUST(read_regular_file_bytes(p / "f", c.max)), std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
        } else {
            EXPECT_EQ(text.error().kind(), IoErrorKind::InvalidData);
            EXPECT_EQ(text.error().message(), "file of 4097 bytes is larger than the limit of 4096 bytes");
        }
    }
}

// A sparse file of 2 GiB is refused by its size: nothing of it is read (the test would take seconds and gigabytes).
TEST(RegularFile, AHugeSparseFileIsRefusedBeforeReading) {
    const Pasta p;
    write_file(p / "big", "x");
    std::filesystem::resize_file(p / "big", std::uint64_t{2} << 30);
    const auto start = std::chrono::steady_clock::now();
    const auto text = read_regular_file(p / "big", 64u << 20);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message(), "file of 2147483648 bytes is larger than the limit of 67108864 bytes");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RegularFile, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    const Pasta p;
    ASSERT_EQ(::mkfifo((p / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(p / "folder");
    std::filesystem::create_symlink("/dev/zero", p / "zero");
    // A FIFO a writer holds open still refuses: the reader takes nothing from it.
    ASSERT_EQ(::mkfifo((p / "open fifo").c_str(), 0600), 0);
    const int reader = ::open((p / "open fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = ::open((p / "open fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "data", 4), 4);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = p / "socket";
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::pair<const char*, const char*> cases[] = {
        {"fifo", "not a regular file (a FIFO)"},
        {"open fifo", "not a regular file (a FIFO)"},
        {"folder", "not a regular file (a folder)"},
        {"zero", "not a regular file (a character device)"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        const auto text = read_without_hanging(p / name, 1u << 20);
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error().kind(), IoErrorKind::InvalidInput);
        EXPECT_EQ(text.error().message(), message);
        EXPECT_FALSE(is_missing_file(text.error()));
        // A map is refused the same way.
        const auto mapped = map_file_read_only(p / name);
        ASSERT_FALSE(mapped.has_value());
        EXPECT_EQ(mapped.error().message(), message);
    }
    // A socket cannot even be opened: the system's own error.
    const auto from_socket = read_regular_file(socket_path, 1u << 20);
    ASSERT_FALSE(from_socket.has_value());
    EXPECT_EQ(from_socket.error().os_code(), ENXIO);
    ::close(sock);
    ::close(writer);
    ::close(reader);
}

TEST(RegularFile, AMissingNameOrFolderIsTold) {
    const Pasta p;
    write_file(p / "file", "x");
    for (const std::string& path : {p / "missing", p / "missing/inside", p / "file/inside"}) {
        SCOPED_TRACE(path);
        const auto text = read_regular_file(path, 10);
        ASSERT_FALSE(text.has_value());
        EXPECT_TRUE(is_missing_file(text.error()));
    }
}

// Running as root, mode 000 does not keep a file from being read; otherwise it is the system's refusal.
TEST(RegularFile, AFileWithNoPermissionIsTheSystemsRefusal) {
    const Pasta p;
    write_file(p / "closed", "secret");
    std::filesystem::permissions(p / "closed", std::filesystem::perms::none);
    const auto text = read_regular_file(p / "closed", 10);
    if (::geteuid() == 0) {
        EXPECT_EQ(text.value_or(""), "secret") << "as root, mode 000 reads";
    } else {
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error().kind(), IoErrorKind::PermissionDenied);
        EXPECT_FALSE(is_missing_file(text.error()));
    }
}

TEST(RegularFile, TheDescriptorIsBlockingAgainAndClosedWithTheHandle) {
    const Pasta p;
    write_file(p / "f", "abc");
    int fd = -1;
    {
        auto file = MUST(open_regular_file(p / "f"));
        EXPECT_EQ(file.size(), 3u);
        fd = file.fd();
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        RegularFile moved = std::move(file);
        EXPECT_EQ(moved.fd(), fd);
        EXPECT_EQ(file.fd(), -1);
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace fendra
