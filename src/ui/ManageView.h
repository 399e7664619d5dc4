#pragma once

// The logic of the sheet through which configs and subscriptions are added: what the clipboard
// holds, which segment shows, every way of adding (pasted text, a scanned code, a file, the
// manual form, the clipboard shortcut, a subscription link), the naming question after a single
// unnamed config, the messages of failures, and what the connect screen does once the sheet
// closes. QML draws; this decides. One sheet at a time: open() starts a session, closed() ends
// it, and work still under way when its session ended stops without touching the sheet.

#include <QObject>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class ConfigsController;
class ImportedConfigsController;
class StringsState;
class SubscriptionsController;

class ManageView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use App.manage")
    Q_PROPERTY(int segment READ segment NOTIFY segmentChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // "none", "config" or "sub"; the shortcut shows for the last two.
    Q_PROPERTY(QString clipKind READ clipKindName NOTIFY clipChanged)
    Q_PROPERTY(QString clipPreview READ clipPreview NOTIFY clipChanged)
public:
    enum class ClipKind { none, config, sub };

    struct Services {
        ImportedConfigsController *imported = nullptr;
        SubscriptionsController *subscriptions = nullptr;
        std::function<ConfigsController *()> configs;
        StringsState *strings = nullptr;
        // The clipboard's text; empty when it holds none.
        std::function<QString()> clipboardText;
    };

    explicit ManageView(Services services, QObject *parent = nullptr);
    ~ManageView() override;

    static ClipKind clipKindOf(const QString &text);
    // The shortcut's one-line preview: the first 42 characters, then "…" when there are more.
    static QString previewOf(const QString &text);

    int segment() const { return m_segment; }
    bool busy() const { return m_busy; }
    QString message() const;
    ClipKind clipKind() const { return m_clipKind; }
    QString clipKindName() const;
    QString clipText() const { return m_clipText; }
    QString clipPreview() const { return previewOf(m_clipText); }
    bool isOpen() const { return m_open; }

    // The sheet opened: a fresh state, the clipboard read, the lists' extent noted.
    Q_INVOKABLE void open();
    // The sheet closed (by itself or dismissed): pending work stops; new subscriptions are
    // fetched and pinged, or new imported configs shown.
    Q_INVOKABLE void closed();

    Q_INVOKABLE void selectSegment(int segment);
    // The paste segment's button, a scanned code, a chosen file's text.
    Q_INVOKABLE void addConfigText(const QString &text);
    Q_INVOKABLE void addScanned(const QString &text);
    Q_INVOKABLE void addFileText(const QString &text);
    // The file could not be read (too large, not text, unreadable).
    Q_INVOKABLE void fileFailed();
    // The manual form saved a link (its name inside it).
    Q_INVOKABLE void addManual(const QString &link);
    // The clipboard shortcut. A subscription link is added under the name already typed in the
    // subscription form (or the default name when none is).
    Q_INVOKABLE void addPasted(const QString &typedName = QString());
    Q_INVOKABLE void addSubscription(const QString &name, const QString &link);
    // The naming question's answer: the name, or nothing when it was cancelled or dismissed.
    Q_INVOKABLE void answerName(const QString &name);
    Q_INVOKABLE void cancelName();

Q_SIGNALS:
    void segmentChanged();
    void busyChanged();
    void messageChanged();
    void clipChanged();
    // The sheet should close itself.
    void closeRequested();
    // The clipboard's subscription link goes into the link field.
    void subscriptionLinkFilled(const QString &link);
    // Ask for a name for the one config just added, proposing this one.
    void nameRequested(const QString &suggested);
    void nameAnswered();

private:
    QCoro::Task<> runImport(QString text, const char *emptyKey, bool hideShortcutOnEmpty);
    QCoro::Task<> runManual(QString link);
    QCoro::Task<> runSubscription(QString name, QString link);
    QCoro::Task<> runClosed(QSet<QString> subsBefore, int importedBefore);
    QCoro::Task<std::optional<QString>> askName(QString suggested);
    void setMessage(const QString &key);
    void setBusy(bool busy);
    void setClip(const QString &text, ClipKind kind);
    void requestClose();
    QString t(const char *key) const;
    QSet<QString> subscriptionIds() const;
    int importedCount() const;

    Services m_services;
    int m_segment = 0;
    bool m_busy = false;
    QString m_messageKey;
    QString m_clipText;
    ClipKind m_clipKind = ClipKind::none;
    bool m_open = false;
    int m_session = 0;
    QSet<QString> m_subsAtOpen;
    int m_importedAtOpen = 0;
    bool m_asking = false;
    std::optional<QString> m_nameAnswer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zelvo
