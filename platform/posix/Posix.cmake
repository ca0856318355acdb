# What every POSIX system gives alike, for its own folder to include (platform/linux/ does; a
# macOS folder would too): descriptors, pipes between threads, the byte-stream output's write
# loop on errno, the file reader, signals as stop requests and the terminal.
target_sources(UpdaterCore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ByteStreamOutput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileDescriptor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Pipe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PosixFileReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StopRequests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Console.cpp)
