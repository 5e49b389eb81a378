/*
 * Turns any caught exception into a pending error: a QsError keeps its number and text, bad_alloc
 * becomes OutOfMemory, anything else InvalidCall with its what() text.
 */
#include "base/qserror.h"
#include <new>

PendingError::PendingError(const std::exception &e)
{
    if (auto q = dynamic_cast<const QsError *>(&e)) {
        number = q->number;
        description = q->description;
    } else if (dynamic_cast<const std::bad_alloc *>(&e)) {
        number = qserr::OutOfMemory;
        description = QStringLiteral("Out of memory");
    } else {
        number = qserr::InvalidCall;
        description = QString::fromLocal8Bit(e.what());
    }
}
