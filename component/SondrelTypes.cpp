/*
 * Builds the out-of-bounds message from the index and count, keeping both for callers.
 */
#include "component/SondrelTypes.h"

ESondrelListIndexError::ESondrelListIndexError(std::int64_t index, std::int64_t count)
    : ESondrelError(QStringLiteral("List index out of bounds (%1): the list holds %2 item(s).").arg(index).arg(count))
    , Index(index)
    , Count(count)
{
}
