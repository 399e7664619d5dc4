/*
 * Loads Qt's "qtbase" translation for the app's locale and swaps it in the application. The
 * constructor and the strings object's changed signal both lead to apply, which takes the old
 * translator out before it looks for a new one. Between calls, m_installed names a locale only
 * while m_translator is set.
 */
#include "ToolkitTranslation.h"

#include "l10n/LocaleProviders.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace zelvo {

ToolkitTranslation::ToolkitTranslation(StringsState *strings, QObject *parent)
    : QObject(parent)
{
    if (!strings)
        return;
    apply(strings->locale());
    connect(strings, &StringsState::changed, this, [this, strings] { apply(strings->locale()); });
}

ToolkitTranslation::~ToolkitTranslation()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator);
}

void ToolkitTranslation::apply(const QString &locale)
{
    // After English or a failed load m_installed is empty, so a locale without a translation is
    // looked up again at the next change.
    if (locale == m_installed)
        return;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
        m_installed.clear();
    }
    if (locale.isEmpty() || locale.startsWith(QLatin1String("en")))
        return;
    // Qt's own folder, then a "translations" folder beside the program (where a Windows
    // installation keeps them). Chinese finds zh_CN through the locale's fallbacks.
    auto translator = std::make_unique<QTranslator>();
    const QLocale qtLocale(locale);
    const QString prefix = QStringLiteral("qtbase");
    const QString separator = QStringLiteral("_");
    if (!translator->load(qtLocale, prefix, separator, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && !translator->load(qtLocale, prefix, separator,
                             QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        return;
    // Ownership moves here only after a load succeeded; on the return above, the unique_ptr frees
    // the unused translator.
    m_translator = translator.release();
    QCoreApplication::installTranslator(m_translator);
    m_installed = locale;
}

} // namespace zelvo
