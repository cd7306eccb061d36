// Xlib stays in a file of its own: its macros clash with Qt's names.
#include <X11/Xlib.h>

void InitXlibThreads()
{
    XInitThreads();
}
