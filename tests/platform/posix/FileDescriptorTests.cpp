// The one owner of a descriptor, seen from the far end of a connected pair of sockets: a send
// fails once no one holds the other end open.

#include "platform/posix/FileDescriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <sys/socket.h>

namespace
{
constexpr std::uint8_t byte = 0x42;

// Named as a pipe's ends are: the test reads at one and writes at the other.
struct Ends
{
    FileDescriptor read;
    FileDescriptor write;
};

std::optional<Ends> openPair()
{
    int fds[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return std::nullopt;
    return Ends { FileDescriptor (fds[0]), FileDescriptor (fds[1]) };
}

// The number of bytes sent, or a negative errno (-EPIPE once the other end has gone; never
// the signal).
long sendByte (int fd)
{
    const auto sent = ::send (fd, &byte, 1, MSG_NOSIGNAL);
    return sent < 0 ? -errno : static_cast<long> (sent);
}

bool readerIsThere (const Ends& ends)
{
    return sendByte (ends.write.get()) == 1;
}

TEST (FileDescriptor, the_last_owner_closes_it_and_the_ones_it_was_moved_from_do_not)
{
    auto a = openPair();
    ASSERT_TRUE (a.has_value());
    FileDescriptor first (std::move (a->read));
    FileDescriptor second (std::move (first));
    EXPECT_FALSE (first.isOpen());
    EXPECT_FALSE (a->read.isOpen());
    EXPECT_TRUE (readerIsThere (*a));

    second.reset();
    EXPECT_FALSE (second.isOpen());
    EXPECT_EQ (sendByte (a->write.get()), -EPIPE);

    // The number just freed goes to the next descriptor opened: an owner that closed it a
    // second time would close that one.
    auto b = openPair();
    ASSERT_TRUE (b.has_value());
    {
        const auto movedFrom = std::move (first);
        const auto closedAlready = std::move (second);
    }
    EXPECT_TRUE (readerIsThere (*b));
}

TEST (FileDescriptor, moved_onto_an_open_owner_it_closes_what_that_owner_held)
{
    auto a = openPair();
    auto b = openPair();
    ASSERT_TRUE (a.has_value() && b.has_value());
    FileDescriptor owner (std::move (a->read));

    owner = std::move (b->read);

    EXPECT_EQ (sendByte (a->write.get()), -EPIPE);
    EXPECT_TRUE (readerIsThere (*b));
    std::uint8_t got = 0;
    EXPECT_EQ (::recv (owner.get(), &got, 1, 0), 1);
    EXPECT_EQ (got, byte);
}

TEST (FileDescriptor, a_released_descriptor_is_the_new_owners_alone)
{
    auto a = openPair();
    ASSERT_TRUE (a.has_value());
    const int number = a->read.release();
    EXPECT_FALSE (a->read.isOpen());
    a->read.reset(); // nothing to close
    EXPECT_TRUE (readerIsThere (*a));

    {
        const FileDescriptor adopted (number);
    }
    EXPECT_EQ (sendByte (a->write.get()), -EPIPE);
}
} // namespace
