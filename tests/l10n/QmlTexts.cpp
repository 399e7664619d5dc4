#include "QmlTexts.h"

#include <QRegularExpression>

namespace zelvo::test {

namespace {

struct Literal {
    qsizetype open = 0;  // index of the opening quote
    qsizetype close = 0; // index of the closing quote
    QString text;
};

// The source with comments blanked and the insides of string literals replaced by 'x', so that
// brackets, commas and operators can be read without tripping over text; newlines are kept.
QString masked(const QString &source, QList<Literal> &literals)
{
    QString out = source;
    const qsizetype n = source.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source.at(i);
        if (c == u'/' && i + 1 < n && source.at(i + 1) == u'/') {
            for (; i < n && source.at(i) != u'\n'; ++i)
                out[i] = u' ';
        } else if (c == u'/' && i + 1 < n && source.at(i + 1) == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            for (; i < stop; ++i) {
                if (source.at(i) != u'\n')
                    out[i] = u' ';
            }
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            Literal literal;
            literal.open = i;
            qsizetype j = i + 1;
            for (; j < n && source.at(j) != c && source.at(j) != u'\n'; ++j) {
                if (source.at(j) == u'\\' && j + 1 < n) {
                    literal.text += source.at(j);
                    out[j] = u'x';
                    ++j;
                }
                literal.text += source.at(j);
                out[j] = u'x';
            }
            literal.close = j;
            literals.append(literal);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// A literal that may be text: it has a letter and is not a colour ("#EF4444").
bool mayBeText(const QString &text)
{
    static const QRegularExpression colour(QStringLiteral("^#[0-9A-Fa-f]{3,8}$"));
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }) && !colour.match(text).hasMatch();
}

// The names of properties and functions whose values are shown or read out.
bool isTextOwner(const QString &owner)
{
    static const QRegularExpression plain(QStringLiteral(
        "^(text|label|labels|title|hint|message|subtitle|note|description|nameFilters?|placeholderText|toolTip|tooltip)$"));
    static const QRegularExpression suffix(
        QStringLiteral("(Text|Label|Labels|Title|Hint|Message|Subtitle|Note|Description|Tooltip|ToolTip)$"));
    if (owner == u"Accessible.name" || owner == u"Accessible.description")
        return true;
    const QString last = owner.section(u'.', -1);
    return plain.match(last).hasMatch() || suffix.match(last).hasMatch();
}

// Calls whose arguments are keys or log lines, never texts shown as they are written.
bool isExemptCallee(const QString &callee)
{
    return callee.startsWith(u"Tr.") || callee.startsWith(u"App.strings.") || callee.startsWith(u"console.");
}

// The dotted name that ends just before `end` (exclusive), after skipping spaces.
QString nameBefore(const QString &m, qsizetype end)
{
    qsizetype j = end - 1;
    while (j >= 0 && m.at(j).isSpace())
        --j;
    const qsizetype last = j;
    while (j >= 0 && (m.at(j).isLetterOrNumber() || m.at(j) == u'_' || m.at(j) == u'.' || m.at(j) == u'$'))
        --j;
    return m.mid(j + 1, last - j);
}

// Whether the expression goes on across the newline at `at`: the line before ends in an operator
// or an opening, or the line after starts with one.
bool continuesAcross(const QString &m, qsizetype at)
{
    qsizetype b = at - 1;
    while (b >= 0 && m.at(b) != u'\n' && m.at(b).isSpace())
        --b;
    const qsizetype lineStart = m.lastIndexOf(u'\n', b < 0 ? 0 : b) + 1;
    const QString before = m.mid(lineStart, b - lineStart + 1).trimmed();
    static const QRegularExpression caseLabel(QStringLiteral("^(case\\b.*|default\\s*):$"));
    if (caseLabel.match(before).hasMatch())
        return false;
    static const QRegularExpression openEnd(QStringLiteral("([,(\\[?:+\\-*/=!]|&&|\\|\\|)$"));
    if (openEnd.match(before).hasMatch())
        return true;
    qsizetype a = at + 1;
    while (a < m.size() && m.at(a) != u'\n' && m.at(a).isSpace())
        ++a;
    static const QRegularExpression openStart(QStringLiteral("^([?:+.)\\]]|&&|\\|\\|)"));
    return openStart.match(QStringView(m).mid(a, 2).toString()).hasMatch();
}

// The next and previous non-space characters' text around a literal, for the checks that tell a
// compared value, a case label or an object key from a text.
QString tokenAfter(const QString &m, qsizetype from)
{
    qsizetype j = from;
    while (j < m.size() && m.at(j).isSpace())
        ++j;
    return m.mid(j, 3);
}

QString tokenBefore(const QString &m, qsizetype end)
{
    qsizetype j = end - 1;
    while (j >= 0 && m.at(j).isSpace())
        --j;
    return m.mid(std::max<qsizetype>(0, j - 3), std::min<qsizetype>(4, j + 1));
}

} // namespace

QList<QmlText> literalTexts(const QString &source)
{
    QList<Literal> literals;
    const QString m = masked(source, literals);
    QList<QmlText> found;

    static const QRegularExpression comparison(QStringLiteral("(===|!==|==|!=)$"));
    static const QRegularExpression comparisonAfter(QStringLiteral("^(===|!==|==|!=)"));
    static const QRegularExpression assignment(QStringLiteral("([A-Za-z_$][\\w.$]*)\\s*=(?![=>])"));
    static const QRegularExpression binding(QStringLiteral(
        "^(?:readonly\\s+|required\\s+|default\\s+)*(?:property\\s+[\\w<>.]+\\s+)?([A-Za-z_][\\w.]*)\\s*:"));
    static const QRegularExpression caseValue(QStringLiteral("\\bcase$"));
    static const QRegularExpression functionName(QStringLiteral("\\bfunction\\s+([A-Za-z_$][\\w$]*)"));

    for (const Literal &literal : literals) {
        if (!mayBeText(literal.text))
            continue;
        const QString before = tokenBefore(m, literal.open);
        const QString after = tokenAfter(m, literal.close + 1);
        if (comparison.match(before).hasMatch() || comparisonAfter.match(after).hasMatch())
            continue; // a value compared with, not shown
        if (caseValue.match(before).hasMatch())
            continue;
        if (after.startsWith(u':') && (before.endsWith(u'{') || before.endsWith(u',')))
            continue; // an object key

        // Back to the start of the statement or object field the literal is part of.
        qsizetype start = 0;
        qsizetype comma = -1;
        int depth = 0;
        bool exempt = false;
        for (qsizetype i = literal.open - 1; i >= 0; --i) {
            const QChar c = m.at(i);
            if (c == u')' || c == u']' || c == u'}') {
                ++depth;
                continue;
            }
            if (c == u'(' || c == u'[' || c == u'{') {
                if (depth > 0) {
                    --depth;
                    continue;
                }
                if (c == u'(' && isExemptCallee(nameBefore(m, i))) {
                    exempt = true;
                    break;
                }
                if (c == u'{') {
                    start = (comma >= 0 ? comma : i) + 1;
                    break;
                }
                comma = -1; // the commas seen were between arguments or elements
                continue;
            }
            if (depth > 0)
                continue;
            if (c == u';') {
                start = i + 1;
                break;
            }
            if (c == u',') {
                if (comma < 0)
                    comma = i;
                continue;
            }
            // A newline ends the statement unless the expression goes on, or a comma has shown that
            // the literal sits in a list whose bracket is still ahead.
            if (c == u'\n' && comma < 0 && !continuesAcross(m, i)) {
                start = i + 1;
                break;
            }
        }
        if (exempt)
            continue;

        QString statement = m.mid(start, literal.open - start).trimmed();
        static const QRegularExpression caseLead(QStringLiteral("^(case\\b[^:]*|default\\s*):"));
        statement.remove(caseLead);
        statement = statement.trimmed();

        QString owner;
        QRegularExpressionMatchIterator assignments = assignment.globalMatch(statement);
        while (assignments.hasNext())
            owner = assignments.next().captured(1);
        if (owner.isEmpty()) {
            const QRegularExpressionMatch bound = binding.match(statement);
            if (bound.hasMatch()) {
                owner = bound.captured(1);
            } else if (statement.startsWith(QStringLiteral("return"))) {
                QRegularExpressionMatchIterator functions = functionName.globalMatch(m.left(start));
                while (functions.hasNext())
                    owner = functions.next().captured(1);
            }
        }
        if (owner.isEmpty() || !isTextOwner(owner))
            continue;
        const int line = int(source.left(literal.open).count(u'\n')) + 1;
        found.append({line, owner, literal.text});
    }
    return found;
}

} // namespace zelvo::test
