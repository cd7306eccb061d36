// The entry point table filled from the audio back end linked into the program (the demos and tests),
// for the reading code that otherwise uses the display library's run-time binding.
#pragma once

#include "BindAudioLibrary.h"

namespace sondrel::library {

//! The linked back end's entry points. Only programs that link libSondrel3DAudio include this.
inline AudioLibraryFunctions LinkedAudioLibraryFunctions()
{
    AudioLibraryFunctions f;
    f.BASS_GetVersion = &::BASS_GetVersion;
    f.BASS_Init = &::BASS_Init;
    f.BASS_Free = &::BASS_Free;
    f.BASS_Stop = &::BASS_Stop;
    f.BASS_StreamCreateFile = &::BASS_StreamCreateFile;
    f.BASS_MusicLoad = &::BASS_MusicLoad;
    f.BASS_ChannelGetInfo = &::BASS_ChannelGetInfo;
    f.BASS_ChannelGetLength = &::BASS_ChannelGetLength;
    f.BASS_ChannelGetPosition = &::BASS_ChannelGetPosition;
    f.BASS_ChannelSetPosition = &::BASS_ChannelSetPosition;
    f.BASS_ChannelIsActive = &::BASS_ChannelIsActive;
    f.BASS_ChannelGetData = &::BASS_ChannelGetData;
    f.BASS_ChannelBytes2Seconds = &::BASS_ChannelBytes2Seconds;
    f.BASS_ChannelPlay = &::BASS_ChannelPlay;
    f.BASS_ChannelPause = &::BASS_ChannelPause;
    f.BASS_ChannelStop = &::BASS_ChannelStop;
    f.BASS_ChannelSetSync = &::BASS_ChannelSetSync;
    f.BASS_ChannelRemoveSync = &::BASS_ChannelRemoveSync;
    f.BASS_ErrorGetCode = &::BASS_ErrorGetCode;
    f.BASS_StreamFree = &::BASS_StreamFree;
    f.BASS_MusicFree = &::BASS_MusicFree;
    f.Sondrel3DAudio_Spectra512 = &::Sondrel3DAudio_Spectra512;
    return f;
}

} // namespace sondrel::library
