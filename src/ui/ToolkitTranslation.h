#pragma once

#include <QObject>
#include <QString>

class QTranslator;

namespace zelvo {

class StringsState;

// The toolkit's own texts (the file dialogs' buttons and labels, the text fields' context menu)
// in the app's language: Qt's translation of its base module for that language, installed in the
// application and replaced whenever the language changes. A language Qt has no translation for
// (and English) leaves the toolkit's English.
class ToolkitTranslation : public QObject
{
    Q_OBJECT

public:
    explicit ToolkitTranslation(StringsState *strings, QObject *parent = nullptr);
    ~ToolkitTranslation() override;

    // The language whose translation is installed; empty when none is.
    QString installed() const { return m_installed; }

private:
    void apply(const QString &locale);

    QTranslator *m_translator = nullptr;
    QString m_installed;
};

} // namespace zelvo
