pragma Singleton
import QtQuick
import Zelvonet

// Texts of the string table. A binding that calls t() depends on the locale, so it is
// evaluated again when the language changes.
QtObject {
    readonly property string locale: App.strings.locale
    readonly property bool rtl: locale === "fa"

    function t(key) {
        return locale.length >= 0 ? App.strings.t(key) : key
    }
    // A counted text in the form the counts take in the language ("1 config", "2 конфига"):
    // counts is one number, or a list with one number per placeholder.
    function counted(key, counts) {
        return locale.length >= 0 ? App.strings.counted(key, Array.isArray(counts) ? counts : [counts]) : key
    }
    // A left-to-right value (address, number, version) kept in its order as a text of its own;
    // not for a value placed inside other text.
    function ltr(text) {
        return App.strings.ltr(text)
    }
    // Digits in the language's own script.
    function fa(text) {
        return locale.length >= 0 ? App.strings.fa(text) : text
    }
}
