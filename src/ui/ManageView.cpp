/*
 * Runs the sheet through which configs and subscriptions are added, one session from open() to
 * closed(). The add methods start coroutines that wait for the library services and end by asking
 * for the sheet to close, or by showing a message. Since the sheet can be closed, reopened or
 * destroyed during a wait, each of the adding coroutines keeps a copy of m_alive and of the
 * session number and gives up when either no longer holds. closed() then compares the library with
 * the state noted at opening and refreshes what was added.
 */
#include "ManageView.h"

#include "l10n/LocaleProviders.h"
#include "library/ConfigsController.h"
#include "library/ImportedConfigs.h"
#include "library/Subscriptions.h"
#include "util/Log.h"

#include <QCoro/QCoroSignal>
#include <QRegularExpression>
#include <algorithm>

namespace zelvo {

namespace {

constexpr qsizetype kPreviewChars = 42;

// The prefixes of the share links the importer reads; "hysteria" covers both generations.
const char *const kConfigPrefixes[] = {"vless://",     "vmess://", "trojan://", "ss://",     "wireguard://",
                                       "wg://",        "hysteria", "tuic://",   "anytls://"};

} // namespace

ManageView::ManageView(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // The message is kept as a key, so that a language switch shows it in the new language.
    if (m_services.strings)
        connect(m_services.strings, &StringsState::changed, this, &ManageView::messageChanged);
}

// Coroutines still waiting hold their own copy of this flag and read it before they touch a
// member.
ManageView::~ManageView() { *m_alive = false; }

ManageView::ClipKind ManageView::clipKindOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return ClipKind::none;
    const QString token = trimmed.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).toLower();
    for (const char *prefix : kConfigPrefixes) {
        if (token.startsWith(QLatin1String(prefix)))
            return ClipKind::config;
    }
    // A WireGuard file has no link prefix and is known by its two section names. It is tested
    // before the web address, so text holding both counts as a config.
    const QString lower = trimmed.toLower();
    if (lower.contains(QLatin1String("[interface]")) && lower.contains(QLatin1String("[peer]")))
        return ClipKind::config;
    if (token.startsWith(QLatin1String("http://")) || token.startsWith(QLatin1String("https://")))
        return ClipKind::sub;
    return ClipKind::none;
}

QString ManageView::previewOf(const QString &text)
{
    // Counted in characters, not UTF-16 units, so an emoji is never cut in half.
    const QList<uint> codePoints = text.toUcs4();
    // 42 characters pass unchanged; 43 are cut to 42 and an ellipsis.
    if (codePoints.size() <= kPreviewChars)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), kPreviewChars)
           + QStringLiteral("…");
}

QString ManageView::clipKindName() const
{
    switch (m_clipKind) {
    case ClipKind::config:
        return QStringLiteral("config");
    case ClipKind::sub:
        return QStringLiteral("sub");
    case ClipKind::none:
        break;
    }
    return QStringLiteral("none");
}

QString ManageView::t(const char *key) const
{
    const QString k = QString::fromLatin1(key);
    return m_services.strings ? m_services.strings->t(k) : Strings().t(k);
}

QSet<QString> ManageView::subscriptionIds() const
{
    QSet<QString> ids;
    if (m_services.subscriptions) {
        for (const Subscription &s : m_services.subscriptions->state())
            ids.insert(s.id);
    }
    return ids;
}

int ManageView::importedCount() const
{
    return m_services.imported ? int(m_services.imported->state().size()) : 0;
}

// --- session -----------------------------------------------------------------------------------

void ManageView::open()
{
    // Coroutines begun in an earlier session see a different number when they resume, and stop.
    ++m_session;
    m_open = true;
    // What closed() compares against to find out what this session added.
    m_subsAtOpen = subscriptionIds();
    m_importedAtOpen = importedCount();
    if (m_segment != 0) {
        m_segment = 0;
        Q_EMIT segmentChanged();
    }
    setBusy(false);
    setMessage({});
    setClip({}, ClipKind::none);
    const QString text = m_services.clipboardText ? m_services.clipboardText().trimmed() : QString();
    const ClipKind kind = clipKindOf(text);
    if (kind != ClipKind::none)
        setClip(text, kind);
}

void ManageView::closed()
{
    if (!m_open)
        return;
    // The flag and the number change before cancelName(), so the coroutine waiting for a name
    // finds its session over and neither renames nor asks to close.
    m_open = false;
    ++m_session;
    setBusy(false);
    if (m_asking) // a question still open goes with the sheet
        cancelName();
    runClosed(m_subsAtOpen, m_importedAtOpen);
}

// Takes the noted state by value, because the sheet may be opened again, and the members
// overwritten, while this waits.
QCoro::Task<> ManageView::runClosed(QSet<QString> subsBefore, int importedBefore)
{
    ConfigsController *configs = m_services.configs ? m_services.configs() : nullptr;
    if (!configs)
        co_return;
    QStringList added;
    if (m_services.subscriptions) {
        for (const Subscription &s : m_services.subscriptions->state()) {
            if (!subsBefore.contains(s.id))
                added.append(s.id);
        }
    }
    // New subscriptions go first; the plain refresh runs only when there are none and the number
    // of imported configs differs.
    if (!added.isEmpty())
        co_await configs->pingNewSubs(added);
    else if (importedCount() != importedBefore)
        co_await configs->softRefresh();
}

// Only asks: the session stays open until closed() is called.
void ManageView::requestClose()
{
    if (m_open)
        Q_EMIT closeRequested();
}

QString ManageView::message() const
{
    return m_messageKey.isEmpty() ? QString() : t(m_messageKey.toLatin1().constData());
}

void ManageView::setMessage(const QString &key)
{
    if (m_messageKey == key)
        return;
    m_messageKey = key;
    Q_EMIT messageChanged();
}

void ManageView::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ManageView::setClip(const QString &text, ClipKind kind)
{
    if (m_clipText == text && m_clipKind == kind)
        return;
    m_clipText = text;
    m_clipKind = kind;
    Q_EMIT clipChanged();
}

void ManageView::selectSegment(int segment)
{
    segment = std::clamp(segment, 0, 2);
    if (m_segment != segment) {
        m_segment = segment;
        Q_EMIT segmentChanged();
    }
    // Cleared even when the segment stays the same, so choosing the current one again dismisses
    // its message.
    setMessage({});
}

// --- additions ---------------------------------------------------------------------------------

void ManageView::addConfigText(const QString &text)
{
    runImport(text, "noValidConfigFound", false);
}

void ManageView::addScanned(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return; // the scanner was left without a code
    runImport(trimmed, "noValidConfigFound", false);
}

void ManageView::addFileText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    runImport(text, "noValidConfigFound", false);
}

void ManageView::fileFailed()
{
    if (m_open)
        setMessage(QStringLiteral("fileReadFailed"));
}

void ManageView::addPasted(const QString &typedName)
{
    if (m_clipKind == ClipKind::config) {
        runImport(m_clipText, "noValidConfigClipboard", true);
    } else if (m_clipKind == ClipKind::sub) {
        // Copied first, because setClip() below empties m_clipText while the link is still needed.
        const QString link = m_clipText;
        selectSegment(2);
        Q_EMIT subscriptionLinkFilled(link);
        setClip({}, ClipKind::none);
        addSubscription(typedName, link);
    }
}

// The text is taken by value, as the caller's string may be gone after the first wait. `emptyKey`
// stays a bare pointer and has to outlive the wait too, so the callers pass string literals.
QCoro::Task<> ManageView::runImport(QString text, const char *emptyKey, bool hideShortcutOnEmpty)
{
    if (!m_services.imported || !m_open)
        co_return;
    const auto alive = m_alive;
    const int session = m_session;
    const ImportOutcome outcome = co_await m_services.imported->importDetailed(std::move(text));
    if (!*alive || session != m_session)
        co_return;
    if (outcome.failure) {
        setMessage({}); // the sheet stays open with the text; the storage tells why
        co_return;
    }
    if (outcome.count <= 0) {
        setMessage(QString::fromLatin1(emptyKey));
        if (hideShortcutOnEmpty)
            setClip({}, ClipKind::none);
        co_return;
    }
    setMessage({});
    // Finishing: a single config without a name of its own is named by the user first.
    if (outcome.unnamedId) {
        const QString id = *outcome.unnamedId;
        // The config has its id by now, so the answer decides only its name.
        const std::optional<QString> name = co_await askName(outcome.suggestedName);
        if (!*alive || session != m_session)
            co_return;
        // A cancelled question gives no value and a blank answer an empty one; both skip the
        // rename, and the sheet still closes.
        if (name && !name->isEmpty())
            co_await m_services.imported->rename(id, *name);
        if (!*alive || session != m_session)
            co_return;
    }
    requestClose();
}

QCoro::Task<std::optional<QString>> ManageView::askName(QString suggested)
{
    // Set before the signal goes out, so that a slot calling answerName() directly is accepted.
    m_asking = true;
    m_nameAnswer.reset();
    const auto alive = m_alive;
    Q_EMIT nameRequested(suggested);
    if (m_asking) // not answered from inside the signal
        co_await qCoro(this, &ManageView::nameAnswered);
    // The waiting may also end because this object is destroyed; the local copy can still be read
    // then, m_nameAnswer cannot.
    if (!*alive)
        co_return std::nullopt;
    co_return m_nameAnswer;
}

void ManageView::answerName(const QString &name)
{
    if (!m_asking)
        return;
    // Cleared before the signal, so a second answer or a late cancel has no effect.
    m_asking = false;
    m_nameAnswer = name.trimmed();
    Q_EMIT nameAnswered();
}

void ManageView::cancelName()
{
    if (!m_asking)
        return;
    m_asking = false;
    m_nameAnswer.reset();
    Q_EMIT nameAnswered();
}

void ManageView::addManual(const QString &link)
{
    runManual(link);
}

// The same course as runImport(), except that it leaves an unnamed config as it is and keeps the
// clipboard shortcut.
QCoro::Task<> ManageView::runManual(QString link)
{
    if (!m_services.imported || !m_open)
        co_return;
    const auto alive = m_alive;
    const int session = m_session;
    const ImportOutcome outcome = co_await m_services.imported->importDetailed(std::move(link));
    if (!*alive || session != m_session)
        co_return;
    if (outcome.failure) {
        setMessage({});
        co_return;
    }
    if (outcome.count < 1) {
        setMessage(QStringLiteral("noValidConfigFound"));
        co_return;
    }
    requestClose();
}

void ManageView::addSubscription(const QString &name, const QString &link)
{
    const QString url = link.trimmed();
    // The busy flag keeps a second tap from adding the same address again while the first is still
    // being fetched.
    if (url.isEmpty() || m_busy || !m_open)
        return;
    setBusy(true);
    setMessage({});
    const QString trimmedName = name.trimmed();
    runSubscription(trimmedName.isEmpty() ? t("subscriptionDefault") : trimmedName, url);
}

QCoro::Task<> ManageView::runSubscription(QString name, QString link)
{
    // addSubscription() has already set the busy flag, so this early way out must release it.
    if (!m_services.subscriptions) {
        setBusy(false);
        co_return;
    }
    const auto alive = m_alive;
    const int session = m_session;
    const auto outcome = co_await m_services.subscriptions->add(std::move(name), std::move(link));
    // The busy flag is left alone here: closed() has reset it, and a newer session may have set it
    // for its own request.
    if (!*alive || session != m_session)
        co_return;
    if (outcome.ok()) {
        // Stays busy on success until closed() resets it, so nothing more can be added while the
        // sheet goes away.
        requestClose();
        co_return;
    }
    // Neither the address nor the server's answer goes to the log: only that it failed.
    logLine(QStringLiteral("[subs] adding a subscription failed"));
    // On failure the sheet stays open and free for another try.
    setBusy(false);
    setMessage(QStringLiteral("subFetchFailed"));
}

} // namespace zelvo
