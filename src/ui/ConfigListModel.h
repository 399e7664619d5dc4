#pragma once

// One list tab of the connect screen as a flat list model: each card (a subscription group, the
// free configs, the imported configs) is a header row, one row per config unless the card is
// folded, and a footer row that closes the card. The view keeps delegates only for what is on
// screen, so a group of 20,000 configs costs what fits in the window.
//
// The model follows the configs controller through its change notices: one config changed in
// place is one row's dataChanged; configs or cards added, removed or moved are inserts, removes
// and moves; only a new order of configs that are all still there (a sort) resets the model.

#include "library/ConfigsController.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class ConfigListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use App.connect.freeModel, subsModel or importedModel")
    Q_PROPERTY(int cardCount READ cardCount NOTIFY cardCountChanged)
    Q_PROPERTY(int configCount READ configCount NOTIFY configCountChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    enum class Source { free, subscriptions, imported };
    enum RowKind { Header, Config, Footer };
    Q_ENUM(RowKind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        CardIdRole,      // group id, "free" or "imported"
        // Header rows.
        NameRole,
        SubtitleRole,     // "" when none
        UsedFractionRole, // -1 when none
        RemainingRole,    // "" when none
        CardBusyRole,     // a config of the card is being pinged
        FoldedRole,
        CountRole,        // configs in the card
        // Config rows.
        RemarkRole,
        UriRole,
        HostRole,         // masked host, "" when none
        TypeLabelRole,
        TypeColorRole,    // "#AARRGGBB" or a token name
        PingRole,         // measured ms, -1 when none
        EstimateRole,     // ms, -1 when none
        PingColorRole,    // token name of the shown value's colour
        PingingRole,
        InfoRole,         // an information line of a subscription
        SelectedRole,
        IndexInCardRole,
    };

    explicit ConfigListModel(Source source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Applies a publication of the controller: `state` is the new state, `change` what changed.
    void apply(const ConfigsState &state, const ConfigsChange &change);
    // The selected config's text; rows with that text show as selected.
    void setSelectedUri(const QString &uri);
    // Folds or unfolds a card (the set of folded ids lives for the screen's life).
    Q_INVOKABLE void toggleFolded(const QString &cardId);
    Q_INVOKABLE bool isFolded(const QString &cardId) const { return m_folded.contains(cardId); }
    // The card ids in displayed order.
    Q_INVOKABLE QStringList cardIds() const;
    // The card a row belongs to (-1 outside), and the first row of a card.
    Q_INVOKABLE int cardAt(int row) const;
    Q_INVOKABLE int headerRow(int card) const;
    // The kind of a row (RowKind), -1 outside the list.
    Q_INVOKABLE int rowKind(int row) const;

    int cardCount() const { return int(m_cards.size()); }
    int configCount() const;
    bool busy() const;

Q_SIGNALS:
    void cardCountChanged();
    void configCountChanged();
    void busyChanged();

private:
    struct Card {
        QString id;
        QString name;
        std::optional<QString> subtitle;
        std::optional<double> usedFraction;
        std::optional<QString> remainingLabel;
        ConfigList configs;
        int pinging = 0; // configs being pinged
    };

    QList<Card> cardsOf(const ConfigsState &state) const;
    bool concerns(const ConfigsChange &change) const;
    int visibleConfigs(const Card &card) const;
    int rowsOf(const Card &card) const { return visibleConfigs(card) + 2; }
    int firstRow(int card) const;
    void rebuildOffsets();
    int cardIndex(const QString &id) const;
    void applyConfig(const ConfigsState &state, const ConfigsChange &change);
    void applyCards(QList<Card> next);
    void updateConfigs(int card, const ConfigList &next);
    static bool sameHeader(const Card &a, const Card &b);
    static int countPinging(const ConfigList &list);
    void emitCounts(int configsBefore, bool busyBefore, int cardsBefore);

    Source m_source;
    QList<Card> m_cards;
    QList<int> m_offsets; // first row of each card
    QSet<QString> m_folded;
    QString m_selectedUri;
};

} // namespace zelvo
