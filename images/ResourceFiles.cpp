#include "images/ResourceFiles.h"

namespace
{
constexpr auto resourcesFolderName = "resources";
constexpr auto installedDataFolder = "tarq-updater";
} // namespace

std::unique_ptr<ImageFileReader> ResourceFiles::openForReading (const juce::File& file) const
{
    return systemfiles::openForReading (file);
}

bool ResourceFiles::isPlainFileName (const juce::String& nameOrType)
{
    // A juce::String ends at its first NUL, so a NUL cannot hide a longer name here.
    return nameOrType.isNotEmpty() && ! nameOrType.containsChar ('/') && ! nameOrType.contains ("..");
}

ResourceFolder::ResourceFolder (juce::File folderToUse) : folder (std::move (folderToUse)) {}

juce::File ResourceFolder::findResource (const juce::String& name, const juce::String& type) const
{
    if (folder == juce::File() || ! isPlainFileName (name) || ! isPlainFileName (type))
        return {};

    const auto fileName = name + "." + type;
    if (! isPlainFileName (fileName))
        return {};

    // Joined by hand: File::getChildFile would interpret the name as a relative path.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    return systemfiles::isRegularFile (file) ? file : juce::File();
}

juce::File ApplicationResourceFiles::findResource (const juce::String& name, const juce::String& type) const
{
    return ResourceFolder (resourcesFolder()).findResource (name, type);
}

juce::File ApplicationResourceFiles::resourcesFolder()
{
    // /proc/self/exe names the running program however it was started (through PATH, a
    // relative path or a link); argv[0] may not.
    const auto executable = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    if (executable != juce::File())
    {
        const auto programFolder = executable.getParentDirectory();
        if (const auto beside = programFolder.getChildFile (resourcesFolderName); beside.isDirectory())
            return beside;

        // Installed as <prefix>/bin/tarq-updater: the data folder of the same prefix, wherever
        // the package put it (a .deb, or cmake --install --prefix somewhere else).
        if (const auto installed = programFolder.getSiblingFile ("share").getChildFile (installedDataFolder)
                                       .getChildFile (resourcesFolderName);
            installed.isDirectory())
            return installed;
    }

    return juce::File (UPDATER_INSTALLED_RESOURCES);
}
