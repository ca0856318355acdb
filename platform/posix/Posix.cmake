# What every POSIX system gives alike, for its own folder to include (platform/linux/ does; a
# macOS folder would too): the one owner of a descriptor, the file reader and writer, signals as
# stop requests and the terminal (the system's folder adds console::keepOffTheDisplay, which
# depends on its window system). Nothing here is one system's own: pipes a thread waits on are
# (platform/linux/Pipe.cpp).
target_sources(UpdaterCore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FileDescriptor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PosixFileReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StopRequests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Console.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WritableFile.cpp)
