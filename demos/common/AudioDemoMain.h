// The shared body of the audio demos' main function.
#pragma once

class TAudioDemoWindow;

//! Shows window centred, forwards the wheel to its display's view, runs the
//! start-up checks (false: the program ends with status 1), opens the file named
//! by the first argument when there is one, and runs the event loop.
int RunAudioDemo(TAudioDemoWindow& window);
