#pragma once

#include <QMetaType>
#include <QString>

namespace zelvo {

// Why a record could not be stored (or the store could not be read), in a form the user can act
// on: the kind picks the words shown, the detail names the file and the system's own text.
struct StoreError {
    enum class Kind {
        NoSpace,    // the disk (or the user's quota) is full
        Permission, // the file or its directory may not be written (or read)
        Busy,       // another process held the store's lock longer than a change waits
        Unreadable, // the store file exists but could not be opened or read
        Unsafe,     // the store file belongs to another user or others may write to it
        Io,         // any other failure of the system
    };

    Kind kind = Kind::Io;
    QString detail;

    // One line in English for the command line and the log: the cause, then the detail.
    QString text() const;
    // The kind for a system error number (errno) of a failed read or write.
    static Kind kindOfErrno(int error);

    bool operator==(const StoreError &) const = default;
};

} // namespace zelvo

Q_DECLARE_METATYPE(zelvo::StoreError)
