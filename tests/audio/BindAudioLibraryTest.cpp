// Binding the audio back end at run time: by name from the build, wrong names, missing entry points.
#include "BindAudioLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace sondrel::library {
namespace {

// dlopen with RTLD_NOLOAD returns a handle only when the library is already resident and never
// loads it. The handle it returns adds a reference, so it is closed at once and the library's
// reference count is left as it was.
bool processHolds(const char* path)
{
    void* module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr)
        dlclose(module);
    return module != nullptr;
}

TEST(BindAudioLibrary, BindsTheBackEndByFileNameAndReusesTheCopyHeld)
{
    AudioLibraryBinding binding;
    EXPECT_FALSE(binding.bound());
    // bind() without an argument uses the file name the build supplies; failure() is streamed so a
    // failed assertion shows the reason.
    ASSERT_EQ(binding.bind(), AudioBindResult::Bound) << binding.failure();
    EXPECT_TRUE(binding.bound());
    // loadResultFor maps a bind result to a number: Bound gives 0, and both failure results below
    // give 5.
    EXPECT_EQ(loadResultFor(AudioBindResult::Bound), 0);
    const AudioLibraryFunctions& audio = binding.functions();
    EXPECT_EQ(audio.BASS_GetVersion() >> 16, BASS_VERSION_2_4);
    // Calls through the bound table with handle 0 show that the pointers reach working code: an
    // invalid handle has an all-ones length and sets BASS_ERROR_HANDLE.
    EXPECT_EQ(audio.BASS_ChannelGetLength(0, BASS_POS_BYTE), ~QWORD {0});
    EXPECT_EQ(audio.BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // A binding that is already bound reports Bound even for a wrong name, so the working table is
    // not replaced.
    EXPECT_EQ(binding.bind("no-such-library.so"), AudioBindResult::Bound) << "a bound binding stays bound";

    // A second binding finds the copy the process holds now and does not load another.
    AudioLibraryBinding again;
    ASSERT_EQ(again.bind(SONDREL_AUDIO_LIBRARY_PATH), AudioBindResult::Bound) << again.failure();
    // The second binding found the resident copy instead of loading it, and the equal function
    // addresses show both tables point into that one copy.
    EXPECT_FALSE(again.loadedByBinding());
    EXPECT_EQ(again.functions().BASS_GetVersion, audio.BASS_GetVersion);
}

TEST(BindAudioLibrary, WrongFileNameFailsCleanly)
{
    AudioLibraryBinding binding;
    EXPECT_EQ(binding.bind("libSondrel3DAudio-missing.so"), AudioBindResult::LibraryNotFound);
    EXPECT_EQ(loadResultFor(AudioBindResult::LibraryNotFound), 5);
    EXPECT_FALSE(binding.bound());
    EXPECT_NE(binding.failure(), "");
    // After a failed bind the table stays empty.
    EXPECT_EQ(binding.functions().BASS_GetVersion, nullptr);
    // A later bind with the right name succeeds.
    EXPECT_EQ(binding.bind(), AudioBindResult::Bound) << binding.failure();
}

TEST(BindAudioLibrary, MissingEntryPointFailsAndReleasesWhatItLoaded)
{
    // The library must not be resident beforehand, or the later check that the binder unloaded it
    // would prove nothing.
    ASSERT_FALSE(processHolds(SONDREL_PARTIAL_AUDIO_LIBRARY_PATH));
    AudioLibraryBinding binding;
    EXPECT_EQ(binding.bind(SONDREL_PARTIAL_AUDIO_LIBRARY_PATH), AudioBindResult::EntryPointMissing);
    EXPECT_EQ(loadResultFor(AudioBindResult::EntryPointMissing), 5);
    // failure() names the entry point that could not be resolved; the partial library exports only
    // BASS_GetVersion.
    EXPECT_EQ(binding.failure(), "BASS_Init");
    EXPECT_FALSE(binding.bound());
    EXPECT_EQ(binding.functions().BASS_GetVersion, nullptr) << "no half-bound state";
    EXPECT_FALSE(processHolds(SONDREL_PARTIAL_AUDIO_LIBRARY_PATH)) << "the binder unloaded what it loaded";

    // A copy someone else holds is left loaded.
    void* held = dlopen(SONDREL_PARTIAL_AUDIO_LIBRARY_PATH, RTLD_NOW);
    // The test now holds its own reference, so the binder's dlclose can drop only the binder's
    // reference.
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(binding.bind(SONDREL_PARTIAL_AUDIO_LIBRARY_PATH), AudioBindResult::EntryPointMissing);
    EXPECT_TRUE(processHolds(SONDREL_PARTIAL_AUDIO_LIBRARY_PATH));
    dlclose(held);
    // The library goes away only when the test releases its own reference, which shows the failed
    // bind kept no reference.
    EXPECT_FALSE(processHolds(SONDREL_PARTIAL_AUDIO_LIBRARY_PATH)) << "the binder's reference was given back";
}

} // namespace
} // namespace sondrel::library
