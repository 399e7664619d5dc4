/*
 * Turns a published configs state into rows. A notice that concerns the model's source either
 * patches one config in place or leads to fresh cards, which are compared with the held ones and
 * turned into row moves, inserts, removes and value changes. Row lookups go through a table of
 * card offsets that depends on the cards and the folded ids, so it is rebuilt before a change of
 * the row count is declared finished. Configs are matched by uri text, with duplicates counted. A
 * folded card still stores its configs but has no rows for them.
 */
#include "ConfigListModel.h"

#include "l10n/Format.h"
#include "library/ConfigLabels.h"
#include "profiles/ConfigParser.h"

#include <algorithm>

namespace zelvo {

namespace {

const QString kFree = QStringLiteral("free");
const QString kImported = QStringLiteral("imported");
// More separate runs of removed or inserted configs than this in one card: replace its rows.
constexpr int kMaxRuns = 64;

// The role lists limit what the view reads again: a ping result that leaves the remark alone sends
// kLatencyRoles instead of this list.
const QList<int> kConfigRoles{ConfigListModel::RemarkRole,   ConfigListModel::UriRole,
                              ConfigListModel::HostRole,     ConfigListModel::TypeLabelRole,
                              ConfigListModel::TypeColorRole, ConfigListModel::PingRole,
                              ConfigListModel::EstimateRole, ConfigListModel::PingColorRole,
                              ConfigListModel::PingingRole,  ConfigListModel::InfoRole,
                              ConfigListModel::SelectedRole};
const QList<int> kLatencyRoles{ConfigListModel::PingRole, ConfigListModel::EstimateRole,
                               ConfigListModel::PingColorRole, ConfigListModel::PingingRole};
const QList<int> kHeaderRoles{ConfigListModel::NameRole,     ConfigListModel::SubtitleRole,
                              ConfigListModel::UsedFractionRole, ConfigListModel::RemainingRole,
                              ConfigListModel::CardBusyRole, ConfigListModel::FoldedRole,
                              ConfigListModel::CountRole};

bool sameUris(const ConfigList &a, const ConfigList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).entry.uri != b.at(i).entry.uri)
            return false;
    }
    return true;
}

// When b is a with one config taken out and put back elsewhere: its index in a and in b.
std::optional<std::pair<qsizetype, qsizetype>> singleMove(const ConfigList &a, const ConfigList &b)
{
    if (a.size() != b.size())
        return std::nullopt;
    // Trims the common start and end, leaving i and j around the part that differs. From A B C D
    // to A C D B that is i = 1 and j = 3; B sits at the other end and C D shifted by one, so the
    // result is (1, 3).
    qsizetype i = 0, j = a.size() - 1;
    while (i < a.size() && a.at(i).entry.uri == b.at(i).entry.uri)
        ++i;
    while (j > i && a.at(j).entry.uri == b.at(j).entry.uri)
        --j;
    // Equal lists run i past j, and a single replaced config leaves i equal to j; neither is a
    // move.
    if (i >= j)
        return std::nullopt;
    auto shifted = [&](qsizetype aFrom, qsizetype bFrom, qsizetype n) {
        for (qsizetype k = 0; k < n; ++k) {
            if (a.at(aFrom + k).entry.uri != b.at(bFrom + k).entry.uri)
                return false;
        }
        return true;
    };
    if (a.at(i).entry.uri == b.at(j).entry.uri && shifted(i + 1, i, j - i))
        return std::pair(i, j); // moved down
    if (a.at(j).entry.uri == b.at(i).entry.uri && shifted(i, i + 1, j - i))
        return std::pair(j, i); // moved up
    return std::nullopt;
}

ConfigList toConfigList(const QList<PingedConfig> &list)
{
    ConfigList out;
    for (const PingedConfig &c : list)
        out.append(c);
    return out;
}

} // namespace

ConfigListModel::ConfigListModel(Source source, QObject *parent)
    : QAbstractListModel(parent)
    , m_source(source)
{
}

// The last card's offset plus its own rows gives the total: unfolded cards of 3 and 2 configs have
// offsets 0 and 5, so 5 + 4 = 9 rows.
int ConfigListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_cards.isEmpty())
        return 0;
    return m_offsets.constLast() + rowsOf(m_cards.constLast());
}

QHash<int, QByteArray> ConfigListModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {CardIdRole, "cardId"},
        {NameRole, "name"},
        {SubtitleRole, "subtitle"},
        {UsedFractionRole, "usedFraction"},
        {RemainingRole, "remaining"},
        {CardBusyRole, "cardBusy"},
        {FoldedRole, "folded"},
        {CountRole, "count"},
        {RemarkRole, "remark"},
        {UriRole, "uri"},
        {HostRole, "host"},
        {TypeLabelRole, "typeLabel"},
        {TypeColorRole, "typeColor"},
        {PingRole, "ping"},
        {EstimateRole, "estimate"},
        {PingColorRole, "pingColor"},
        {PingingRole, "pinging"},
        {InfoRole, "info"},
        {SelectedRole, "selected"},
        {IndexInCardRole, "indexInCard"},
    };
}

int ConfigListModel::visibleConfigs(const Card &card) const
{
    return m_folded.contains(card.id) ? 0 : int(card.configs.size());
}

// For a card index one past the end the answer is rowCount(), the row where applyCards appends a
// new card.
int ConfigListModel::firstRow(int card) const
{
    return card < m_offsets.size() ? m_offsets.at(card) : rowCount();
}

// Recomputes the running totals of rowsOf. Call it after changing m_cards, the size of an unfolded
// card or m_folded, and before the end call of the row change, because the view may ask for rows
// as soon as that call signals.
void ConfigListModel::rebuildOffsets()
{
    m_offsets.resize(m_cards.size());
    int row = 0;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        m_offsets[i] = row;
        row += rowsOf(m_cards.at(i));
    }
}

int ConfigListModel::cardAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    // Finds the first offset beyond the row and steps back one card. With offsets 0 and 5, row 4
    // gives card 0 and row 5 gives card 1. A card has at least two rows, so the offsets rise
    // strictly.
    const auto it = std::upper_bound(m_offsets.cbegin(), m_offsets.cend(), row);
    return int(it - m_offsets.cbegin()) - 1;
}

int ConfigListModel::headerRow(int card) const
{
    return card >= 0 && card < m_cards.size() ? m_offsets.at(card) : -1;
}

int ConfigListModel::rowKind(int row) const
{
    const int c = cardAt(row);
    if (c < 0)
        return -1;
    // A folded card has just local rows 0 and 1, so its row 1 equals rowsOf - 1 and is the footer.
    const int local = row - m_offsets.at(c);
    return local == 0 ? Header : (local == rowsOf(m_cards.at(c)) - 1 ? Footer : Config);
}

int ConfigListModel::cardIndex(const QString &id) const
{
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        if (m_cards.at(i).id == id)
            return int(i);
    }
    return -1;
}

QStringList ConfigListModel::cardIds() const
{
    QStringList ids;
    for (const Card &c : m_cards)
        ids.append(c.id);
    return ids;
}

int ConfigListModel::configCount() const
{
    int n = 0;
    for (const Card &c : m_cards)
        n += int(c.configs.size());
    return n;
}

// Reads the per-card counters instead of the configs, so applyConfig and applyCards must keep
// Card::pinging in step with the lists.
bool ConfigListModel::busy() const
{
    return std::any_of(m_cards.cbegin(), m_cards.cend(), [](const Card &c) { return c.pinging > 0; });
}

QVariant ConfigListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    const int c = cardAt(row);
    if (c < 0 || index.column() != 0)
        return {};
    const Card &card = m_cards.at(c);
    const int local = row - m_offsets.at(c);
    const RowKind kind = local == 0 ? Header : (local == rowsOf(card) - 1 ? Footer : Config);
    switch (role) {
    case KindRole:
        return kind;
    case CardIdRole:
        return card.id;
    case NameRole:
        return card.name;
    case SubtitleRole:
        return card.subtitle.value_or(QString());
    case UsedFractionRole:
        return card.usedFraction.value_or(-1.0);
    case RemainingRole:
        return card.remainingLabel.value_or(QString());
    case CardBusyRole:
        return card.pinging > 0;
    case FoldedRole:
        return m_folded.contains(card.id);
    case CountRole:
        return int(card.configs.size());
    default:
        break;
    }
    if (kind != Config) {
        // A header or footer answers the config roles with empty values of their types: a row
        // the view reuses for another kind still reads them until it has switched its piece.
        switch (role) {
        case RemarkRole:
        case UriRole:
        case HostRole:
        case TypeLabelRole:
        case TypeColorRole:
        case PingColorRole:
            return QString();
        case PingRole:
        case EstimateRole:
        case IndexInCardRole:
            return -1;
        case PingingRole:
        case InfoRole:
        case SelectedRole:
            return false;
        default:
            return {};
        }
    }
    const int i = local - 1;
    const PingedConfig &config = card.configs.at(i);
    const QString &uri = config.entry.uri;
    switch (role) {
    case RemarkRole:
        return config.entry.remark;
    case UriRole:
        return uri;
    case HostRole:
        return m_source == Source::free ? QString() : ltrAlone(maskedHost(uri));
    case TypeLabelRole:
        return configTypeLabel(uri);
    case TypeColorRole:
        return typeColor(configTypeLabel(uri));
    case PingRole:
        return config.ping ? int(*config.ping) : -1;
    case EstimateRole: {
        const auto e = estimatedMs(config);
        return e ? int(*e) : -1;
    }
    case PingColorRole: {
        // The colour follows the estimate when there is one and the measured value otherwise; a
        // config without a ping gets an empty colour.
        const auto shown = config.ping ? estimatedMs(config).value_or(*config.ping) : 0;
        return config.ping ? pingColor(shown) : QString();
    }
    case PingingRole:
        return config.pinging;
    case InfoRole:
        return ConfigParser::isInfoUri(uri);
    case SelectedRole:
        return !m_selectedUri.isEmpty() && uri == m_selectedUri && !ConfigParser::isInfoUri(uri);
    case IndexInCardRole:
        return i;
    default:
        return {};
    }
}

QList<ConfigListModel::Card> ConfigListModel::cardsOf(const ConfigsState &state) const
{
    QList<Card> cards;
    auto add = [&cards](Card card) {
        card.pinging = countPinging(card.configs);
        cards.append(std::move(card));
    };
    switch (m_source) {
    case Source::subscriptions:
        // A subscription group without configs still becomes a card with header and footer,
        // whereas an empty free or imported list gives no card.
        for (const ConfigGroup &g : state.groups) {
            if (g.kind == GroupKind::customSub)
                add(Card{g.id, g.name, g.subtitle, g.usedFraction, g.remainingLabel, g.configs, 0});
        }
        break;
    case Source::free:
        if (!state.freeConfigs.isEmpty())
            add(Card{kFree, {}, {}, {}, {}, state.freeConfigs, 0});
        break;
    case Source::imported:
        if (!state.importedConfigs.isEmpty())
            add(Card{kImported, {}, {}, {}, {}, state.importedConfigs, 0});
        break;
    }
    return cards;
}

int ConfigListModel::countPinging(const ConfigList &list)
{
    int n = 0;
    for (const PingedConfig &c : list)
        n += c.pinging ? 1 : 0;
    return n;
}

bool ConfigListModel::concerns(const ConfigsChange &change) const
{
    if (change.isConfig()) {
        // A config notice names its list by id. Anything but the two fixed ids is taken for a
        // group, even one without a card here; applyConfig then falls back to a full comparison.
        const bool special = change.configList == kFree || change.configList == kImported;
        switch (m_source) {
        case Source::free:
            return change.configList == kFree;
        case Source::imported:
            return change.configList == kImported;
        case Source::subscriptions:
            return !special;
        }
    }
    switch (m_source) {
    case Source::free:
        return change.lists & ConfigsChange::free;
    case Source::imported:
        return change.lists & ConfigsChange::imported;
    case Source::subscriptions:
        return change.lists & ConfigsChange::groups;
    }
    return false;
}

void ConfigListModel::apply(const ConfigsState &state, const ConfigsChange &change)
{
    if (!concerns(change))
        return;
    // Taken before the update because the signals are sent on a difference; one config swapped for
    // another leaves the count as it was and sends no count signal.
    const int configsBefore = configCount();
    const bool busyBefore = busy();
    const int cardsBefore = cardCount();
    if (change.isConfig())
        applyConfig(state, change);
    else
        applyCards(cardsOf(state));
    emitCounts(configsBefore, busyBefore, cardsBefore);
}

void ConfigListModel::emitCounts(int configsBefore, bool busyBefore, int cardsBefore)
{
    if (configCount() != configsBefore)
        Q_EMIT configCountChanged();
    if (busy() != busyBefore)
        Q_EMIT busyChanged();
    if (cardCount() != cardsBefore)
        Q_EMIT cardCountChanged();
}

void ConfigListModel::applyConfig(const ConfigsState &state, const ConfigsChange &change)
{
    const int c = cardIndex(change.configList);
    const ConfigList *next = nullptr;
    if (change.configList == kFree)
        next = &state.freeConfigs;
    else if (change.configList == kImported)
        next = &state.importedConfigs;
    else {
        for (const ConfigGroup &g : state.groups) {
            if (g.id == change.configList && g.kind == GroupKind::customSub)
                next = &g.configs;
        }
    }
    const qsizetype i = change.configIndex;
    // The tests run in this order so that the two uris are compared only with a found card, a
    // found list and an index below its size. The uri test catches a notice that does not fit the
    // rows held here.
    if (c < 0 || !next || next->size() != m_cards.at(c).configs.size() || i >= next->size() ||
        next->at(i).entry.uri != m_cards.at(c).configs.at(i).entry.uri) {
        applyCards(cardsOf(state)); // not the in-place change announced: compare everything
        return;
    }
    Card &card = m_cards[c];
    const bool wasPinging = card.configs.at(i).pinging;
    const bool wasBusy = card.pinging > 0;
    const bool remarkChanged = card.configs.at(i).entry.remark != next->at(i).entry.remark;
    // The whole list is taken over but one row is signalled, which relies on the notice that the
    // other configs did not change. The old values had to be read above, before this line replaces
    // them.
    card.configs = *next;
    // Adjusts the counter by the difference of one config instead of recounting: with 2 being
    // pinged and this one finished, 2 + 0 - 1 = 1.
    card.pinging += (next->at(i).pinging ? 1 : 0) - (wasPinging ? 1 : 0);
    if (!m_folded.contains(card.id)) {
        const QModelIndex at = index(m_offsets.at(c) + 1 + int(i));
        Q_EMIT dataChanged(at, at, remarkChanged ? kConfigRoles : kLatencyRoles);
    }
    // The header shows just whether anything is being pinged, so a step from 2 to 1 needs no
    // signal, but 1 to 0 does. Folded cards are included, since their header stays visible.
    if ((card.pinging > 0) != wasBusy) {
        const QModelIndex header = index(m_offsets.at(c));
        Q_EMIT dataChanged(header, header, {CardBusyRole});
    }
}

bool ConfigListModel::sameHeader(const Card &a, const Card &b)
{
    return a.name == b.name && a.subtitle == b.subtitle && a.usedFraction == b.usedFraction &&
           a.remainingLabel == b.remainingLabel && a.pinging == b.pinging && a.configs.size() == b.configs.size();
}

void ConfigListModel::applyCards(QList<Card> next)
{
    // A card whose configs are all still there in another order (a sort) resets the model:
    // the view keeps its place and the selection by text, not by row.
    QHash<QString, const Card *> nextById;
    for (const Card &n : next)
        nextById.insert(n.id, &n);
    for (const Card &old : std::as_const(m_cards)) {
        const Card *n = nextById.value(old.id);
        if (!n || m_folded.contains(old.id) || sameUris(old.configs, n->configs))
            continue;
        QHash<QString, int> remaining;
        for (const PingedConfig &p : n->configs)
            ++remaining[p.entry.uri];
        // Counts occurrences so that duplicates matter: A A B against A B B has equal sizes, but
        // the second A drives its count to -1. With equal sizes and no count below zero nothing
        // can be left over.
        bool sameSet = old.configs.size() == n->configs.size();
        for (const PingedConfig &p : old.configs) {
            if (!sameSet)
                break;
            if (--remaining[p.entry.uri] < 0)
                sameSet = false;
        }
        // A single moved config is left to updateConfigs, which reports it as a row move. A reset
        // takes over all of next at once, so the steps below are skipped for the other cards too.
        if (sameSet && !singleMove(old.configs, n->configs)) {
            beginResetModel();
            m_cards = std::move(next);
            rebuildOffsets();
            endResetModel();
            return;
        }
    }

    // 1. Cards that are gone.
    for (int i = int(m_cards.size()) - 1; i >= 0; --i) {
        // Going from the last card down keeps the indexes still to be visited valid after a
        // removal.
        if (nextById.contains(m_cards.at(i).id))
            continue;
        beginRemoveRows({}, firstRow(i), firstRow(i) + rowsOf(m_cards.at(i)) - 1);
        m_cards.removeAt(i);
        rebuildOffsets();
        endRemoveRows();
    }
    // 2. Cards in their new order, then 3. the new cards at their places.
    QStringList order;
    for (const Card &n : next) {
        if (cardIndex(n.id) >= 0)
            order.append(n.id);
    }
    for (int pos = 0; pos < order.size(); ++pos) {
        // The cards before pos are already settled, so j is greater than pos and the block moves
        // up; its target firstRow(pos) then lies outside the moved rows, as beginMoveRows demands.
        // From A B C to C A B one move of C is enough.
        const int j = cardIndex(order.at(pos));
        if (j == pos)
            continue;
        const int first = firstRow(j);
        const int last = first + rowsOf(m_cards.at(j)) - 1;
        beginMoveRows({}, first, last, {}, firstRow(pos));
        m_cards.move(j, pos);
        rebuildOffsets();
        endMoveRows();
    }
    for (int pos = 0; pos < next.size(); ++pos) {
        // The surviving cards already follow the order of next, so a mismatch means a new card. A
        // folded id stays in m_folded while its card is gone, so a returning card comes back
        // folded with 2 rows.
        if (pos < m_cards.size() && m_cards.at(pos).id == next.at(pos).id)
            continue;
        const int first = firstRow(pos);
        beginInsertRows({}, first, first + rowsOf(next.at(pos)) - 1);
        m_cards.insert(pos, next.at(pos));
        rebuildOffsets();
        endInsertRows();
    }
    // 4. What changed inside the cards that stayed.
    for (int c = 0; c < next.size(); ++c) {
        const Card &n = next.at(c);
        Card &card = m_cards[c];
        // Compared before updateConfigs, which gives the card its new configs; afterwards the two
        // sizes would be equal and a changed count would go unnoticed.
        const bool headerChanged = !sameHeader(card, n);
        updateConfigs(c, n.configs);
        card.name = n.name;
        card.subtitle = n.subtitle;
        card.usedFraction = n.usedFraction;
        card.remainingLabel = n.remainingLabel;
        card.pinging = n.pinging;
        if (headerChanged) {
            const QModelIndex header = index(m_offsets.at(c));
            Q_EMIT dataChanged(header, header, kHeaderRoles);
        }
    }
}

void ConfigListModel::updateConfigs(int c, const ConfigList &next)
{
    Card &card = m_cards[c];
    // First config row of the card. It holds for the whole method, since rows change only below
    // this card's header.
    const int base = m_offsets.at(c) + 1;
    if (m_folded.contains(card.id)) {
        card.configs = next;
        return;
    }
    // A plain list that mirrors the rows the view currently knows. Announced inserts, removes and
    // moves are made here and copied to card.configs before the end call, so that data and
    // rowCount agree with what was announced.
    QList<PingedConfig> work = card.configs.toList();
    if (const auto move = singleMove(card.configs, next)) {
        const auto [from, to] = *move;
        // beginMoveRows wants the target as the row to insert before, counted prior to the move,
        // hence to + 1 on the way down: from 1 to 3 gives base + 4. The row count stays the same,
        // so the offsets need no rebuild.
        beginMoveRows({}, base + int(from), base + int(from), {}, base + int(to > from ? to + 1 : to));
        work.move(from, to);
        card.configs = toConfigList(work);
        endMoveRows();
    } else if (!sameUris(card.configs, next)) {
        // Removed configs: those without a counterpart left in the new list, in order.
        QHash<QString, int> inNext;
        for (const PingedConfig &p : next)
            ++inNext[p.entry.uri];
        QList<bool> keep(work.size());
        QHash<QString, int> inKept;
        for (qsizetype i = 0; i < work.size(); ++i) {
            // Earlier duplicates are kept first: for A A B becoming A B, the first A uses up the
            // count of 1 and the second is marked for removal. A uri absent from next is entered
            // with 0 and so is not kept.
            int &n = inNext[work.at(i).entry.uri];
            keep[i] = n > 0;
            if (keep[i]) {
                --n;
                ++inKept[work.at(i).entry.uri];
            }
        }
        // The kept configs must come in the same order in the new list; otherwise, and when the
        // changes are scattered, the card's rows are replaced.
        QStringList keptOrder, nextOrder;
        for (qsizetype i = 0; i < work.size(); ++i) {
            if (keep[i])
                keptOrder.append(work.at(i).entry.uri);
        }
        QHash<QString, int> stillKept = inKept;
        for (const PingedConfig &p : next) {
            // Picks from next as many of each uri as were kept, giving their order there. A B C
            // against C X A keeps A C but reads C A, so the rows are replaced.
            int &n = stillKept[p.entry.uri];
            if (n > 0) {
                --n;
                nextOrder.append(p.entry.uri);
            }
        }
        int runs = 0;
        for (qsizetype i = 0; i < work.size(); ++i)
            runs += !keep[i] && (i == 0 || keep[i - 1]);
        if (keptOrder != nextOrder || runs > kMaxRuns) {
            // An empty range must not be announced, hence the check before each step. In between,
            // the card is a bare header and footer, and the offsets have to say so.
            if (!work.isEmpty()) {
                beginRemoveRows({}, base, base + int(work.size()) - 1);
                card.configs = ConfigList();
                rebuildOffsets();
                endRemoveRows();
            }
            if (!next.isEmpty()) {
                beginInsertRows({}, base, base + int(next.size()) - 1);
                card.configs = next;
                rebuildOffsets();
                endInsertRows();
            }
            return;
        }
        // Runs are removed from the end, so the positions in keep still match work for the rows
        // not yet visited. Dropping 1, 2 and 4 removes 4 first, then 1 to 2 in one step.
        for (qsizetype i = work.size() - 1; i >= 0;) {
            if (keep[i]) {
                --i;
                continue;
            }
            qsizetype first = i;
            while (first > 0 && !keep[first - 1])
                --first;
            beginRemoveRows({}, base + int(first), base + int(i));
            work.remove(first, i - first + 1);
            card.configs = toConfigList(work);
            rebuildOffsets();
            endRemoveRows();
            i = first - 1;
        }
        // New configs: those of the new list beyond the kept ones, at their places.
        stillKept = inKept;
        QList<bool> added(next.size());
        for (qsizetype j = 0; j < next.size(); ++j) {
            int &n = stillKept[next.at(j).entry.uri];
            // The first occurrences in next pair with the kept configs and the surplus ones are
            // new, so an extra copy of a uri is inserted at its later place.
            added[j] = n <= 0;
            if (n > 0)
                --n;
        }
        int insertRuns = 0;
        for (qsizetype j = 0; j < next.size(); ++j)
            insertRuns += added[j] && (j == 0 || !added[j - 1]);
        if (insertRuns > kMaxRuns) {
            beginResetModel();
            card.configs = next;
            rebuildOffsets();
            endResetModel();
            return;
        }
        // Inserts go from the front: with everything before j in place, position j in next is also
        // the position in work. A D becoming A B C D inserts base + 1 to base + 2 in one step.
        for (qsizetype j = 0; j < next.size();) {
            if (!added[j]) {
                ++j;
                continue;
            }
            qsizetype last = j;
            while (last + 1 < next.size() && added[last + 1])
                ++last;
            beginInsertRows({}, base + int(j), base + int(last));
            for (qsizetype k = j; k <= last; ++k)
                work.insert(k, next.at(k));
            card.configs = toConfigList(work);
            rebuildOffsets();
            endInsertRows();
            j = last + 1;
        }
    }
    // Same configs in the same places: the rows whose values changed.
    card.configs = next;
    // work now has the uris of next, with the old values of the kept configs. Neighbouring
    // differences share one signal: changes at 2, 3 and 7 send 2 to 3 and then 7. card.configs is
    // replaced first because the view may read the new values during the signal.
    for (qsizetype i = 0; i < next.size();) {
        if (work.at(i) == next.at(i)) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < next.size() && !(work.at(last + 1) == next.at(last + 1)))
            ++last;
        Q_EMIT dataChanged(index(base + int(i)), index(base + int(last)), kConfigRoles);
        i = last + 1;
    }
}

void ConfigListModel::setSelectedUri(const QString &uri)
{
    if (uri == m_selectedUri)
        return;
    // The old text finds the rows that lose the selection, the new one those that gain it; a text
    // occurring in several unfolded cards signals each of its rows. Folded cards have no rows to
    // signal and read the new selection once unfolded.
    const QString before = m_selectedUri;
    m_selectedUri = uri;
    for (int c = 0; c < m_cards.size(); ++c) {
        const Card &card = m_cards.at(c);
        if (m_folded.contains(card.id))
            continue;
        for (qsizetype i = 0; i < card.configs.size(); ++i) {
            const QString &u = card.configs.at(i).entry.uri;
            if ((!before.isEmpty() && u == before) || (!uri.isEmpty() && u == uri)) {
                const QModelIndex at = index(m_offsets.at(c) + 1 + int(i));
                Q_EMIT dataChanged(at, at, {SelectedRole});
            }
        }
    }
}

void ConfigListModel::toggleFolded(const QString &cardId)
{
    // An id without a card is toggled too, and takes effect if such a card appears later.
    const int c = cardIndex(cardId);
    const int n = c >= 0 ? int(m_cards.at(c).configs.size()) : 0;
    const int base = c >= 0 ? m_offsets.at(c) + 1 : 0;
    if (m_folded.contains(cardId)) {
        // The begin call comes before m_folded changes because rowCount depends on it. A card at
        // row 5 with 3 configs inserts or removes rows 6 to 8; one without configs has no rows to
        // announce.
        if (n > 0)
            beginInsertRows({}, base, base + n - 1);
        m_folded.remove(cardId);
        rebuildOffsets();
        if (n > 0)
            endInsertRows();
    } else {
        if (n > 0)
            beginRemoveRows({}, base, base + n - 1);
        m_folded.insert(cardId);
        rebuildOffsets();
        if (n > 0)
            endRemoveRows();
    }
    if (c >= 0) {
        const QModelIndex header = index(m_offsets.at(c));
        Q_EMIT dataChanged(header, header, {FoldedRole});
    }
}

} // namespace zelvo
