#pragma once

#include "platform/FileReader.h"

#include <juce_core/juce_core.h>

#include <memory>

// Where the firmware image files are found, and how they are read. The updater asks for a
// resource by name and type ("BOOT", "BIN") and gets the file NAME.TYPE of its resources
// folder, or nothing.
class ResourceFiles
{
public:
    virtual ~ResourceFiles() = default;

    // The resource's file, or juce::File() when there is none.
    virtual juce::File findResource (const juce::String& name, const juce::String& type) const = 0;

    // The file layer: the operating system's files unless a subclass says otherwise.
    virtual std::unique_ptr<ImageFileReader> openForReading (const juce::File& file) const;

    // A resource is a direct child of its folder: the name and type must not be able to
    // reach anywhere else.
    static bool isPlainFileName (const juce::String& nameOrType);
};

// The resources in one folder: NAME.TYPE directly inside it, and only a regular file (or a
// link to one) counts. Directories, devices, sockets and FIFOs are not resources.
class ResourceFolder : public ResourceFiles
{
public:
    explicit ResourceFolder (juce::File folderToUse);

    juce::File findResource (const juce::String& name, const juce::String& type) const override;

private:
    juce::File folder;
};

// The resources that ship with the program: the folder "resources" beside the executable
// (a build tree, an unpacked archive) if there is one, otherwise the installed data folder.
// One folder serves all five images, so a set is never mixed from two builds.
class ApplicationResourceFiles final : public ResourceFiles
{
public:
    juce::File findResource (const juce::String& name, const juce::String& type) const override;

    // The folder the lookup uses, chosen anew on each call.
    static juce::File resourcesFolder();
};
