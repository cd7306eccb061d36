// The one file that loads the audio back end with dlopen.
#include "BindAudioLibrary.h"

#include <dlfcn.h>

#include <vector>

namespace sondrel::library {
namespace {

//! Looks up one entry point; records its name when it is missing.
template <typename Function>
bool resolve(void* module, const char* name, Function& function, std::string& missing)
{
    function = reinterpret_cast<Function>(dlsym(module, name));
    if (function == nullptr)
        missing = name;
    return function != nullptr;
}

bool resolveAll(void* module, AudioLibraryFunctions& f, std::string& missing)
{
    return resolve(module, "BASS_GetVersion", f.BASS_GetVersion, missing) &&
           resolve(module, "BASS_Init", f.BASS_Init, missing) &&
           resolve(module, "BASS_Free", f.BASS_Free, missing) &&
           resolve(module, "BASS_Stop", f.BASS_Stop, missing) &&
           resolve(module, "BASS_StreamCreateFile", f.BASS_StreamCreateFile, missing) &&
           resolve(module, "BASS_MusicLoad", f.BASS_MusicLoad, missing) &&
           resolve(module, "BASS_ChannelGetInfo", f.BASS_ChannelGetInfo, missing) &&
           resolve(module, "BASS_ChannelGetLength", f.BASS_ChannelGetLength, missing) &&
           resolve(module, "BASS_ChannelGetPosition", f.BASS_ChannelGetPosition, missing) &&
           resolve(module, "BASS_ChannelSetPosition", f.BASS_ChannelSetPosition, missing) &&
           resolve(module, "BASS_ChannelIsActive", f.BASS_ChannelIsActive, missing) &&
           resolve(module, "BASS_ChannelGetData", f.BASS_ChannelGetData, missing) &&
           resolve(module, "BASS_ChannelBytes2Seconds", f.BASS_ChannelBytes2Seconds, missing) &&
           resolve(module, "BASS_ChannelPlay", f.BASS_ChannelPlay, missing) &&
           resolve(module, "BASS_ChannelPause", f.BASS_ChannelPause, missing) &&
           resolve(module, "BASS_ChannelStop", f.BASS_ChannelStop, missing) &&
           resolve(module, "BASS_ChannelSetSync", f.BASS_ChannelSetSync, missing) &&
           resolve(module, "BASS_ChannelRemoveSync", f.BASS_ChannelRemoveSync, missing) &&
           resolve(module, "BASS_ErrorGetCode", f.BASS_ErrorGetCode, missing) &&
           resolve(module, "BASS_StreamFree", f.BASS_StreamFree, missing) &&
           resolve(module, "BASS_MusicFree", f.BASS_MusicFree, missing);
}

//! Where to look for a bare file name besides the loader's own search: next to the module holding
//! this code, and in the lib/ beside its bin/ (the build's layout). The loader's search alone is not
//! enough: it uses the search path of whoever calls dlopen, which sanitizers replace with their own.
std::vector<std::string> placesBesideThisModule(const std::string& fileName)
{
    Dl_info self {};
    if (fileName.find('/') != std::string::npos ||
        dladdr(reinterpret_cast<void*>(&placesBesideThisModule), &self) == 0 || self.dli_fname == nullptr)
        return {};
    std::string path = self.dli_fname;
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string directory = path.substr(0, slash + 1);
    return {directory + fileName, directory + "../lib/" + fileName};
}

} // namespace

const char* const AudioLibraryBinding::defaultFileName = SONDREL_AUDIO_SONAME;

AudioBindResult AudioLibraryBinding::bind(const std::string& fileName)
{
    std::lock_guard lock(mutex_);
    if (module_ != nullptr)
        return AudioBindResult::Bound;
    dlerror();
    // A copy the process holds already (linked, or loaded by someone else) is reused as it is.
    void* module = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    bool loaded = false;
    if (module == nullptr) {
        module = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
        const char* message = dlerror();
        failure_ = message != nullptr ? message : "cannot load " + fileName;
        for (const std::string& place : placesBesideThisModule(fileName)) {
            if (module != nullptr)
                break;
            module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        loaded = module != nullptr;
    }
    if (module == nullptr)
        return AudioBindResult::LibraryNotFound;
    AudioLibraryFunctions resolved;
    std::string missing;
    if (!resolveAll(module, resolved, missing)) {
        // Gives back this call's reference: a file this call loaded is unloaded again.
        dlclose(module);
        failure_ = missing;
        return AudioBindResult::EntryPointMissing;
    }
    // Optional: a back end without it still reads sonograms, one spectrum request per column.
    std::string optional;
    resolve(module, "Sondrel3DAudio_Spectra512", resolved.Sondrel3DAudio_Spectra512, optional);
    functions_ = resolved;
    module_ = module;
    loaded_ = loaded;
    failure_.clear();
    return AudioBindResult::Bound;
}

bool AudioLibraryBinding::bound() const
{
    std::lock_guard lock(mutex_);
    return module_ != nullptr;
}

std::string AudioLibraryBinding::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

bool AudioLibraryBinding::loadedByBinding() const
{
    std::lock_guard lock(mutex_);
    return loaded_;
}

} // namespace sondrel::library
