#include "NoteNameDocument.h"

#include "ControlTexts.h"

namespace NoteNameDocument
{
namespace
{
constexpr int numChannels = 16;
const juce::String nameSet ("Tracks"), noteList ("Track keys");

juce::XmlElement* addTextElement (juce::XmlElement& parent, const juce::String& name, const juce::String& text)
{
    auto* element = parent.createNewChildElement (name);
    element->addTextElement (text);
    return element;
}
} // namespace

juce::String midnam (const juce::String& model, const juce::String& kitName, const std::array<int, 8>& keys,
                     const std::array<juce::String, 8>& codes)
{
    juce::XmlElement document ("MIDINameDocument");
    addTextElement (document, "Author", "Vornalto");

    auto& device = *document.createNewChildElement ("MasterDeviceNames");
    addTextElement (device, "Manufacturer", "Vornalto");
    addTextElement (device, "Model", model);

    // Every channel plays the tracks: a track answers its key on any channel.
    auto& mode = *device.createNewChildElement ("CustomDeviceMode");
    mode.setAttribute ("Name", "Default");
    auto& assignments = *mode.createNewChildElement ("ChannelNameSetAssignments");

    auto& channels = *device.createNewChildElement ("ChannelNameSet");
    channels.setAttribute ("Name", nameSet);
    auto& available = *channels.createNewChildElement ("AvailableForChannels");

    for (int channel = 1; channel <= numChannels; ++channel)
    {
        auto* assign = assignments.createNewChildElement ("ChannelNameSetAssign");
        assign->setAttribute ("Channel", channel);
        assign->setAttribute ("NameSet", nameSet);

        auto* availableChannel = available.createNewChildElement ("AvailableChannel");
        availableChannel->setAttribute ("Channel", channel);
        availableChannel->setAttribute ("Available", "true");
    }

    channels.createNewChildElement ("UsesNoteNameList")->setAttribute ("Name", noteList);

    // Hosts look the note names up through the patch a channel plays: the kit is that patch.
    auto& bank = *channels.createNewChildElement ("PatchBank");
    bank.setAttribute ("Name", "Kit");
    auto& patch = *bank.createNewChildElement ("PatchNameList")->createNewChildElement ("Patch");
    patch.setAttribute ("Number", "1");
    patch.setAttribute ("Name", kitName.isNotEmpty() ? kitName : juce::String ("Kit"));
    patch.setAttribute ("ProgramChange", 0);
    patch.createNewChildElement ("UsesNoteNameList")->setAttribute ("Name", noteList);

    auto& notes = *device.createNewChildElement ("NoteNameList");
    notes.setAttribute ("Name", noteList);

    for (int key = 0; key < 128; ++key)
    {
        if (const auto name = ControlTexts::drumName (key, keys, codes); name.isNotEmpty())
        {
            auto* note = notes.createNewChildElement ("Note");
            note->setAttribute ("Number", key);
            note->setAttribute ("Name", name);
        }
    }

    juce::XmlElement::TextFormat format;
    format.dtd = "<!DOCTYPE MIDINameDocument PUBLIC \"-//MIDI Manufacturers Association//DTD MIDINameDocument 1.0//EN\" "
                 "\"http://dev.midi.org/dtds/MIDINameDocument10.dtd\">";
    return document.toString (format);
}
} // namespace NoteNameDocument
