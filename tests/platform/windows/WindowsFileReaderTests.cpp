// What only Windows has in front of an image file: a file another program holds without
// sharing, a device name in any folder, a named pipe. None is read; none may block the reader.

#include "platform/FileReader.h"
#include "tests/platform/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
using testfiles::ScratchFolder;

TEST (WindowsFileReader, a_file_another_program_holds_without_sharing_is_not_opened)
{
    ScratchFolder temp;
    const auto file = temp.file ("MAIN.BIN");
    testfiles::writeBytes (file, { 1, 2, 3 });

    const auto held = ::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE (held, INVALID_HANDLE_VALUE);
    EXPECT_EQ (systemfiles::openForReading (file), nullptr);
    ::CloseHandle (held);

    auto reader = systemfiles::openForReading (file);
    ASSERT_NE (reader, nullptr) << "let go, it opens";
    EXPECT_EQ (reader->seekToEnd(), 3);
}

// "NUL" names the device in every folder; a named pipe's reader would wait for a writer.
TEST (WindowsFileReader, devices_and_pipes_are_no_image_files)
{
    ScratchFolder temp;
    // (Its attributes look like a file's under Wine: only the open tells.)
    EXPECT_EQ (systemfiles::openForReading (temp.file ("NUL")), nullptr);

    const auto name = juce::String ("\\\\.\\pipe\\tarq-file-reader-") + juce::String::toHexString (juce::Random().nextInt64());
    const auto pipe = ::CreateNamedPipeW (name.toWideCharPointer(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                          4096, 4096, 0, nullptr);
    ASSERT_NE (pipe, INVALID_HANDLE_VALUE);
    EXPECT_EQ (systemfiles::openForReading (juce::File (name)), nullptr);
    ::CloseHandle (pipe);
}
} // namespace
