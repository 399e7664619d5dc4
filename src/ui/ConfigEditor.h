#pragma once

// The logic of the advanced config editor and of its field-by-field form, kept out of QML so
// that it runs without a window. ConfigForm is the form's state over one ManualConfig;
// ConfigEditor keeps the editor's three views (the raw link with its name, the form, the JSON
// of the parsed config) in step.

#include "profiles/ManualConfig.h"

#include <QObject>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

namespace configedit {

// The name a link carries: the text after its first "#", percent-decoded (raw when it does not
// decode); "" when there is none. Text that is not a link (JSON, INI) carries no name, so a
// "#" comment inside it never becomes a name.
QString remarkFromUri(const QString &link);

// The link with its name replaced: for a link ("scheme://", leading blanks ignored) the part
// before its first "#", then "#" and the percent-encoded trimmed name when that is not blank.
// Other text is returned unchanged.
QString withRemark(const QString &link, const QString &name);

// The form of a text: ManualConfig::fromUri, or a blank form named after the text's own name,
// or after `remark` when the text has none.
ManualConfig parseManual(const QString &text, const QString &remark);

// True when the text, leading blanks ignored, starts with a URI scheme and "://".
bool looksLikeLink(const QString &text);

} // namespace configedit

// The state of the field-by-field form: one text per editable field, the protocol, security and
// transport choices, the "Advanced" flag and the error. The choices change the config at once;
// the texts reach it only through flush().
class ConfigForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY fieldsChanged)
    Q_PROPERTY(QString credential READ credential WRITE setCredential NOTIFY fieldsChanged)
    Q_PROPERTY(QString sni READ sni WRITE setSni NOTIFY fieldsChanged)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY fieldsChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY fieldsChanged)
    Q_PROPERTY(QString serviceName READ serviceName WRITE setServiceName NOTIFY fieldsChanged)
    Q_PROPERTY(QString publicKey READ publicKey WRITE setPublicKey NOTIFY fieldsChanged)
    Q_PROPERTY(QString shortId READ shortId WRITE setShortId NOTIFY fieldsChanged)
    Q_PROPERTY(QString alpn READ alpn WRITE setAlpn NOTIFY fieldsChanged)
    Q_PROPERTY(QString fingerprint READ fingerprint WRITE setFingerprint NOTIFY fieldsChanged)
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY fieldsChanged)
    Q_PROPERTY(QString flow READ flow WRITE setFlow NOTIFY fieldsChanged)
    // Choices by name: "vless", "vmess", "trojan", "shadowsocks", "hysteria2"; "none", "tls",
    // "reality"; "tcp", "ws", "grpc", "httpupgrade", "xhttp". An unknown name changes nothing.
    Q_PROPERTY(QString protocol READ protocol WRITE setProtocol NOTIFY configChanged)
    Q_PROPERTY(QString security READ security WRITE setSecurity NOTIFY configChanged)
    Q_PROPERTY(QString transport READ transport WRITE setTransport NOTIFY configChanged)
    Q_PROPERTY(bool advanced READ advanced WRITE setAdvanced NOTIFY advancedChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // The field the error is about: "address", "port", "credential", or "" when none.
    Q_PROPERTY(QString errorField READ errorField NOTIFY errorChanged)
    // What the form shows for the current choices.
    Q_PROPERTY(bool credentialIsUuid READ credentialIsUuid NOTIFY configChanged)
    Q_PROPERTY(bool showMethod READ showMethod NOTIFY configChanged)
    Q_PROPERTY(bool showSecurity READ showSecurity NOTIFY configChanged)
    Q_PROPERTY(bool showSni READ showSni NOTIFY configChanged)
    Q_PROPERTY(bool showReality READ showReality NOTIFY configChanged)
    Q_PROPERTY(bool showTransport READ showTransport NOTIFY configChanged)
    Q_PROPERTY(bool showPathHost READ showPathHost NOTIFY configChanged)
    Q_PROPERTY(bool showServiceName READ showServiceName NOTIFY configChanged)
    Q_PROPERTY(bool showFlow READ showFlow NOTIFY configChanged)
public:
    explicit ConfigForm(QObject *parent = nullptr);

    const ManualConfig &config() const { return m_config; }
    // Replaces the config and every field's text, and clears the error.
    void reloadFrom(const ManualConfig &config);
    // Replaces the config, leaving the texts as they are (they reach it at the next flush).
    void setConfig(const ManualConfig &config);
    // The config's name, set from outside the form (the editor's name field).
    void setConfigRemark(const QString &remark);
    // A new form: every text from the config, no error, the advanced options folded.
    Q_INVOKABLE void reset();

    // Copies every field into the config (also those hidden for its protocol), then writes its
    // link. Empty, with the error set, when the config fails a check.
    Q_INVOKABLE QString flush();
    // flush(), then saved(link, the config's name) when it gave a link.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

    QString name() const { return m_name; }
    QString address() const { return m_address; }
    QString port() const { return m_port; }
    QString credential() const { return m_credential; }
    QString sni() const { return m_sni; }
    QString path() const { return m_path; }
    QString host() const { return m_host; }
    QString serviceName() const { return m_serviceName; }
    QString publicKey() const { return m_publicKey; }
    QString shortId() const { return m_shortId; }
    QString alpn() const { return m_alpn; }
    QString fingerprint() const { return m_fingerprint; }
    QString method() const { return m_method; }
    QString flow() const { return m_flow; }
    void setName(const QString &v) { setField(m_name, v); }
    void setAddress(const QString &v) { setField(m_address, v); }
    void setPort(const QString &v) { setField(m_port, v); }
    void setCredential(const QString &v) { setField(m_credential, v); }
    void setSni(const QString &v) { setField(m_sni, v); }
    void setPath(const QString &v) { setField(m_path, v); }
    void setHost(const QString &v) { setField(m_host, v); }
    void setServiceName(const QString &v) { setField(m_serviceName, v); }
    void setPublicKey(const QString &v) { setField(m_publicKey, v); }
    void setShortId(const QString &v) { setField(m_shortId, v); }
    void setAlpn(const QString &v) { setField(m_alpn, v); }
    void setFingerprint(const QString &v) { setField(m_fingerprint, v); }
    void setMethod(const QString &v) { setField(m_method, v); }
    void setFlow(const QString &v) { setField(m_flow, v); }

    QString protocol() const;
    QString security() const;
    QString transport() const;
    void setProtocol(const QString &name);
    void setSecurity(const QString &name);
    void setTransport(const QString &name);

    bool advanced() const { return m_advanced; }
    void setAdvanced(bool on);
    QString error() const { return m_error; }
    QString errorField() const;

    bool credentialIsUuid() const;
    bool showMethod() const;
    bool showSecurity() const;
    bool showSni() const;
    bool showReality() const;
    bool showTransport() const;
    bool showPathHost() const;
    bool showServiceName() const;
    bool showFlow() const;

Q_SIGNALS:
    void fieldsChanged();
    // The config itself changed: a choice, a flush, a reload.
    void configChanged();
    void advancedChanged();
    void errorChanged();
    void saved(const QString &link, const QString &name);
    void cancelled();

private:
    void setField(QString &field, const QString &value);
    void setError(const QString &error);
    void fillTexts();

    ManualConfig m_config;
    QString m_name, m_address, m_port, m_credential, m_sni, m_path, m_host, m_serviceName;
    QString m_publicKey, m_shortId, m_alpn, m_fingerprint, m_method, m_flow;
    bool m_advanced = false;
    QString m_error;
};

// The editor's state: the tab (0 "URI", 1 "Manual", 2 "JSON"), the URI and name fields, the
// current config (the form's), the JSON view of it and the notice.
class ConfigEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvo::ConfigForm *form READ form CONSTANT)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString uri READ uri NOTIFY uriChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QString jsonText READ jsonText NOTIFY jsonTextChanged)
public:
    enum Tab { uriTab = 0, manualTab = 1, jsonTab = 2 };
    Q_ENUM(Tab)

    explicit ConfigEditor(QObject *parent = nullptr);

    // Starts editing a link (or any config text) named `remark`: the Manual tab, no notice, the
    // URI field with the link (named after `remark` when the link has no name of its own).
    Q_INVOKABLE void start(const QString &link, const QString &remark);

    // Selects a tab: leaving Manual writes the form's link into the URI and name fields when the
    // form is valid; entering Manual loads the form from the URI field.
    void setTab(int tab);
    // The user's edits of the URI and name fields.
    Q_INVOKABLE void editUri(const QString &text);
    Q_INVOKABLE void editName(const QString &text);
    // Parses the URI field again: the name field follows the link's name; the config follows
    // the link when it parses, otherwise the notice warns that the raw text will be saved.
    Q_INVOKABLE void reparse();
    // Emits saved(link, name), or sets the notice that says why not.
    Q_INVOKABLE void save();
    Q_INVOKABLE void copyToClipboard(const QString &text) const;
    // Lines of a read-only text view `pixels` apart (a TextEdit has no line height of its own).
    Q_INVOKABLE void setLineHeight(QQuickTextDocument *document, qreal pixels) const;

    ConfigForm *form() const { return m_form; }
    const ManualConfig &config() const { return m_form->config(); }
    int tab() const { return m_tab; }
    QString uri() const { return m_uri; }
    QString name() const { return m_name; }
    QString notice() const { return m_notice; }
    QString jsonText() const;

    static QString noticeUnparsed();
    static QString noticeFixFields();
    static QString noticeEmpty();

Q_SIGNALS:
    void tabChanged();
    void uriChanged();
    void nameChanged();
    void noticeChanged();
    void jsonTextChanged();
    void saved(const QString &link, const QString &name);

private:
    void setUri(const QString &uri);
    void setName(const QString &name);
    void setNotice(const QString &notice);

    ConfigForm *m_form;
    int m_tab = manualTab;
    QString m_uri;
    QString m_name;
    QString m_remark;
    QString m_notice;
};

} // namespace zelvo
