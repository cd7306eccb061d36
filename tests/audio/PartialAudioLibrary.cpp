// A stand-in back end that offers only some entry points, for the binder's failure path.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint32_t BASS_GetVersion(void) { return 0x02040000u; }
