#pragma once

#include <juce_core/juce_core.h>

// Where the firmware image files are found. (Stub; replaced by the images layer.)
class ResourceFiles
{
public:
    virtual ~ResourceFiles() = default;
};

class ApplicationResourceFiles final : public ResourceFiles
{
};
