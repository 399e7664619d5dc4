/*
 * Lets the user choose one file and turns the outcome into a signal: its text, a message to show,
 * or a cancellation. The chooser is a replaceable function that reports through a callback, and a
 * flag held from request to answer keeps a second pick from starting meanwhile.
 */
#include "FilePick.h"

#include "l10n/LocaleProviders.h"
#include "l10n/Strings.h"
#include "shell/TextFile.h"
#include "util/Log.h"

#include <QFileDialog>
#include <QPointer>

namespace zelvo {

FilePick::FilePick(StringsState *strings, QObject *parent)
    : FilePick(strings, Chooser{}, parent)
{
}

FilePick::FilePick(StringsState *strings, Chooser chooser, QObject *parent)
    : QObject(parent)
    , m_strings(strings)
    , m_chooser(std::move(chooser))
{
    if (!m_chooser) {
        // Labels are looked up each time the chooser runs, so a dialog uses the strings current at
        // that moment.
        m_chooser = [this](std::function<void(std::optional<QString>)> done) {
            openDialog(text("selectFile"),
                       {text("filterConfigFiles") + QStringLiteral(" (*.txt *.conf)"), text("filterAllFiles") + QStringLiteral(" (*)")},
                       std::move(done));
        };
    }
}

QString FilePick::text(const char *key) const
{
    const QString k = QString::fromLatin1(key);
    return m_strings ? m_strings->t(k) : Strings().t(k);
}

void FilePick::openDialog(const QString &title, const QStringList &nameFilters,
                          std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(nullptr, title);
    // The dialog has no parent to delete it, so it frees itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(nameFilters);
    // finished arrives for acceptance and rejection alike, so done is called in both cases; an
    // accepted dialog with no selection counts as cancelled.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            done(files.first());
        else
            done(std::nullopt);
    });
    dialog->open();
}

void FilePick::pickTextFile()
{
    if (m_picking)
        return;
    // Must come before the chooser: one that answers at once runs finish() inside the call, and
    // setting the flag afterwards would leave it stuck at true.
    setPicking(true);
    // The answer can come after this object is gone; it is then dropped.
    QPointer<FilePick> self(this);
    m_chooser([self](std::optional<QString> path) {
        if (self)
            self->finish(std::move(path));
    });
}

void FilePick::finish(std::optional<QString> path)
{
    // Reset before any outcome is signalled, so a handler may start the next pick straight away.
    setPicking(false);
    if (!path) {
        Q_EMIT pickCancelled();
        return;
    }
    TextFileRead read = readTextFile(*path);
    if (!read.ok()) {
        logLine(QStringLiteral("[files] picked file not read: %1").arg(textFileErrorName(read.error)));
        Q_EMIT textFileFailed(text("fileReadFailed"));
        return;
    }
    Q_EMIT textFilePicked(read.text);
}

void FilePick::setPicking(bool picking)
{
    if (m_picking == picking)
        return;
    m_picking = picking;
    Q_EMIT pickingChanged();
}

} // namespace zelvo
