#include "ui/FactoryPresetFolder.h"

#include "resources/BinaryData.h"

juce::File FactoryPresetFolder::defaultLocation()
{
    // Windows reports no documents folder when the profile has none; a child of "no file"
    // would be a folder at the root of the drive.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documents == juce::File() ? juce::File() : documents.getChildFile ("Brisquell Presets");
}

juce::Result FactoryPresetFolder::install (const BrisquellAudioProcessor& processor, const juce::File& folder)
{
    if (folder == juce::File())
        return juce::Result::fail ("Factory presets not written: the system names no documents folder");
    if (folder.exists())
        return juce::Result::ok();

    const auto notMade = [&folder] (const juce::String& why) {
        return juce::Result::fail ("Factory presets not written: " + folder.getFullPathName() + " could not be made (" + why + ")");
    };
    const auto parent = folder.getParentDirectory();
    if (const auto made = parent.createDirectory(); made.failed())
        return notMade (made.getErrorMessage());

    // Filled beside the folder and moved into place whole: a start that fails half way (a
    // full disk, the program closed) leaves no half bank that later starts would keep.
    const auto staging = parent.getChildFile ("." + folder.getFileName() + "-" + juce::Uuid().toDashedString());
    if (const auto made = staging.createDirectory(); made.failed())
        return notMade (made.getErrorMessage());

    juce::String failure;
    for (const auto& preset : processor.getFactoryPresets())
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (preset.resourceName.toRawUTF8(), size);
        if (data == nullptr)
            continue;
        const auto* original = BinaryData::getNamedResourceOriginalFilename (preset.resourceName.toRawUTF8());
        const auto file = staging.getChildFile (original != nullptr ? juce::String (original) : preset.name + ".xml");
        juce::FileOutputStream out (file);
        if (out.openedOk())
        {
            out.write (data, (size_t) size);
            out.flush();
        }
        if (out.getStatus().failed())
            failure = out.getStatus().getErrorMessage();
        else if (out.getPosition() != size)
            failure = "the file was written short";
        if (failure.isNotEmpty())
            break;
    }
    if (failure.isEmpty() && ! staging.moveFileTo (folder) && ! folder.isDirectory())
        failure = "the finished folder could not be moved into place";
    // Gone when it was moved; otherwise a failure, or another start made the folder meanwhile
    // (its own stands).
    staging.deleteRecursively();
    return failure.isEmpty() ? juce::Result::ok() : notMade (failure);
}
