#pragma once

#include "Sondrel3DAudio.h"

#include <mutex>
#include <string>

namespace sondrel::library {

//! Outcome of binding the audio back end at run time.
enum class AudioBindResult {
    Bound,            //!< every entry point resolved
    LibraryNotFound,  //!< the file could not be loaded
    EntryPointMissing //!< the file lacks an entry point; it was released again
};

//! The result a load call returns for a binding outcome: 0 when bound, 5 when the back end is unusable.
constexpr int loadResultFor(AudioBindResult result) { return result == AudioBindResult::Bound ? 0 : 5; }

//! The audio back end's entry points that the display library calls, resolved by name.
struct AudioLibraryFunctions {
    decltype(&::BASS_GetVersion) BASS_GetVersion {nullptr};                     //!< interface version
    decltype(&::BASS_Init) BASS_Init {nullptr};                                 //!< opens the output
    decltype(&::BASS_Free) BASS_Free {nullptr};                                 //!< closes the output
    decltype(&::BASS_Stop) BASS_Stop {nullptr};                                 //!< pauses every channel
    decltype(&::BASS_StreamCreateFile) BASS_StreamCreateFile {nullptr};         //!< opens a stream
    decltype(&::BASS_MusicLoad) BASS_MusicLoad {nullptr};                       //!< opens a module
    decltype(&::BASS_ChannelGetInfo) BASS_ChannelGetInfo {nullptr};             //!< rate and channels
    decltype(&::BASS_ChannelGetLength) BASS_ChannelGetLength {nullptr};         //!< length in bytes
    decltype(&::BASS_ChannelGetPosition) BASS_ChannelGetPosition {nullptr};     //!< position in bytes
    decltype(&::BASS_ChannelSetPosition) BASS_ChannelSetPosition {nullptr};     //!< seeks
    decltype(&::BASS_ChannelIsActive) BASS_ChannelIsActive {nullptr};           //!< play state
    decltype(&::BASS_ChannelGetData) BASS_ChannelGetData {nullptr};             //!< samples or spectrum
    decltype(&::BASS_ChannelBytes2Seconds) BASS_ChannelBytes2Seconds {nullptr}; //!< bytes to seconds
    decltype(&::BASS_ChannelPlay) BASS_ChannelPlay {nullptr};                   //!< plays
    decltype(&::BASS_ChannelPause) BASS_ChannelPause {nullptr};                 //!< pauses
    decltype(&::BASS_ChannelStop) BASS_ChannelStop {nullptr};                   //!< stops
    decltype(&::BASS_ChannelSetSync) BASS_ChannelSetSync {nullptr};             //!< adds a position sync
    decltype(&::BASS_ChannelRemoveSync) BASS_ChannelRemoveSync {nullptr};       //!< removes a sync
    decltype(&::BASS_ErrorGetCode) BASS_ErrorGetCode {nullptr};                 //!< last error
    decltype(&::BASS_StreamFree) BASS_StreamFree {nullptr};                     //!< frees a stream
    decltype(&::BASS_MusicFree) BASS_MusicFree {nullptr};                       //!< frees a module
    //! The FFT512 spectrum of frames in hand; optional: null when the back end lacks it (the sonogram
    //! reading then asks the channel for each spectrum).
    decltype(&::Sondrel3DAudio_Spectra512) Sondrel3DAudio_Spectra512 {nullptr};
};

//! Binds the audio back end by file name at run time, reusing a copy the process already holds.
//! Once bound it stays bound: nothing unbinds it. Safe to call from any thread.
class AudioLibraryBinding {
public:
    //! The back end's file name (its SONAME: the link name libSondrel3DAudio.so comes only with the
    //! development files), searched as the dynamic loader searches. The build names it, so that it
    //! follows the version.
    static const char* const defaultFileName;

    //! Binds fileName unless already bound; on failure nothing stays loaded that this call loaded.
    AudioBindResult bind(const std::string& fileName = defaultFileName);
    //! True once a bind succeeded.
    bool bound() const;
    //! The resolved entry points; all null until bound.
    const AudioLibraryFunctions& functions() const { return functions_; }
    //! Why the last bind failed: the loader's message or the missing entry point's name.
    std::string failure() const;
    //! True when the bind loaded the file itself, false when the process already held it.
    bool loadedByBinding() const;

private:
    mutable std::mutex mutex_;
    AudioLibraryFunctions functions_;
    void* module_ {nullptr};
    bool loaded_ {false};
    std::string failure_;
};

} // namespace sondrel::library
