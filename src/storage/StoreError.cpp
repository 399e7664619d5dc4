/*
 * Turns a storage failure into one line of text, and a system error number into the kind that
 * picks its words.
 */
#include "storage/StoreError.h"

#include <cerrno>

namespace zelvo {

QString StoreError::text() const
{
    QString cause;
    // There is no default case, so a new kind needs its own words here or its cause stays empty.
    switch (kind) {
    case Kind::NoSpace:
        cause = QStringLiteral("not stored: the disk is full");
        break;
    case Kind::Permission:
        cause = QStringLiteral("not stored: permission denied");
        break;
    case Kind::Busy:
        cause = QStringLiteral("not stored: the store is busy (another Zelvonet process holds its lock)");
        break;
    case Kind::Unreadable:
        // Also the answer to a read: nothing can be listed, and nothing is written over the file.
        cause = QStringLiteral("the store file cannot be read; nothing is stored over it");
        break;
    case Kind::Unsafe:
        cause = QStringLiteral("not stored: the store file is not safe to use");
        break;
    case Kind::Io:
        cause = QStringLiteral("not stored: the store could not be written");
        break;
    }
    // NoSpace with the detail "a.json" gives "not stored: the disk is full (a.json)"; without a
    // detail the brackets are left out.
    return detail.isEmpty() ? cause : cause + QStringLiteral(" (") + detail + QLatin1Char(')');
}

StoreError::Kind StoreError::kindOfErrno(int error)
{
    // Busy, Unreadable and Unsafe never come from here; callers set them themselves. EDQUOT is
    // guarded because some platforms do not define it.
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        return Kind::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return Kind::Permission;
    default:
        return Kind::Io;
    }
}

} // namespace zelvo
