// The process's Xlib error handlers, kept across the creation of the Qt application (which installs
// its own): a host that set handlers keeps them.
#pragma once

//! Remembers the current Xlib error and I/O error handlers.
void SaveXlibErrorHandlers();
//! Puts the remembered handlers back.
void RestoreXlibErrorHandlers();
//! True when an X11 display can be opened (DISPLAY names a reachable server).
bool X11DisplayReachable();
