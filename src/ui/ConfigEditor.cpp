/*
 * Keeps a config in step as raw link text, as a parsed ManualConfig and as the texts of a form.
 * ConfigForm holds the one parsed config; ConfigEditor owns the form, the link and the name. Edits
 * of the link are parsed straight into that config, while edits in the form wait in its texts
 * until flush() copies them over and writes a link. Leaving the Manual tab and saving from it both
 * flush first, so the link is current before another view or a listener gets it. The JSON view is
 * computed from the config on demand.
 */
#include "ConfigEditor.h"

#include "profiles/TextRules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QRegularExpression>
#include <array>

namespace zelvo {

namespace configedit {

bool looksLikeLink(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9+.\\-]*://"));
    return scheme.match(text).hasMatch();
}

QString remarkFromUri(const QString &link)
{
    if (!looksLikeLink(link))
        return QString();
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    // A "#" as the last character counts as no name, so callers fall back to another one.
    if (hash < 0 || hash == link.size() - 1)
        return QString();
    const QStringView raw = QStringView(link).mid(hash + 1);
    return percentDecodeStrict(raw).value_or(raw.toString());
}

QString withRemark(const QString &link, const QString &name)
{
    if (!looksLikeLink(link))
        return link;
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    QString result = hash < 0 ? link : link.left(hash);
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        result += QLatin1Char('#') + encodeUriComponent(trimmed);
    return result;
}

ManualConfig parseManual(const QString &text, const QString &remark)
{
    // A text that parses is returned as it is, even when it carries no name; `remark` serves the
    // blank form only.
    if (std::optional<ManualConfig> parsed = ManualConfig::fromUri(text))
        return *parsed;
    ManualConfig blank;
    const QString own = remarkFromUri(text);
    blank.remark = own.isEmpty() ? remark : own;
    return blank;
}

} // namespace configedit

namespace {

// Compares exactly, including case. The empty result lets the setters tell an unknown name from a
// real choice and ignore it.
template <typename E, std::size_t N>
std::optional<E> byName(const std::array<std::pair<E, const char *>, N> &names, const QString &name)
{
    for (const auto &[value, text] : names) {
        if (name == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

// A value without a row in its table gives an empty string, so a new enum value needs a row here
// to be shown or chosen.
template <typename E, std::size_t N>
QString nameOf(const std::array<std::pair<E, const char *>, N> &names, E value)
{
    for (const auto &[v, text] : names) {
        if (v == value)
            return QString::fromLatin1(text);
    }
    return QString();
}

constexpr std::array<std::pair<ProtoKind, const char *>, 5> protoNames{{
    {ProtoKind::vless, "vless"},
    {ProtoKind::vmess, "vmess"},
    {ProtoKind::trojan, "trojan"},
    {ProtoKind::shadowsocks, "shadowsocks"},
    {ProtoKind::hysteria2, "hysteria2"},
}};
constexpr std::array<std::pair<SecurityKind, const char *>, 3> securityNames{{
    {SecurityKind::none, "none"},
    {SecurityKind::tls, "tls"},
    {SecurityKind::reality, "reality"},
}};
constexpr std::array<std::pair<TransportKind, const char *>, 5> transportNames{{
    {TransportKind::tcp, "tcp"},
    {TransportKind::ws, "ws"},
    {TransportKind::grpc, "grpc"},
    {TransportKind::httpUpgrade, "httpupgrade"},
    {TransportKind::xhttp, "xhttp"},
}};

} // namespace

// --- the form --------------------------------------------------------------------------------

ConfigForm::ConfigForm(QObject *parent)
    : QObject(parent)
{
    fillTexts();
}

// The mirror of flush(): a field has to appear in both. One missing here would keep its old text,
// and the next flush() would write that over the config's value.
void ConfigForm::fillTexts()
{
    m_name = m_config.remark;
    m_address = m_config.address;
    m_port = m_config.port;
    m_credential = m_config.credential;
    m_sni = m_config.sni;
    m_path = m_config.path;
    m_host = m_config.host;
    m_serviceName = m_config.serviceName;
    m_publicKey = m_config.publicKey;
    m_shortId = m_config.shortId;
    m_alpn = m_config.alpn;
    m_fingerprint = m_config.fingerprint;
    m_method = m_config.method;
    m_flow = m_config.flow;
}

void ConfigForm::reloadFrom(const ManualConfig &config)
{
    // Config and texts are both replaced before the first signal, so whoever reacts to either
    // signal reads a matching pair.
    m_config = config;
    fillTexts();
    Q_EMIT configChanged();
    Q_EMIT fieldsChanged();
    setError(QString());
}

// The texts are now older than the config, and a flush() at this point would write them over it.
// Call reset() or reloadFrom() before the form is used again.
void ConfigForm::setConfig(const ManualConfig &config)
{
    m_config = config;
    Q_EMIT configChanged();
}

void ConfigForm::setConfigRemark(const QString &remark)
{
    if (m_config.remark == remark)
        return;
    m_config.remark = remark;
    Q_EMIT configChanged();
}

void ConfigForm::reset()
{
    // Passes the form's own config, so what this changes is the texts, which return to the
    // config's values, and the error.
    reloadFrom(m_config);
    setAdvanced(false);
}

QString ConfigForm::flush()
{
    // Only the texts are copied, because the protocol, security and transport setters have already
    // written to the config.
    m_config.remark = m_name;
    m_config.address = m_address;
    m_config.port = m_port;
    m_config.credential = m_credential;
    m_config.sni = m_sni;
    m_config.path = m_path;
    m_config.host = m_host;
    m_config.serviceName = m_serviceName;
    m_config.publicKey = m_publicKey;
    m_config.shortId = m_shortId;
    m_config.alpn = m_alpn;
    m_config.fingerprint = m_fingerprint;
    m_config.method = m_method;
    m_config.flow = m_flow;
    // Sent before the check, since the config has taken the texts even when no link can be made
    // from them.
    Q_EMIT configChanged();
    const ShareUriResult result = m_config.toShareUri();
    if (!result.uri) {
        setError(result.error);
        return QString();
    }
    setError(QString());
    return *result.uri;
}

void ConfigForm::save()
{
    const QString link = flush();
    // An empty link means flush() has already set the error, so nothing more is reported here.
    if (!link.isEmpty())
        Q_EMIT saved(link, m_config.remark.trimmed());
}

void ConfigForm::cancel() { Q_EMIT cancelled(); }

// The fourteen text setters all end here and share one signal, so a change of one field makes
// bindings read all of them again. Writing the same text stays silent.
void ConfigForm::setField(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT fieldsChanged();
}

void ConfigForm::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

QString ConfigForm::protocol() const { return nameOf(protoNames, m_config.type); }
QString ConfigForm::security() const { return nameOf(securityNames, m_config.security); }
QString ConfigForm::transport() const { return nameOf(transportNames, m_config.transport); }

void ConfigForm::setProtocol(const QString &name)
{
    const std::optional<ProtoKind> kind = byName(protoNames, name);
    if (!kind)
        return;
    if (*kind != m_config.type) {
        m_config.type = *kind;
        Q_EMIT configChanged();
    }
    // Choosing a known name clears the error even when it was already selected; an unknown name
    // has returned above and leaves the error standing.
    setError(QString());
}

void ConfigForm::setSecurity(const QString &name)
{
    const std::optional<SecurityKind> kind = byName(securityNames, name);
    if (!kind)
        return;
    if (*kind != m_config.security) {
        m_config.security = *kind;
        Q_EMIT configChanged();
    }
    setError(QString());
}

void ConfigForm::setTransport(const QString &name)
{
    const std::optional<TransportKind> kind = byName(transportNames, name);
    if (!kind)
        return;
    if (*kind != m_config.transport) {
        m_config.transport = *kind;
        Q_EMIT configChanged();
    }
    setError(QString());
}

void ConfigForm::setAdvanced(bool on)
{
    if (m_advanced == on)
        return;
    m_advanced = on;
    Q_EMIT advancedChanged();
}

// Recognises the error by its exact wording, which comes from ManualConfig::toShareUri(). A
// message reworded there must be changed here as well, or it is shown without a field to
// highlight.
QString ConfigForm::errorField() const
{
    if (m_error.isEmpty())
        return QString();
    if (m_error == QLatin1String("Address is required"))
        return QStringLiteral("address");
    if (m_error == QLatin1String("Port must be 1..65535"))
        return QStringLiteral("port");
    if (m_error == QLatin1String("UUID or password is required") || m_error == QLatin1String("Shadowsocks password is required"))
        return QStringLiteral("credential");
    return QString();
}

bool ConfigForm::credentialIsUuid() const
{
    return m_config.type == ProtoKind::vless || m_config.type == ProtoKind::vmess;
}
bool ConfigForm::showMethod() const { return m_config.type == ProtoKind::shadowsocks; }
bool ConfigForm::showSecurity() const { return m_config.type != ProtoKind::shadowsocks; }
// Goes through showSecurity() because setProtocol() leaves the security choice alone. After
// switching from vless with reality to shadowsocks, the config still says reality, yet this and
// showReality() are false.
bool ConfigForm::showSni() const { return showSecurity() && m_config.security != SecurityKind::none; }
bool ConfigForm::showReality() const { return showSecurity() && m_config.security == SecurityKind::reality; }
bool ConfigForm::showTransport() const
{
    return m_config.type != ProtoKind::shadowsocks && m_config.type != ProtoKind::hysteria2;
}
bool ConfigForm::showPathHost() const
{
    // Checks showTransport() first for the same reason: a ws choice stays in the config when the
    // protocol becomes hysteria2.
    return showTransport()
        && (m_config.transport == TransportKind::ws || m_config.transport == TransportKind::httpUpgrade);
}
bool ConfigForm::showServiceName() const { return showTransport() && m_config.transport == TransportKind::grpc; }
bool ConfigForm::showFlow() const { return m_config.type == ProtoKind::vless; }

// --- the editor ------------------------------------------------------------------------------

ConfigEditor::ConfigEditor(QObject *parent)
    : QObject(parent)
    , m_form(new ConfigForm(this))
{
    // jsonText() stores nothing, so every change of the config must tell the JSON view to read it
    // again.
    connect(m_form, &ConfigForm::configChanged, this, &ConfigEditor::jsonTextChanged);
}

QString ConfigEditor::noticeUnparsed()
{
    return QStringLiteral("Couldn't parse \u2014 saving will use the raw URI as-is.");
}
QString ConfigEditor::noticeFixFields() { return QStringLiteral("Fix the highlighted field(s) before saving."); }
QString ConfigEditor::noticeEmpty() { return QStringLiteral("URI is empty"); }

void ConfigEditor::start(const QString &link, const QString &remark)
{
    m_remark = remark;
    const QString text = !configedit::remarkFromUri(link).isEmpty() || remark.trimmed().isEmpty()
        ? link
        : configedit::withRemark(link, remark);
    setUri(text);
    setName(configedit::remarkFromUri(text));
    setNotice(QString());
    // The config has to be set before reset(), which fills the form's texts from it.
    m_form->setConfig(configedit::parseManual(text, remark));
    m_form->reset();
    // Sets the tab directly, since setTab() would parse the link and load the form a second time.
    if (m_tab != manualTab) {
        m_tab = manualTab;
        Q_EMIT tabChanged();
    }
}

void ConfigEditor::setTab(int tab)
{
    if (tab < uriTab || tab > jsonTab || tab == m_tab)
        return;
    if (m_tab == manualTab) {
        const QString link = m_form->flush();
        // An invalid form does not hold the user on the tab: the link and name keep their last
        // values, and the form's error stays set.
        if (!link.isEmpty()) {
            setUri(link);
            setName(configedit::remarkFromUri(link));
        }
    }
    // The form is always rebuilt from the link on entry, so form texts that never made it into a
    // valid link are lost when the user comes back.
    if (tab == manualTab)
        m_form->reloadFrom(configedit::parseManual(m_uri, m_remark));
    m_tab = tab;
    Q_EMIT tabChanged();
}

void ConfigEditor::editUri(const QString &text)
{
    if (text == m_uri)
        return;
    setUri(text);
    reparse();
}

void ConfigEditor::editName(const QString &text)
{
    setName(text);
    // Uses setUri() and not editUri(), because a reparse would put the link's trimmed name back
    // into the field. Typing "My " keeps the blank in the field while the link ends in "#My", so
    // the next word can follow.
    setUri(configedit::withRemark(m_uri, text));
    m_form->setConfigRemark(text.trimmed());
    setNotice(QString());
}

void ConfigEditor::reparse()
{
    const std::optional<ManualConfig> parsed = ManualConfig::fromUri(m_uri);
    setName(configedit::remarkFromUri(m_uri));
    if (parsed) {
        m_form->setConfig(*parsed);
        setNotice(QString());
    } else {
        // The config is left at the last text that parsed, and the JSON view goes on showing that
        // one.
        setNotice(noticeUnparsed());
    }
}

void ConfigEditor::save()
{
    // Only the Manual tab has texts that may not have reached the link; on the other tabs the link
    // field is already what should be saved.
    if (m_tab == manualTab) {
        const QString link = m_form->flush();
        if (link.isEmpty()) {
            setNotice(noticeFixFields());
            return;
        }
        setUri(link);
    }
    // Text that did not parse is still saved; only blank text is refused.
    const QString link = m_uri.trimmed();
    if (link.isEmpty()) {
        setNotice(noticeEmpty());
        return;
    }
    const QString own = configedit::remarkFromUri(link);
    // The name field is used for text that carries no name, such as JSON.
    Q_EMIT saved(link, own.isEmpty() ? m_name.trimmed() : own);
}

void ConfigEditor::copyToClipboard(const QString &text) const
{
    // Only a GUI application has a clipboard.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
}

void ConfigEditor::setLineHeight(QQuickTextDocument *document, qreal pixels) const
{
    QTextDocument *doc = document ? document->textDocument() : nullptr;
    if (!doc)
        return;
    // Only blocks that differ are changed: a change is an edit of the document, and an edit
    // notifies the view, which calls here again.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        if (current.lineHeightType() == QTextBlockFormat::FixedHeight && qFuzzyCompare(current.lineHeight(), pixels))
            continue;
        // Holds the line height alone, so merging it keeps the block's other formatting.
        QTextBlockFormat format;
        format.setLineHeight(pixels, QTextBlockFormat::FixedHeight);
        QTextCursor cursor(block);
        cursor.mergeBlockFormat(format);
    }
}

QString ConfigEditor::jsonText() const
{
    // Indents by two and keeps non-ASCII characters readable. The replace handler swaps invalid
    // UTF-8 for a substitute character, where the default handler would throw.
    return fromStd(config().toJson().dump(2, ' ', false, OJson::error_handler_t::replace));
}

// Like the two setters below, signals only on a real change, so a view that writes a value back
// does not start a loop.
void ConfigEditor::setUri(const QString &uri)
{
    if (m_uri == uri)
        return;
    m_uri = uri;
    Q_EMIT uriChanged();
}

void ConfigEditor::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void ConfigEditor::setNotice(const QString &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

} // namespace zelvo
