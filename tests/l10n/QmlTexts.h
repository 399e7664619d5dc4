#pragma once

// Finds user-visible texts written into QML as literals instead of coming from the string table.
//
// A string literal counts when it holds a letter and is the value, or part of the value, of
// something the user sees or hears: a binding or an assignment of a property whose name says text
// (text, label, labels, title, hint, message, subtitle, note, description, nameFilters,
// placeholderText, ToolTip.text, Accessible.name, or a name ending in Text, Label, Title, Hint,
// Message, ...), or a value returned by a function so named (problemText()). Literals passed to a
// Tr call, compared with ===, used as a switch case or an object key, or logged are not texts.

#include <QList>
#include <QString>

namespace zelvo::test {

struct QmlText {
    int line = 0;      // 1-based
    QString owner;     // the property or function the literal goes into
    QString text;      // the literal's content, as written between the quotes

    bool operator==(const QmlText &) const = default;
};

// The literal texts of one QML document.
QList<QmlText> literalTexts(const QString &source);

} // namespace zelvo::test
