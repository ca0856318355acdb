#include "platform/RunningMark.h"

// dpkg replaces a running program's file by a new one beside it: the running copy keeps its
// own, so no installer needs to know.
struct RunningMark::Held
{
};

RunningMark::RunningMark() = default;
RunningMark::~RunningMark() = default;
