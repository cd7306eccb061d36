// What the two audio demos share around the linked audio back end: the start-up
// checks and messages, freeing a channel of either kind, and the open-file filter.
#pragma once

#include <cstdint>

#include <QString>

class QWidget;

//! Filter of the open-file dialog: audio files the demos offer.
extern const QString kAudioFileFilter;

//! Where the audio back end is documented (the last line of the information box).
QString AudioBackEndDocumentation();

//! The start-up of an audio demo: interface version check (an error box and false
//! when it is not 2.4: the program ends), the default device at 44100 Hz (an error
//! box when it fails; the program goes on), then the information box unless
//! scripted runs skip it.
bool RunAudioStartup(QWidget* mainWindow);

//! Frees a channel whether it is a module or a stream; 0 is ignored.
void FreeAudioChannel(std::uint32_t channel);

//! Opens a file as a module first, then as a stream, with the given flag sets; 0 when neither opens.
std::uint32_t OpenAudioFile(const QString& fileName, std::uint32_t moduleFlags, std::uint32_t streamFlags);

//! Flag sets of the audio back end the demos open files with.
inline constexpr std::uint32_t kDecodingStreamFlags = 0x80220100u;
inline constexpr std::uint32_t kPlayingStreamFlags = 0x80020100u;
inline constexpr std::uint32_t kDecodingModuleFlags = 0x802A0100u;
inline constexpr std::uint32_t kPlayingModuleFlags = 0x800A0100u;
