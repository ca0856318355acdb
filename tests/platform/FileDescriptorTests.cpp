// The one owner of a descriptor, seen from the far end of a pipe: a write fails once no one
// holds the reading end open.

#include "platform/posix/FileDescriptor.h"
#include "platform/posix/Pipe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

namespace
{
constexpr std::uint8_t byte = 0x42;

bool readerIsThere (const pipes::Ends& ends)
{
    return pipes::write (ends.write.get(), &byte, 1) == 1;
}

TEST (FileDescriptor, the_last_owner_closes_it_and_the_ones_it_was_moved_from_do_not)
{
    auto a = pipes::open (4096);
    ASSERT_TRUE (a.has_value());
    FileDescriptor first (std::move (a->read));
    FileDescriptor second (std::move (first));
    EXPECT_FALSE (first.isOpen());
    EXPECT_FALSE (a->read.isOpen());
    EXPECT_TRUE (readerIsThere (*a));

    second.reset();
    EXPECT_FALSE (second.isOpen());
    EXPECT_EQ (pipes::write (a->write.get(), &byte, 1), -EPIPE);

    // The number just freed goes to the next descriptor opened: an owner that closed it a
    // second time would close that one.
    auto b = pipes::open (4096);
    ASSERT_TRUE (b.has_value());
    {
        const auto movedFrom = std::move (first);
        const auto closedAlready = std::move (second);
    }
    EXPECT_TRUE (readerIsThere (*b));
}

TEST (FileDescriptor, moved_onto_an_open_owner_it_closes_what_that_owner_held)
{
    auto a = pipes::open (4096);
    auto b = pipes::open (4096);
    ASSERT_TRUE (a.has_value() && b.has_value());
    FileDescriptor owner (std::move (a->read));

    owner = std::move (b->read);

    EXPECT_EQ (pipes::write (a->write.get(), &byte, 1), -EPIPE);
    EXPECT_TRUE (readerIsThere (*b));
    std::uint8_t got = 0;
    EXPECT_EQ (pipes::read (owner.get(), &got, 1), 1);
    EXPECT_EQ (got, byte);
}

TEST (FileDescriptor, a_released_descriptor_is_the_new_owners_alone)
{
    auto a = pipes::open (4096);
    ASSERT_TRUE (a.has_value());
    const int number = a->read.release();
    EXPECT_FALSE (a->read.isOpen());
    a->read.reset(); // nothing to close
    EXPECT_TRUE (readerIsThere (*a));

    {
        const FileDescriptor adopted (number);
    }
    EXPECT_EQ (pipes::write (a->write.get(), &byte, 1), -EPIPE);
}
} // namespace
