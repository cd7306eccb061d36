// Start-up pieces every demo program shares.
#pragma once

class QWidget;

//! Lets the renderer's own Xlib connections run beside Qt's; call before anything else.
void InitXlibThreads();
//! Centres a top-level window on its screen, as the programs open their windows.
void CentreOnScreen(QWidget* window);
