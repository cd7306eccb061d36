// The lines of the demos' help texts that list the keys.
#pragma once

#include <QStringList>

//! The keys of the display, one help line each.
QStringList KeyboardHelpLines();
