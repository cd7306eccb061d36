// Handler types of the component's events. An empty handler is unassigned and skipped.
#pragma once

#include <functional>

#include "component/SondrelTypes.h"

// Forward declarations are enough here because every handler type below takes these classes only
// by pointer.
class QObject;
class TSondrelItem;
// Handlers that return a double, a QString or a TSondrelPlayStatus are asked for an answer rather
// than told of a change; calling an empty std::function throws std::bad_function_call, so each
// handler must be tested before it is called.
class TSondrelGraphItem;
// The parameters taken by non-const reference (allow, wheelDelta, charCode and the selection and
// cursor strings) let a handler change the value, and the caller sees that change once the handler
// returns.
class TSondrelMarker;

using TSondrelSelectionEvent = std::function<void(QObject* sender, TSondrelItem* item, TSondrelGraphItem* graphItem)>;
using TSondrelMarkerChangeEvent = std::function<void(QObject* sender, TSondrelItem* item, TSondrelMarker* marker,
                                                     TSondrelMarkerChangeType changeType, bool& allow)>;
using TSondrelNeedSamplesEvent = std::function<void(QObject* sender, TSondrelItem* item, TSondrelGraphItem* graphItem)>;
using TSondrelItemEvent = std::function<void(QObject* sender, TSondrelItem* item)>;
using TSondrelNotifyEvent = std::function<void(QObject* sender)>;
using TSondrelMouseEvent = std::function<void(QObject* sender, int button, int x, int y)>;
using TSondrelMouseMoveEvent = std::function<void(QObject* sender, int x, int y)>;
using TSondrelMouseWheelEvent = std::function<void(QObject* sender, std::int16_t& wheelDelta)>;
using TSondrelPlayEvent = std::function<void(QObject* sender, TSondrelItem* item, double position)>;
using TSondrelKeyDownEvent = std::function<void(QObject* sender, std::uint16_t& charCode)>;
using TSondrelDblClickEvent = std::function<void(QObject* sender, int x, int y, TSondrelItem* item, TSondrelMarker* marker)>;
using TSondrelNeedPlaybackPositionEvent = std::function<double(QObject* sender, TSondrelItem* item)>;
using TSondrelGraphItemEvent = std::function<void(QObject* sender, TSondrelGraphItem* graphItem)>;
using TSondrelNeedAxisTextEvent = std::function<QString(QObject* sender, TSondrelItem* item, double value)>;
using TSondrelNeedPlayStatusEvent = std::function<TSondrelPlayStatus(QObject* sender, TSondrelItem* item)>;
using TSondrelZoomEvent = std::function<QString(QObject* sender, TSondrelItem* item, double newZoom)>;
using TSondrelSelectionTextNeededEvent = std::function<void(QObject* sender, TSondrelItem* item, TSondrelGraphItem* graphItem,
                                                            QString& selectionStart, QString& selectionEnd, QString& selectionLength)>;
using TSondrelCursorPositionTextNeededEvent = std::function<void(QObject* sender, TSondrelItem* item, TSondrelGraphItem* graphItem,
                                                                 double position, QString& cursorPosition)>;
using TSondrelCustomControlClickEvent = std::function<void(QObject* sender, int index)>;
