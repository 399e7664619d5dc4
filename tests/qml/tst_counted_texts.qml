import QtQuick
import QtTest
import Zelvonet

// Counted texts reach QML through Tr.counted in the app's language: one count or a list of them,
// the form by the language's plural rules, the digits of the language.
TestCase {
    id: root
    name: "CountedTexts"

    function cleanup() {
        App.settings.language = UiSettings.English
        tryCompare(Tr, "locale", "en")
    }

    function test_counted_data() {
        return [
            { tag: "en, one", language: UiSettings.English, locale: "en", key: "configCount", counts: 1, text: "1 config" },
            { tag: "en, other", language: UiSettings.English, locale: "en", key: "configCount", counts: 5, text: "5 configs" },
            { tag: "en, two counts", language: UiSettings.English, locale: "en", key: "restoreDone", counts: [1, 2],
              text: "Restored 1 config, 2 subscriptions" },
            { tag: "ru, few", language: UiSettings.Russian, locale: "ru", key: "configCount", counts: 2, text: "2 конфига" },
            { tag: "ru, many", language: UiSettings.Russian, locale: "ru", key: "configCount", counts: [5], text: "5 конфигов" },
            { tag: "fa: digits and direction", language: UiSettings.Persian, locale: "fa", key: "configCount", counts: 12,
              text: "\u200F۱۲ کانفیگ" }
        ]
    }

    function test_counted(data) {
        App.settings.language = data.language
        tryCompare(Tr, "locale", data.locale)
        compare(Tr.counted(data.key, data.counts), data.text)
    }
}
