#pragma once

// Choosing a config file on the desktop: the platform's file dialog (text and .conf files, or
// any file), then the chosen file read as UTF-8 text of at most 8 MiB. The dialog is Qt Widgets'
// QFileDialog, which shows the system's own dialog where there is one: the reading and its
// limits are C++ anyway, the app already runs a QApplication for the tray, and no further QML
// module is needed.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace zelvo {

class StringsState;

class FilePick : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use App.files")
    Q_PROPERTY(bool picking READ picking NOTIFY pickingChanged)
public:
    // Asks the user for a file and calls back once with its path, or nothing when cancelled.
    using Chooser = std::function<void(std::function<void(std::optional<QString>)>)>;

    // Without a chooser, the platform's file dialog.
    explicit FilePick(StringsState *strings, QObject *parent = nullptr);
    FilePick(StringsState *strings, Chooser chooser, QObject *parent = nullptr);

    // Opens the dialog; the outcome arrives as textFilePicked, textFileFailed or pickCancelled.
    // Ignored while a dialog is open.
    Q_INVOKABLE void pickTextFile();
    bool picking() const { return m_picking; }

    // The dialog of the platform, with a title and name filters ("Images (*.png *.jpg)").
    static void openDialog(const QString &title, const QStringList &nameFilters,
                           std::function<void(std::optional<QString>)> done);

Q_SIGNALS:
    // The chosen file's text.
    void textFilePicked(const QString &text);
    // The chosen file could not be taken (unreadable, over 8 MiB, not UTF-8): the message to show.
    void textFileFailed(const QString &message);
    // The dialog was closed without a choice; nothing is to be shown.
    void pickCancelled();
    void pickingChanged();

private:
    void finish(std::optional<QString> path);
    // The text of a key in the app's language.
    QString text(const char *key) const;
    void setPicking(bool picking);

    StringsState *m_strings;
    Chooser m_chooser;
    bool m_picking = false;
};

} // namespace zelvo
