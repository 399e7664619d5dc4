#include "util/JsonRead.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace zelvo {

namespace {

constexpr std::size_t kSmallObject = 16;

// nlohmann's own DOM builder inserts object keys into ordered_json through a linear search for a
// duplicate, which makes an object with many keys quadratic; this builder keeps a hash of each
// open object's keys instead, and refuses to open a container beyond the depth limit.
class OrderedBuilder : public nlohmann::json_sax<OJson>
{
public:
    OJson root;
    bool tooDeep = false;
    std::string error;

    bool null() override { return put(OJson(nullptr)); }
    bool boolean(bool v) override { return put(OJson(v)); }
    bool number_integer(number_integer_t v) override { return put(OJson(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(OJson(v)); }
    bool number_float(number_float_t v, const string_t &) override { return put(OJson(v)); }
    bool string(string_t &v) override { return put(OJson(std::move(v))); }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override { return open(OJson::object()); }
    bool key(string_t &v) override
    {
        m_key = std::move(v);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(OJson::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &e) override
    {
        error = "at byte " + std::to_string(position) + ": " + reasonOf(e);
        return false;
    }

    // The reader's message without the text read near the error: a store or a config holds
    // passwords, and this message goes into the log.
    static std::string reasonOf(const nlohmann::detail::exception &e)
    {
        std::string what = e.what();
        if (what.rfind("[json.exception.", 0) == 0) {
            if (const auto end = what.find("] "); end != std::string::npos)
                what.erase(0, end + 2);
        }
        if (what.rfind("parse error", 0) == 0) {
            if (const auto colon = what.find(": "); colon != std::string::npos)
                what.erase(0, colon + 2);
        }
        // "...; last read: '<text>'", "number overflow parsing '<text>'"
        for (const char *quoted : {"; last read:", " parsing '"}) {
            if (const auto at = what.find(quoted); at != std::string::npos)
                what.erase(at);
        }
        return what.empty() ? std::string("not JSON") : what;
    }

private:
    struct Open {
        OJson *value;
        std::unordered_map<std::string, std::size_t> keys; // objects only
    };

    OJson *place(OJson &&v)
    {
        if (m_stack.empty()) {
            root = std::move(v);
            return &root;
        }
        Open &top = m_stack.back();
        if (top.value->is_array()) {
            top.value->get_ref<OJson::array_t &>().push_back(std::move(v));
            return &top.value->get_ref<OJson::array_t &>().back();
        }
        auto &object = top.value->get_ref<OJson::object_t &>();
        // A repeated key keeps its first place and takes the last value. Small objects are
        // searched directly; larger ones through a hash of their keys.
        std::size_t existing = object.size();
        if (object.size() < kSmallObject) {
            for (std::size_t i = 0; i < object.size(); ++i) {
                if ((object.begin() + std::ptrdiff_t(i))->first == m_key) {
                    existing = i;
                    break;
                }
            }
        } else {
            if (top.keys.empty()) {
                for (std::size_t i = 0; i < object.size(); ++i)
                    top.keys.emplace((object.begin() + std::ptrdiff_t(i))->first, i);
            }
            const auto [it, inserted] = top.keys.try_emplace(m_key, object.size());
            existing = it->second;
        }
        if (existing < object.size()) {
            (object.begin() + std::ptrdiff_t(existing))->second = std::move(v);
            return &(object.begin() + std::ptrdiff_t(existing))->second;
        }
        object.emplace_back(m_key, std::move(v));
        return &object.back().second;
    }
    bool put(OJson &&v)
    {
        place(std::move(v));
        return true;
    }
    bool open(OJson &&container)
    {
        if (m_stack.size() >= kMaxJsonDepth) {
            tooDeep = true;
            return false;
        }
        OJson *slot = place(std::move(container));
        m_stack.push_back(Open{slot, {}});
        return true;
    }
    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    std::vector<Open> m_stack;
    std::string m_key;
};

} // namespace

JsonRead readJsonText(const QByteArray &utf8)
{
    JsonRead out;
    try {
        OrderedBuilder builder;
        if (OJson::sax_parse(utf8.constBegin(), utf8.constEnd(), &builder)) {
            out.value = std::move(builder.root);
            return out;
        }
        out.tooDeep = builder.tooDeep;
        out.error = builder.tooDeep ? QStringLiteral("nested deeper than %1 levels").arg(kMaxJsonDepth)
                                    : QString::fromStdString(builder.error);
        if (out.error.isEmpty())
            out.error = QStringLiteral("not JSON");
    } catch (const std::exception &e) {
        out.value.reset();
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

JsonRead readJsonText(QStringView text) { return readJsonText(text.toUtf8()); }

std::optional<OJson> parseJson(const QString &text) { return readJsonText(QStringView(text)).value; }

} // namespace zelvo
